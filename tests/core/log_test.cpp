#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core_test_util.h"
#include "engine/core/log.h"
#include "engine/core/sysdll.h"
#include "platform/headless/headless.h"
#include "qvlib.h"

namespace {
class LogFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDir("log");
    UseLogFolder(dir);
  }
  std::string Bytes() { return ReadFileBytes(dir + "/Log.txt"); }
  // The virtual clock stands still between reads except for 1 us a read,
  // so time stamps are 0 unless a test moves the clock.
  std::string dir;
};

struct LogCase {
  const char* name;
  std::vector<std::string> writes;   // "\x01in" / "\x01out" change the indent
  std::string expected;              // after the time stamps "0:"
};

TEST_F(LogFormatTest, LinesAreStampedIndentedAndEndInCrLf) {
  const LogCase cases[] = {
      {"two lines in one write", {"a\nb\n", "c\n"}, "0:a\r\nb\r\n0:c\r\n"},
      {"split writes join one line", {"x", "y\n", "z\n"}, "0:xy\r\n0:z\r\n"},
      {"indent two", {"\x01in", "\x01in", "p\n", "\x01out", "q\n"}, "0:\t\tp\r\n0:\tq\r\n"},
      {"indent never below zero", {"\x01out", "r\n"}, "0:r\r\n"},
      {"an existing CR LF stops the conversion", {"a\r\nb\nc\n"}, "0:a\r\nb\nc\n"},
      {"empty writes add nothing", {"", "s\n", ""}, "0:s\r\n"},
  };
  for (const LogCase& c : cases) {
    StartLog();
    for (const std::string& w : c.writes) {
      if (w == "\x01in") LogIndentIn();
      else if (w == "\x01out") LogIndentOut();
      else EXPECT_EQ(LogWrite(w.c_str()), -1);
    }
    EXPECT_EQ(Bytes(), c.expected) << c.name;
    while (GetLogIndent() > 0) LogIndentOut();
  }
}

TEST_F(LogFormatTest, TimeStampsCountMillisecondsFromTheLogStart) {
  HeadlessAdvanceMicroseconds(5000000);
  StartLog();
  LogWrite("first\n");
  HeadlessAdvanceMicroseconds(1234000);
  LogWrite("second ");
  HeadlessAdvanceMicroseconds(10000);
  LogWrite("still second\n");
  EXPECT_EQ(Bytes(), "0:first\r\n1234:second still second\r\n");
}

TEST_F(LogFormatTest, FormattedLinesGetALineFeedAndJapaneseBecomesCp932) {
  LogFormat("%s %d", "値", 7);
  LogWrite("ＣＯＭの初期化... ");
  LogWrite("成功しました\n");
  std::string expected = "0:" + Utf8ToCp932("値 7") + "\r\n0:" + Utf8ToCp932("ＣＯＭの初期化... 成功しました") + "\r\n";
  EXPECT_EQ(Bytes(), expected);
  // Text that is CP932 already passes through unchanged.
  StartLog();
  std::string cp = Utf8ToCp932("表示");   // 0x95 0x5C ...: a trail byte equal to '\'
  LogWrite((cp + "\n").c_str());
  EXPECT_EQ(Bytes(), "0:" + cp + "\r\n");
}

TEST_F(LogFormatTest, LongTextIsConvertedCompletely) {
  std::string text;
  for (int i = 0; i < 30; i++) text += "line" + std::to_string(i % 10) + "....\n";   // 300 bytes
  ASSERT_EQ(text.size(), 300u);
  LogWrite(text.c_str());
  std::string expected = text;
  for (size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2))
    expected.replace(at, 1, "\r\n");
  EXPECT_EQ(Bytes(), "0:" + expected);
  char long1[1100];
  std::memset(long1, 'k', sizeof(long1));
  long1[sizeof(long1) - 1] = 0;
  StartLog();
  LogFormat("%s", long1);   // cut to its 1024-byte buffer, never past it
  EXPECT_LE(Bytes().size(), 2u + 1024 + 1);
}

TEST(LogSwitch, DisabledOrBeforeTheTimerModuleNothingIsWritten) {
  std::string dir = MakeScratchDir("logoff");
  FreeSystemDlls();
  SetLogFolder(dir.c_str());
  LogWrite("lost\n");   // the timer module is not loaded yet
  EXPECT_TRUE(ReadFileBytes(dir + "/Log.txt").empty());
  LoadSystemDlls();
  SetLogOutputEnabled(0);
  StartLog();
  LogWrite("also lost\n");
  EXPECT_TRUE(ReadFileBytes(dir + "/Log.txt").empty());
  setenv("QV_LOG", "1", 1);   // forces the log on whatever the program asked
  StartLog();
  LogWrite("kept\n");
  unsetenv("QV_LOG");
  SetLogOutputEnabled(1);
  EXPECT_EQ(ReadFileBytes(dir + "/Log.txt"), "0:kept\r\n");
}
}  // namespace
