/*
 * Tests the 13×13 board helpers on boards built from lists of stones. FindSquare looks for four
 * stones of one colour forming a square, upright or tilted, and reports its corners.
 * SwapChangesBoard says whether exchanging two rows or two columns would alter any cell. SwapLines
 * performs that exchange. The last swap test chains them: a swap that completes squares is checked
 * for both colours.
 */
#include <gtest/gtest.h>

#include <vector>
#include <utility>

#include "board.h"

namespace {

using Stones = std::vector<std::pair<int, int>>;

// Black stones are placed first, so a cell listed in both lists ends up white.
Board MakeBoard(const Stones& black, const Stones& white) {
  Board b;
  ClearBoard(&b);
  for (auto [x, y] : black) b.at(x, y) = CELL_BLACK;
  for (auto [x, y] : white) b.at(x, y) = CELL_WHITE;
  return b;
}

// at(x, y) is cells[x * 13 + y], so one column is 13 consecutive cells.
TEST(BoardLayout, ColumnIsThirteenConsecutiveCells) {
  Board b = MakeBoard({{2, 0}}, {{2, 12}});
  EXPECT_EQ(b.cells[2 * 13 + 0], CELL_BLACK);
  EXPECT_EQ(b.cells[2 * 13 + 12], CELL_WHITE);
}

struct SquareCase {
  const char* name;
  Stones black, white;
  int colour;
  bool found;
  int x[4], y[4];
};

class FindSquareTable : public ::testing::TestWithParam<SquareCase> {};

TEST_P(FindSquareTable, ReportsFirstSquareInSearchOrder) {
  const SquareCase& c = GetParam();
  Board b = MakeBoard(c.black, c.white);
  SquareCorners sc;
  // 99 lies outside 0..12, so any write on a miss would show.
  for (int i = 0; i < 4; ++i) sc.x[i] = sc.y[i] = 99;   // a miss must leave these alone
  EXPECT_EQ(FindSquare(&b, c.colour, &sc), c.found);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sc.x[i], c.found ? c.x[i] : 99) << "corner " << i;
    EXPECT_EQ(sc.y[i], c.found ? c.y[i] : 99) << "corner " << i;
  }
}

// The search goes row by row, and the first corner is the earliest stone in that order. Each next
// corner turns the side (dx, dy) into (-dy, dx): for example (6,0)→(8,1) is (2,1), then
// (8,1)→(7,3) is (-1,2). A foreign stone on the fourth corner completes neither colour's square.
// Sides √5, √5, √8 and √2 rule out the rhombus.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindSquareTable,
    ::testing::Values(
        SquareCase{"EmptyBlack", {}, {}, CELL_BLACK, false, {}, {}},
        SquareCase{"EmptyWhite", {}, {}, CELL_WHITE, false, {}, {}},
        // First corner (3,3), second the next stone in reading order, (5,3).
        SquareCase{"AxisFrom33", {{3, 3}, {3, 5}, {5, 5}, {5, 3}}, {}, CELL_BLACK, true,
                   {3, 5, 5, 3}, {3, 3, 5, 5}},
        SquareCase{"AxisIsNotWhites", {{3, 3}, {3, 5}, {5, 5}, {5, 3}}, {}, CELL_WHITE, false,
                   {}, {}},
        SquareCase{"TiltedWhite", {}, {{6, 0}, {8, 1}, {7, 3}, {5, 2}}, CELL_WHITE, true,
                   {6, 8, 7, 5}, {0, 1, 3, 2}},
        SquareCase{"TiltedSmall", {{0, 1}, {1, 0}, {2, 1}, {1, 2}}, {}, CELL_BLACK, true,
                   {1, 2, 1, 0}, {0, 1, 2, 1}},
        SquareCase{"UnitSquare", {{12, 11}, {11, 12}, {12, 12}, {11, 11}}, {}, CELL_BLACK, true,
                   {11, 12, 12, 11}, {11, 11, 12, 12}},
        SquareCase{"WholeBoard", {{0, 0}, {12, 0}, {0, 12}, {12, 12}}, {}, CELL_BLACK, true,
                   {0, 12, 12, 0}, {0, 0, 12, 12}},
        SquareCase{"ThreeCornersAndForeign", {{3, 3}, {3, 5}, {5, 5}}, {{5, 3}}, CELL_BLACK, false,
                   {}, {}},
        SquareCase{"ThreeCornersAndForeignWhite", {{3, 3}, {3, 5}, {5, 5}}, {{5, 3}}, CELL_WHITE,
                   false, {}, {}},
        SquareCase{"RectangleIsNoSquare", {{0, 0}, {3, 0}, {3, 2}, {0, 2}}, {}, CELL_BLACK, false,
                   {}, {}},
        SquareCase{"RhombusIsNoSquare", {{1, 0}, {3, 1}, {2, 3}, {0, 1}}, {}, CELL_BLACK, false,
                   {}, {}},
        // Two squares: the one whose first corner comes first wins.
        SquareCase{"EarlierFirstCorner", {{5, 5}, {6, 5}, {5, 6}, {6, 6}, {1, 7}, {2, 7}, {1, 8},
                                          {2, 8}},
                   {}, CELL_BLACK, true, {5, 6, 6, 5}, {5, 5, 6, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

// a and b are row indices (y) when rows is true and column indices (x) otherwise.
struct SwapCase {
  const char* name;
  Stones black, white;
  int a, b;
  bool rows;
  bool changes;
};

class SwapChangesTable : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwapChangesTable, RefusesExchangesThatChangeNothing) {
  const SwapCase& c = GetParam();
  Board b = MakeBoard(c.black, c.white);
  EXPECT_EQ(SwapChangesBoard(&b, c.a, c.b, c.rows), c.changes);
}

// Lines with equal contents count as no change even when their indices differ. With stones at
// (4,2) and (5,2), columns 4 and 5 are equal, while rows 2 and 7 would differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwapChangesTable,
    ::testing::Values(
        SwapCase{"RowWithItself", {{4, 2}}, {}, 2, 2, true, false},
        SwapCase{"TwoEmptyRows", {{4, 2}}, {}, 0, 12, true, false},
        SwapCase{"EqualRows", {{4, 2}, {4, 7}}, {{0, 2}, {0, 7}}, 2, 7, true, false},
        SwapCase{"RowsDifferInOneColumn", {{4, 2}}, {}, 2, 7, true, true},
        SwapCase{"RowsDifferInColour", {{4, 2}}, {{4, 7}}, 2, 7, true, true},
        SwapCase{"ColumnWithItself", {{3, 5}}, {}, 3, 3, false, false},
        SwapCase{"EqualColumns", {{3, 5}, {9, 5}}, {}, 3, 9, false, false},
        // Row 2 and row 7 differ, but columns 4 and 5 are the same: the flag decides.
        SwapCase{"ColumnsOfDifferentRows", {{4, 2}, {5, 2}}, {}, 4, 5, false, false},
        SwapCase{"ColumnsDiffer", {{4, 2}}, {}, 4, 5, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only rows 0 and 12 trade cells, in every column; swapping back with the arguments reversed
// restores the whole board.
TEST(SwapLines, RowsZeroAndTwelveExchangedColumnByColumn) {
  Board b = MakeBoard({{0, 0}, {5, 0}, {12, 12}, {3, 6}}, {{7, 0}, {1, 12}});
  Board before = b;
  SwapLines(&b, 0, 12, true);
  for (int x = 0; x < BOARD_SIZE; ++x) {
    EXPECT_EQ(b.at(x, 0), before.at(x, 12)) << x;
    EXPECT_EQ(b.at(x, 12), before.at(x, 0)) << x;
    for (int y = 1; y < 12; ++y) EXPECT_EQ(b.at(x, y), before.at(x, y));
  }
  SwapLines(&b, 12, 0, true);
  for (int i = 0; i < BOARD_SIZE * BOARD_SIZE; ++i) EXPECT_EQ(b.cells[i], before.cells[i]);
}

// Every stone keeps its y and changes column.
TEST(SwapLines, ColumnsMoveWhole) {
  Board b = MakeBoard({{2, 0}, {2, 7}}, {{9, 12}, {9, 3}});
  SwapLines(&b, 2, 9, false);
  Board want = MakeBoard({{9, 0}, {9, 7}}, {{2, 12}, {2, 3}});
  for (int i = 0; i < BOARD_SIZE * BOARD_SIZE; ++i) EXPECT_EQ(b.cells[i], want.cells[i]) << i;
}

TEST(SwapLines, ExchangeCanMakeSquaresForBoth) {
  // Both squares have their top side in row 2 and their bottom side parked in
  // row 10; bringing row 10 up to row 4 completes both at once.
  Board b = MakeBoard({{1, 2}, {3, 2}, {1, 10}, {3, 10}}, {{6, 2}, {8, 2}, {6, 10}, {8, 10}});
  SquareCorners sb, sw;
  EXPECT_FALSE(FindSquare(&b, CELL_BLACK, &sb));
  EXPECT_FALSE(FindSquare(&b, CELL_WHITE, &sw));
  // Row 10 holds stones and row 4 is empty, so the swap changes the board.
  ASSERT_TRUE(SwapChangesBoard(&b, 10, 4, true));
  SwapLines(&b, 10, 4, true);
  ASSERT_TRUE(FindSquare(&b, CELL_BLACK, &sb));
  ASSERT_TRUE(FindSquare(&b, CELL_WHITE, &sw));
  // Corners 0 and 2 are opposite corners: each square runs from y = 2 to the moved row at y = 4.
  EXPECT_EQ(sb.x[0], 1); EXPECT_EQ(sb.y[0], 2); EXPECT_EQ(sb.x[2], 3); EXPECT_EQ(sb.y[2], 4);
  EXPECT_EQ(sw.x[0], 6); EXPECT_EQ(sw.y[0], 2); EXPECT_EQ(sw.x[2], 8); EXPECT_EQ(sw.y[2], 4);
}

// An index outside 0..12 makes SwapChangesBoard report false, and SwapLines leaves every cell as
// it was.
TEST(SwapLines, OutOfRangeLinesAreIgnored) {
  Board b = MakeBoard({{0, 0}}, {});
  EXPECT_FALSE(SwapChangesBoard(&b, -1, 0, true));
  EXPECT_FALSE(SwapChangesBoard(&b, 0, 13, false));
  SwapLines(&b, 0, 13, true);
  EXPECT_EQ(b.at(0, 0), CELL_BLACK);
}

}  // namespace
