// Quadrix board rules: cell values, the square search and the line exchange.
// Pure logic: no drawing, no sound, no input.
#pragma once

constexpr int BOARD_SIZE = 13;
constexpr int CELL_EMPTY = 0;
constexpr int CELL_WHITE = 1;
constexpr int CELL_BLACK = 2;

// Cell (x, y) lives at x * 13 + y: one screen column is 13 consecutive cells.
struct Board {
  int cells[BOARD_SIZE * BOARD_SIZE];
  int& at(int x, int y) { return cells[x * BOARD_SIZE + y]; }
  int at(int x, int y) const { return cells[x * BOARD_SIZE + y]; }
};

// Corners in the order the search walked around the square.
struct SquareCorners {
  int x[4];
  int y[4];
};

void ClearBoard(Board* board);
bool FindSquare(const Board* board, int colour, SquareCorners* corners);
bool SwapChangesBoard(const Board* board, int a, int b, bool rows);
void SwapLines(Board* board, int a, int b, bool rows);
