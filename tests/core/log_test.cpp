#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core_test_util.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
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

TEST_F(LogFormatTest, OnlyTextsAbove255BytesTakeTheirBufferFromTheAllocator) {
  const struct {
    size_t bytes;
    bool allocates;
  } cases[] = {{127, false}, {200, false}, {255, false}, {256, true}, {300, true}};
  for (const auto& c : cases) {
    std::string text(c.bytes - 1, 'm');
    text += '\n';
    int bufSize = static_cast<int>(c.bytes * 2 + 1);
    StartLog();
    SetAllocTraceSize(bufSize);   // the allocator logs every block of the buffer's size
    LogWrite(text.c_str());
    SetAllocTraceSize(0);
    std::string log = Bytes();
    EXPECT_EQ(log.find("mem alloc") != std::string::npos, c.allocates) << c.bytes << " bytes\n" << log;
    EXPECT_NE(log.find(text.substr(0, text.size() - 1) + "\r\n"), std::string::npos) << c.bytes;
  }
}

// Catches what the process writes to stderr while it lives.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) {
    std::fflush(stderr);
    saved_ = dup(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(LogFormatTest, QvLogStderrMirrorsEveryPieceWithTheSameStampsAndIndents) {
  std::string captured = dir + "/stderr.txt";
  setenv("QV_LOG", "stderr", 1);
  SetLogOutputEnabled(0);   // the variable keeps the log on, as QV_LOG=1 does
  {
    StderrCapture capture(captured);
    StartLog();
    LogWrite("a\nb\n");
    LogIndentIn();
    LogWrite("ＣＯＭの初期化... ");
    LogWrite("成功しました\n");
    LogIndentOut();
  }
  unsetenv("QV_LOG");
  SetLogOutputEnabled(1);
  // The file keeps its code page; the mirror is UTF-8 for the terminal.
  EXPECT_EQ(Cp932ToUtf8(Bytes()), "0:a\r\nb\r\n0:\tＣＯＭの初期化... 成功しました\r\n");
  EXPECT_EQ(ReadFileBytes(captured), Cp932ToUtf8(Bytes()));
  // Without the variable nothing goes to stderr.
  {
    StderrCapture capture(captured);
    LogWrite("quiet\n");
  }
  EXPECT_EQ(ReadFileBytes(captured), "");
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
