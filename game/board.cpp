#include "board.h"

static bool OnBoard(int v) { return v >= 0 && v < BOARD_SIZE; }

void ClearBoard(Board* board) {
  for (int& c : board->cells) c = CELL_EMPTY;
}

// Every square is tried from each of its sides in both directions, so
// walking first corners in reading order reports the square whose first
// corner comes first, then whose second corner comes first.
bool FindSquare(const Board* board, int colour, SquareCorners* corners) {
  for (int y1 = 0; y1 < BOARD_SIZE; ++y1) {
    for (int x1 = 0; x1 < BOARD_SIZE; ++x1) {
      if (board->at(x1, y1) != colour) continue;
      for (int y2 = 0; y2 < BOARD_SIZE; ++y2) {
        for (int x2 = 0; x2 < BOARD_SIZE; ++x2) {
          if ((x2 == x1 && y2 == y1) || board->at(x2, y2) != colour) continue;
          const int u = x2 - x1, v = y2 - y1;
          // The side turned a quarter turn gives the other two corners.
          const int x3 = x2 - v, y3 = y2 + u, x4 = x1 - v, y4 = y1 + u;
          if (!OnBoard(x3) || !OnBoard(y3) || !OnBoard(x4) || !OnBoard(y4)) continue;
          if (board->at(x3, y3) != colour || board->at(x4, y4) != colour) continue;
          corners->x[0] = x1; corners->x[1] = x2; corners->x[2] = x3; corners->x[3] = x4;
          corners->y[0] = y1; corners->y[1] = y2; corners->y[2] = y3; corners->y[3] = y4;
          return true;
        }
      }
    }
  }
  return false;
}

// Index of the i-th cell of a row (rows) or a column (!rows).
static int LineIndex(int line, int i, bool rows) {
  return rows ? i * BOARD_SIZE + line : line * BOARD_SIZE + i;
}

// An exchange of two identical lines would leave the board as it was, so it
// is not a legal move; the caller asks first.
bool SwapChangesBoard(const Board* board, int a, int b, bool rows) {
  if (!OnBoard(a) || !OnBoard(b)) return false;
  for (int i = 0; i < BOARD_SIZE; ++i)
    if (board->cells[LineIndex(a, i, rows)] != board->cells[LineIndex(b, i, rows)]) return true;
  return false;
}

void SwapLines(Board* board, int a, int b, bool rows) {
  if (!OnBoard(a) || !OnBoard(b)) return;
  for (int i = 0; i < BOARD_SIZE; ++i) {
    int& p = board->cells[LineIndex(a, i, rows)];
    int& q = board->cells[LineIndex(b, i, rows)];
    const int t = p; p = q; q = t;
  }
}
