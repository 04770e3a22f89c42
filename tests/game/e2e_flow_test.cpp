// Scene flow and input timing of the whole game, headless.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

const Rgb kBlack{0, 0, 0}, kOrange{255, 165, 0};
Rgb CellColour(const Frame& f, int x, int y) { return f.at(CellX(x) + 5, CellY(y) + 5); }
// Black's half-transparent place cursor over the empty board.
bool BlackCursorAt(const Frame& f, int x, int y) {
  return Near(CellColour(f, x, y), Rgb{128, 82, 0}, 12);
}

TEST(GameFlow, ZHeldFromTitleStartSkipsTheFallAndWipesAt61) {
  Script s;
  s.Down(kTitleStart, "Z");
  s.Dump(kTitleStart, "t0");          // title frame 0
  s.Dump(kTitleStart + 1, "t46");     // the next frame is title frame 46
  s.Dump(kTitleStart + 15, "t60");
  s.Dump(kTitleStart + 17, "wipe1");  // frame 61 wipes: its second wipe frame
  s.Add(kTitleStart + 18, "close");
  const GameRun run = RunGame("z_title", s.text);
  ASSERT_EQ(run.exitCode, 0);
  const Rgb stripEdge{200, 120, 0};
  auto stripAt = [&](const Frame& f, int y) { return Near(f.at(310, y), stripEdge); };
  const Frame t0 = run.Dump("t0"), t46 = run.Dump("t46"), t60 = run.Dump("t60");
  ASSERT_TRUE(t0.ok() && t46.ok() && t60.ok());
  EXPECT_FALSE(stripAt(t0, 150));   // still above the screen at -197
  EXPECT_TRUE(stripAt(t46, 150));   // resting at y = 50
  EXPECT_TRUE(stripAt(t60, 150));
  EXPECT_FALSE(Near(t60.at(0, 0), kBlack));
  const Frame w = run.Dump("wipe1");
  ASSERT_TRUE(w.ok());
  EXPECT_TRUE(Near(w.at(40, 40), kBlack));   // one-pixel squares at every cell corner
  EXPECT_TRUE(Near(w.at(80, 440), kBlack));
  EXPECT_FALSE(Near(w.at(41, 41), kBlack));
}

TEST(GameFlow, HeldArrowRepeatsEveryTenFrames) {
  Script s;
  const int play = ScriptToPlay(&s);
  s.Down(play, "RIGHT");
  s.Dump(play + 9, "held9");    // moved once, at play frame 0
  s.Dump(play + 10, "held10");  // the tenth frame acts again
  s.Dump(play + 25, "held25");  // and the twentieth: three moves
  s.Up(play + 26, "RIGHT");
  s.Add(play + 27, "close");
  const GameRun run = RunGame("repeat", s.text);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_TRUE(BlackCursorAt(run.Dump("held9"), 7, 6));
  EXPECT_TRUE(BlackCursorAt(run.Dump("held10"), 8, 6));
  EXPECT_TRUE(BlackCursorAt(run.Dump("held25"), 9, 6));
}

TEST(GameFlow, XWithAnArrowMovesButKeepsTheMode) {
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  p.frame = s.Tap(p.frame, {"X", "LEFT"});
  s.Dump(p.frame, "after");
  s.Add(p.frame + 1, "close");
  const GameRun run = RunGame("x_arrow", s.text);
  ASSERT_EQ(run.exitCode, 0);
  const Frame f = run.Dump("after");
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(BlackCursorAt(f, 5, 6));                // still placing, cursor moved
  EXPECT_TRUE(Near(f.at(410, CellY(6)), kBlack));     // no row marker
}

// Black wins quickly: (3,3) (5,3) (3,5) (5,5) against white far away.
void QuickBlackWin(Player* p) {
  p->Place(3, 3);
  p->Place(12, 12);
  p->Place(5, 3);
  p->Place(12, 0);
  p->Place(3, 5);
  p->Place(0, 12);
  p->Place(5, 5);
}

TEST(GameFlow, ZAfterAMatchReplaysOnAnEmptyBoard) {
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  QuickBlackWin(&p);
  const int z = p.frame + 4;
  s.Tap(z, {"Z"});
  // The wipe's 40 frames follow frame z; the new match starts after them.
  s.Dump(z + 41, "replay");
  s.Add(z + 42, "close");
  const GameRun run = RunGame("replay", s.text);
  ASSERT_EQ(run.exitCode, 0);
  const Frame f = run.Dump("replay");
  ASSERT_TRUE(f.ok());
  for (auto [x, y] : {std::pair{3, 3}, {5, 5}, {12, 12}, {0, 12}})
    EXPECT_TRUE(Near(CellColour(f, x, y), kOrange)) << x << "," << y;
  // Black to move, placing, from the centre; the Z that started the match
  // placed no stone (so no stone sound).
  EXPECT_TRUE(BlackCursorAt(f, 6, 6));
}

// A Z still held when a match begins is the press that started it, not a
// new one: the match opens on an empty board and only the held key's
// repeat (ten frames on) may act.
TEST(GameFlow, ZHeldIntoANewMatchPlacesNoStoneOnItsFirstFrames) {
  struct Case {
    const char* name;
    bool afterAWin;
  };
  for (const Case c : {Case{"held_from_title", false}, Case{"held_after_win", true}}) {
    Script s;
    int start = kPlayStart;
    s.Down(kTitleStart, "Z");
    if (c.afterAWin) {
      s.Up(kTitleStart + 20, "Z");
      Player p{&s, kPlayStart};
      QuickBlackWin(&p);
      const int z = p.frame + 4;
      s.Down(z, "Z");
      start = z + 41;
    }
    s.Dump(start + 2, "early");
    s.Dump(start + 6, "later");
    s.Add(start + 7, "close");
    const GameRun run = RunGame(c.name, s.text);
    ASSERT_EQ(run.exitCode, 0) << c.name;
    for (const char* dump : {"early", "later"}) {
      const Frame f = run.Dump(dump);
      ASSERT_TRUE(f.ok()) << c.name << " " << dump;
      EXPECT_TRUE(BlackCursorAt(f, 6, 6)) << c.name << " " << dump << ": a stone at the centre";
    }
  }
}

TEST(GameFlow, XAfterAMatchReturnsToTheTitleAndTheBackgroundScrollsOn) {
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  // The title's last frame before the first wipe is its frame 61, presented
  // with the wipe's zero-size squares.
  s.Dump(kTitleStart + 16, "title_before");
  QuickBlackWin(&p);
  const int x = p.frame + 4;
  s.Tap(x, {"X"});
  s.Dump(x + 41, "title_again");
  s.Add(x + 42, "close");
  const GameRun run = RunGame("back_to_title", s.text);
  ASSERT_EQ(run.exitCode, 0);
  const Frame a = run.Dump("title_before"), b = run.Dump("title_again");
  ASSERT_TRUE(a.ok() && b.ok());
  // One more scroll step: b is a moved one pixel up and left (below the prompt).
  int same = 0, total = 0;
  for (int y = 400; y < 470; ++y)
    for (int xx = 0; xx < 630; ++xx, ++total) same += a.at(xx + 1, y + 1) == b.at(xx, y);
  EXPECT_EQ(same, total);
  EXPECT_FALSE(Near(b.at(320, 440), kBlack));
}

TEST(GameFlow, ClosingDuringTheWipeEndsTheProgram) {
  Script s;
  s.Add(250, "close");   // during the credit's wipe (presentations 240-279)
  for (int n = 249; n <= 253; ++n) s.Dump(n, "f" + std::to_string(n));
  const GameRun run = RunGame("close_wipe", s.text);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.HasFrame("f249"));
  EXPECT_FALSE(run.HasFrame("f252"));
}

TEST(GameFlow, EscapeDuringTheCreditEndsBeforeTheSceneDrawsAgain) {
  Script s;
  s.Down(3, "ESCAPE");
  s.Up(4, "ESCAPE");
  RunOptions o;
  o.frameEvery = 1;
  const GameRun run = RunGame("escape_credit", s.text, o);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.HasFrame("frame_000002"));
  EXPECT_FALSE(run.HasFrame("frame_000003"));
}

}  // namespace
