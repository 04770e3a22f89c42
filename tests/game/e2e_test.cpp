// The whole game, headless, driven by input scripts; checked on its frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "harness.h"

namespace {

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kOrange{255, 165, 0};

// Inside a cell but off the grid lines that cross its centre.
Rgb CellColour(const Frame& f, int x, int y) { return f.at(CellX(x) + 5, CellY(y) + 5); }
// On one stroke of a corner's red X, away from the centre.
Rgb CornerMark(const Frame& f, int x, int y) { return f.at(CellX(x) - 3, CellY(y) - 3); }

TEST(GameEndToEnd, BlackWinsByPlacement) {
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  p.Place(3, 3);   // black
  p.Place(6, 6);   // white
  p.Place(5, 5);
  p.Place(7, 6);
  p.Place(3, 5);
  p.Place(7, 7);
  s.Dump(p.frame - 1, "before");
  p.Place(5, 3);   // black completes (3,3) (5,3) (5,5) (3,5)
  s.Dump(p.frame + 5, "won");
  s.Add(p.frame + 6, "close");
  const GameRun run = RunGame("black_wins", s.text);
  ASSERT_EQ(run.exitCode, 0);

  const Frame before = run.Dump("before");
  ASSERT_TRUE(before.ok());
  EXPECT_TRUE(Near(CellColour(before, 7, 6), kWhite));
  // Black's half-transparent cursor sits on white's centre stone.
  EXPECT_TRUE(Near(CellColour(before, 6, 6), Rgb{128, 128, 128}, 12));
  EXPECT_TRUE(Near(CellColour(before, 3, 5), kBlack));
  EXPECT_TRUE(Near(CellColour(before, 5, 3), kOrange));
  EXPECT_TRUE(Near(CornerMark(before, 3, 3), kBlack));   // nothing decided yet

  const Frame won = run.Dump("won");
  ASSERT_TRUE(won.ok());
  for (auto [x, y] : {std::pair{3, 3}, {5, 3}, {5, 5}, {3, 5}}) {
    EXPECT_TRUE(Near(CellColour(won, x, y), kBlack)) << x << "," << y;
    EXPECT_TRUE(Near(CornerMark(won, x, y), kRed)) << x << "," << y;
  }
  // White's stones carry no mark, and the cursor is gone (centre is empty board).
  EXPECT_TRUE(Near(CornerMark(won, 7, 7), kWhite));
  EXPECT_TRUE(Near(CellColour(won, 6, 5), kOrange));
}

// Black (1,2) (3,2) (1,10) (3,10), white (6,2) (8,2) (6,10) (8,10): bringing
// row 10 up to row 4 completes a square for each.
void PlaceSquareHalves(Player* p) {
  p->Place(1, 2);
  p->Place(6, 2);
  p->Place(3, 2);
  p->Place(8, 2);
  p->Place(1, 10);
  p->Place(6, 10);
  p->Place(3, 10);
  p->Place(8, 10);
}

TEST(GameEndToEnd, ExchangeGivingBothSquaresIsADraw) {
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  PlaceSquareHalves(&p);
  p.SwitchMode();
  p.Exchange(10, 4, true);
  s.Dump(p.frame + 5, "draw");
  s.Add(p.frame + 6, "close");
  const GameRun run = RunGame("draw", s.text);
  ASSERT_EQ(run.exitCode, 0);
  const Frame f = run.Dump("draw");
  ASSERT_TRUE(f.ok());
  for (auto [x, y] : {std::pair{1, 2}, {3, 2}, {1, 4}, {3, 4}}) {
    EXPECT_TRUE(Near(CellColour(f, x, y), kBlack)) << x << "," << y;
    EXPECT_TRUE(Near(CornerMark(f, x, y), kRed)) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{6, 2}, {8, 2}, {6, 4}, {8, 4}}) {
    EXPECT_TRUE(Near(CellColour(f, x, y), kWhite)) << x << "," << y;
    EXPECT_TRUE(Near(CornerMark(f, x, y), kRed)) << x << "," << y;
  }
  EXPECT_TRUE(Near(CellColour(f, 1, 10), kOrange));   // the row really moved
}

TEST(GameEndToEnd, BlacksExchangeCanHandWhiteTheWin) {
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  p.Place(0, 0);
  p.Place(6, 2);
  p.Place(2, 0);
  p.Place(8, 2);
  p.Place(4, 0);
  p.Place(6, 10);
  p.Place(12, 12);
  p.Place(8, 10);
  p.SwitchMode();
  p.Exchange(4, 10, true);
  s.Dump(p.frame + 5, "white_won");
  s.Add(p.frame + 6, "close");
  const GameRun run = RunGame("white_wins", s.text);
  ASSERT_EQ(run.exitCode, 0);
  const Frame f = run.Dump("white_won");
  ASSERT_TRUE(f.ok());
  for (auto [x, y] : {std::pair{6, 2}, {8, 2}, {6, 4}, {8, 4}})
    EXPECT_TRUE(Near(CornerMark(f, x, y), kRed)) << x << "," << y;
  EXPECT_TRUE(Near(CornerMark(f, 0, 0), kBlack));
}

TEST(GameEndToEnd, RefusedExchangeKeepsTheTurnAndTheMode) {
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  p.SwitchMode();
  // Rows 5 and 6 are both empty: the exchange changes nothing.
  p.frame = s.Tap(p.frame, {"Z"});
  p.frame = s.Tap(p.frame, {"UP"});
  s.Dump(p.frame - 1, "chosen");   // the release frame, before the next Z is read
  p.frame = s.Tap(p.frame, {"Z"});
  s.Dump(p.frame + 2, "refused");
  s.Add(p.frame + 3, "close");
  const GameRun run = RunGame("refused", s.text);
  ASSERT_EQ(run.exitCode, 0);

  const Frame chosen = run.Dump("chosen");
  ASSERT_TRUE(chosen.ok());
  // Black's row markers right of the board: the cursor row 5 and the chosen row 6.
  EXPECT_TRUE(Near(chosen.at(410, CellY(5)), kWhite));
  EXPECT_TRUE(Near(chosen.at(410, CellY(6)), kWhite));

  const Frame refused = run.Dump("refused");
  ASSERT_TRUE(refused.ok());
  EXPECT_TRUE(Near(refused.at(410, CellY(5)), kWhite));    // still black, still exchanging
  EXPECT_TRUE(Near(refused.at(410, CellY(6)), kBlack));    // choice cancelled
  EXPECT_TRUE(Near(refused.at(CellX(6), 445), kBlack));    // no white column marker
}

TEST(GameEndToEnd, EscapeEndsAfterTheCurrentFrame) {
  Script s;
  s.Down(30, "ESCAPE");
  RunOptions o;
  o.frameEvery = 1;
  const GameRun run = RunGame("escape", s.text, o);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.HasFrame("frame_000029"));
  EXPECT_FALSE(run.HasFrame("frame_000030"));
}

TEST(GameEndToEnd, TitleLogoFallsAndBounces) {
  // Frames 0..12 of the title and 45 onwards; the logo's bottom strip has a
  // dark-orange top edge row at logo y = 100.
  const int expected[] = {-197, -191, -182, -170, -155, -137, -116, -92, -65, -35, -2, 34, 15};
  Script s;
  for (int i = 0; i <= 12; ++i) s.Dump(kTitleStart + i, "title_" + std::to_string(i));
  s.Dump(kTitleStart + 50, "title_50");
  s.Add(kTitleStart + 51, "close");
  const GameRun run = RunGame("logo", s.text);
  ASSERT_EQ(run.exitCode, 0);
  const Rgb stripEdge{200, 120, 0};
  // The strip's bottom edge (logo y = 131) is the first match while its top
  // edge is still above the screen.
  auto visibleEdge = [](int top) { return top + 100 >= 0 ? top + 100 : top + 131 >= 0 ? top + 131 : -1000; };
  auto stripRow = [&](const Frame& f) {
    for (int y = 0; y < f.height; ++y)
      if (Near(f.at(110 + 200, y), stripEdge) && Near(f.at(110 + 41, y), stripEdge)) return y;
    return -1000;
  };
  for (int i = 0; i <= 12; ++i) {
    const Frame f = run.Dump("title_" + std::to_string(i));
    ASSERT_TRUE(f.ok()) << i;
    EXPECT_EQ(stripRow(f), visibleEdge(expected[i])) << "title frame " << i;
  }
  EXPECT_EQ(stripRow(run.Dump("title_50")), 150);
}

TEST(GameEndToEnd, CreditLineRisesAndTheVoiceFollows) {
  // The text's top edge moves with y = 480 - trunc(f * 248 / 85), then rests at 232.
  Script s;
  const int frames[] = {20, 40, 60, 84, 85, 120};
  for (int f : frames) s.Dump(f, "credit_" + std::to_string(f));
  s.Add(121, "close");
  RunOptions o;
  o.audio = true;
  const GameRun run = RunGame("credit", s.text, o);
  ASSERT_EQ(run.exitCode, 0);
  auto textTop = [](const Frame& f) {
    for (int y = 0; y < f.height; ++y)
      for (int x = 150; x < 500; ++x)
        if (!Near(f.at(x, y), kWhite, 40)) return y;
    return -1;
  };
  int offset = 0;
  for (int f : frames) {
    const Frame img = run.Dump("credit_" + std::to_string(f));
    ASSERT_TRUE(img.ok()) << f;
    const int y = f < 85 ? 480 - f * 248 / 85 : 232;
    const int top = textTop(img);
    ASSERT_GE(top, 0) << f;
    if (f == frames[0]) offset = top - y;
    EXPECT_EQ(top - y, offset) << "credit frame " << f;
  }
  // The voice starts with frame 90 (1.5 s of 60 Hz frames): silence before it.
  const std::vector<int16_t> audio = run.Audio();
  const size_t voiceStart = size_t(44100 * 1.5) * 2;
  ASSERT_GT(audio.size(), voiceStart + 44100 * 2);
  int loudBefore = 0, loudAfter = 0;
  for (size_t i = 0; i < audio.size(); ++i) {
    const bool loud = audio[i] > 1000 || audio[i] < -1000;
    (i < voiceStart - 44100 / 5 * 2 ? loudBefore : loudAfter) += loud;
  }
  EXPECT_EQ(loudBefore, 0);
  EXPECT_GT(loudAfter, 0);
}

TEST(GameEndToEnd, WipeGrowsBlackSquaresOverTheCredit) {
  Script s;
  s.Dump(240 + 10, "wipe_10");   // the wipe's frame i = 10 follows credit frame 240
  s.Add(252, "close");
  const GameRun run = RunGame("wipe", s.text);
  ASSERT_EQ(run.exitCode, 0);
  const Frame f = run.Dump("wipe_10");
  ASSERT_TRUE(f.ok());
  for (int r = 0; r < 12; ++r) {
    for (int c = 0; c < 16; ++c) {
      const int x = c * 40, y = r * 40;
      EXPECT_TRUE(Near(f.at(x, y), kBlack)) << c << "," << r;
      EXPECT_TRUE(Near(f.at(x + 9, y + 9), kBlack)) << c << "," << r;
      if (r == 5 || r == 6) continue;   // the credit line runs through these cells
      EXPECT_TRUE(Near(f.at(x + 10, y + 3), kWhite)) << c << "," << r;
      EXPECT_TRUE(Near(f.at(x + 3, y + 10), kWhite)) << c << "," << r;
    }
  }
}

TEST(GameEndToEnd, MissingMediaLeavesTheGamePlayable) {
  // A folder whose media/ holds only a corrupt logo: every load fails.
  qvtest::ScratchFolder scratch("quadrix_nomedia");
  const std::string dir = scratch.str();
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/media'").c_str()), 0);
  std::ofstream(dir + "/media/logo.png") << "\x89PNG\r\n\x1a\n truncated";
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  s.Dump(kTitleStart + 5, "title");
  p.Place(3, 3);
  p.Place(6, 6);
  p.Place(5, 5);
  p.Place(7, 6);
  p.Place(3, 5);
  p.Place(7, 7);
  p.Place(5, 3);
  s.Dump(p.frame + 5, "won");
  s.Add(p.frame + 6, "close");
  RunOptions o;
  o.cwd = dir;
  o.audio = true;
  const GameRun run = RunGame("nomedia", s.text, o);
  ASSERT_EQ(run.exitCode, 0);
  const Frame title = run.Dump("title");
  ASSERT_TRUE(title.ok());
  EXPECT_TRUE(Near(title.at(5, 5), kBlack));   // no background tile to draw
  const Frame won = run.Dump("won");
  ASSERT_TRUE(won.ok());
  EXPECT_TRUE(Near(CornerMark(won, 3, 3), kRed));
}

TEST(GameEndToEnd, TwoRunsAreIdentical) {
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  p.Place(3, 3);
  p.Place(4, 4);
  s.Add(p.frame + 4, "close");
  RunOptions o;
  o.frameEvery = 25;
  o.audio = true;
  const GameRun a = RunGame("determinism_a", s.text, o);
  const GameRun b = RunGame("determinism_b", s.text, o);
  ASSERT_EQ(a.exitCode, 0);
  ASSERT_EQ(b.exitCode, 0);
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (int n = 0; n < p.frame; n += 25) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06d.png", n);
    const std::string fa = bytes(a.dir + name);
    ASSERT_FALSE(fa.empty()) << name;
    EXPECT_EQ(fa, bytes(b.dir + name)) << name;
  }
  const std::string wa = bytes(a.dir + "/audio.wav");
  EXPECT_GT(wa.size(), 44u);
  EXPECT_EQ(wa, bytes(b.dir + "/audio.wav"));
}

}  // namespace
