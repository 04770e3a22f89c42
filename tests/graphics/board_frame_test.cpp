// A frame like the play scene's board, drawn through the public calls and
// presented on the headless window: the picture must match the golden one.
#include "graphics_fixture.h"

namespace {

constexpr int kOriginX = 10, kOriginY = 45, kPitch = 30;

int CellCentreX(int x) { return kOriginX + kPitch * x + 15; }
int CellCentreY(int y) { return kOriginY + kPitch * y + 15; }

void DrawBoardFrame() {
  DrawRect(10, 45, 400, 435, MakeColor(255, 165, 0), 1);
  for (int i = 0; i < 13; ++i) {
    DrawLineSeg(25 + 30 * i, 60, 25 + 30 * i, 420, MakeColor(0, 0, 0), 1);
    DrawLineSeg(25, 60 + 30 * i, 385, 60 + 30 * i, MakeColor(0, 0, 0), 1);
  }
  const int stars[5][2] = {{6, 6}, {9, 9}, {9, 3}, {3, 9}, {3, 3}};
  for (const auto& s : stars)
    DrawCircleShape(CellCentreX(s[0]), CellCentreY(s[1]), 4, MakeColor(0, 0, 0), 1);
  // A few stones of both colours, one on the board's edge.
  const int black[][2] = {{2, 2}, {2, 6}, {6, 2}, {12, 0}};
  const int white[][2] = {{6, 6}, {7, 5}, {0, 12}};
  for (const auto& c : black)
    DrawCircleShape(CellCentreX(c[0]), CellCentreY(c[1]), 15, MakeColor(0, 0, 0), 1);
  for (const auto& c : white)
    DrawCircleShape(CellCentreX(c[0]), CellCentreY(c[1]), 15, MakeColor(255, 255, 255), 1);
  // The place cursor: a half-transparent stone.
  SetBlendMode(BLEND_ALPHA, 128);
  DrawCircleShape(CellCentreX(4), CellCentreY(7), 15, MakeColor(255, 255, 255), 1);
  SetBlendMode(BLEND_NONE, 0);
  // Line markers beside and below the board.
  int r = 6, c = 3;
  DrawTriangleShape(400, 45 + 30 * r + 15, 415, 45 + 30 * r + 10, 415, 45 + 30 * r + 20,
                    MakeColor(255, 255, 255), 1);
  DrawTriangleShape(10 + 30 * c + 15, 435, 10 + 30 * c + 10, 450, 10 + 30 * c + 20, 450,
                    MakeColor(255, 255, 255), 1);
  // Red corner marks on a square.
  const int corners[4][2] = {{2, 2}, {2, 6}, {6, 2}, {6, 6}};
  for (const auto& k : corners) {
    int x = k[0], y = k[1];
    DrawLineSeg(10 + 30 * x + 10, 45 + 30 * y + 10, 10 + 30 * x + 20, 45 + 30 * y + 20,
                MakeColor(255, 0, 0), 1);
    DrawLineSeg(10 + 30 * x + 10, 45 + 30 * y + 20, 10 + 30 * x + 20, 45 + 30 * y + 10,
                MakeColor(255, 0, 0), 1);
  }
}

TEST(BoardFrame, MatchesTheExpectedPicture) {
  GraphicsOn on(16);
  ClearScreen(nullptr);
  DrawBoardFrame();
  HeadlessForgetPresentedFrame();
  ASSERT_EQ(FlipScreen(), 0);
  RgbImage frame = PresentedFrame();
  ExpectGolden(frame, "board16");
  // Spot checks that do not depend on the golden file.
  const uint8_t* board = frame.At(12, 47);
  EXPECT_EQ(board[0], 255);
  EXPECT_EQ(board[1], 166);   // 165 kept in 6 bits (41), widened by bit repetition
  const uint8_t* grid = frame.At(25, 100);
  EXPECT_EQ(grid[0] + grid[1] + grid[2], 0);
  const uint8_t* half = frame.At(CellCentreX(4), CellCentreY(7) + 5);   // on the board colour
  EXPECT_GT(half[2], 100);
  EXPECT_LT(half[2], 160);
}

}  // namespace
