/*
 * Tests three parts of the headless backend: the script parser, the per-presentation frame counter
 * with its dump choices, and the virtual clock. A script line is a frame number or an @ and
 * milliseconds, followed by an event word and its argument. HeadlessParseScript returns the parsed
 * events and a count of refused lines. After HeadlessLoadScript and HeadlessResetSession, each
 * HeadlessOnPresent call reports the next frame and whether to dump it. The environment variables
 * are unset before the first presentation, so their values are taken at load or reset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core_test_util.h"
#include "platform/headless/headless.h"

namespace {
// A key is a name, a hex code up to 0xFF, or one character. A dump name must be plain, with no
// path separators, and only frame-numbered lines may dump.
TEST(HeadlessScript, LinesParseIntoEventsAndBadLinesAreSkipped) {
  struct Case {
    const char* line;
    bool ok;
    int frame;
    int64_t ms;
    HeadlessEventKind kind;
    int vk;
  } cases[] = {
      {"0 down Z", true, 0, 0, HEV_DOWN, 'Z'},
      {"  12 up ESCAPE   # let go", true, 12, 0, HEV_UP, 0x1B},
      {"3 down 0x41", true, 3, 0, HEV_DOWN, 0x41},
      {"4 down 7", true, 4, 0, HEV_DOWN, '7'},
      {"5 down RETURN", true, 5, 0, HEV_DOWN, 0x0D},
      {"@2000 activate", true, -1, 2000, HEV_ACTIVATE, 0},
      {"@0 close", true, -1, 0, HEV_CLOSE, 0},
      {"9 minimize", true, 9, 0, HEV_MINIMIZE, 0},
      {"9 restore", true, 9, 0, HEV_RESTORE, 0},
      {"9 deactivate", true, 9, 0, HEV_DEACTIVATE, 0},
      {"7 dump title_screen", true, 7, 0, HEV_DUMP, 0},
      {"x down Z", false, 0, 0, HEV_CLOSE, 0},
      {"-1 close", false, 0, 0, HEV_CLOSE, 0},
      {"3 down NOPE", false, 0, 0, HEV_CLOSE, 0},
      {"3 down 0x100", false, 0, 0, HEV_CLOSE, 0},
      {"3 down", false, 0, 0, HEV_CLOSE, 0},
      {"3 close now", false, 0, 0, HEV_CLOSE, 0},
      {"3 jump", false, 0, 0, HEV_CLOSE, 0},
      {"@ close", false, 0, 0, HEV_CLOSE, 0},
      {"@1x close", false, 0, 0, HEV_CLOSE, 0},
      {"3 dump ../../etc/passwd", false, 0, 0, HEV_CLOSE, 0},
      {"3 dump a/b", false, 0, 0, HEV_CLOSE, 0},
      {"@5 dump timed", false, 0, 0, HEV_CLOSE, 0},
      {"99999999999 close", false, 0, 0, HEV_CLOSE, 0},
  };
  for (const Case& c : cases) {
    HeadlessEvent* events = nullptr;
    int count = -1, errors = -1;
    HeadlessParseScript(c.line, &events, &count, &errors);
    // A refused line yields no event and exactly one error.
    if (!c.ok) {
      EXPECT_EQ(count, 0) << c.line;
      EXPECT_EQ(errors, 1) << c.line;
      continue;
    }
    ASSERT_EQ(count, 1) << c.line;
    EXPECT_EQ(errors, 0) << c.line;
    EXPECT_EQ(events[0].frame, c.frame) << c.line;
    EXPECT_EQ(events[0].ms, c.ms) << c.line;
    EXPECT_EQ(events[0].kind, c.kind) << c.line;
    // vk is compared only for key-down cases, since the other kinds leave it unset in the table.
    if (c.kind == HEV_DOWN) {
      EXPECT_EQ(events[0].vk, c.vk) << c.line;
    }
  }
  HeadlessEvent* events = nullptr;
  int count = 0, errors = 0;
  // Comment lines and blank lines are neither events nor errors, and CR LF endings are accepted.
  HeadlessParseScript("# only a comment\n\n1 close\r\n2 close\n", &events, &count, &errors);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(errors, 0);
}

TEST(HeadlessScript, PresentationsAreCountedAndDumpedByNameOrEveryN) {
  std::string dir = MakeScratchDir("frames");
  setenv("QV_FRAME_DIR", dir.c_str(), 1);
  setenv("QV_FRAME_EVERY", "2", 1);
  HeadlessLoadScript("0 dump first\n2 dump third\n");
  HeadlessResetSession();
  unsetenv("QV_FRAME_DIR");
  unsetenv("QV_FRAME_EVERY");
  const struct {
    int dump;
    const char* name;
  } expected[] = {{1, "first"}, {0, ""}, {1, "third"}, {0, ""}, {1, "frame_000004"}};
  for (int i = 0; i < 5; i++) {
    HeadlessPresentInfo info;
    HeadlessOnPresent(&info);
    EXPECT_EQ(info.frame, i);
    EXPECT_EQ(info.dump, expected[i].dump) << i;
    EXPECT_STREQ(info.dumpName, expected[i].name) << i;
    EXPECT_EQ(std::string(info.frameDir), dir);
  }
  EXPECT_EQ(HeadlessPresentCount(), 5);
  // Without a frame folder nothing is dumped.
  HeadlessResetSession();
  HeadlessPresentInfo info;
  HeadlessOnPresent(&info);
  EXPECT_EQ(info.dump, 0);
  // A null script clears the loaded one so that later tests run without it.
  HeadlessLoadScript(nullptr);
}

TEST(HeadlessClock, BlanksFallOnSixtiethsAndReadsMoveTheClockByOneMicrosecond) {
  HeadlessSetClockForTest(0);
  // Each blank moves the clock up to the next sixtieth of a second, rounded up: ceil(2 * 1000000 /
  // 60) = 33334.
  const int64_t expected[] = {16667, 33334, 50000, 66667};
  for (int64_t e : expected) {
    HeadlessWaitVBlank();
    EXPECT_EQ(HeadlessNowMicroseconds(), e);
  }
  int64_t before = HeadlessNowMicroseconds();
  // Only HeadlessReadMicroseconds moves the clock, by 1 us. Reading through
  // HeadlessNowMicroseconds leaves it unchanged, and a 25 ms sleep adds 25000 us.
  HeadlessReadMicroseconds();
  EXPECT_EQ(HeadlessNowMicroseconds(), before + 1);
  HeadlessSleep(25);
  EXPECT_EQ(HeadlessNowMicroseconds(), before + 1 + 25000);
}
}  // namespace
