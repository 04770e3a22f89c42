#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core_test_util.h"
#include "engine/core/asyncload.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/sysdll.h"
#include "engine/core/window.h"
#include "engine/graphics/drawstate.h"
#include "engine/runtime/runtime.h"
#include "platform/headless/headless.h"
#include "platform/thread.h"
#include "qvlib.h"

namespace {
// Starts the headless engine with an input script; presentations are
// made by calling the presentation hook as the presenter does.
class HeadlessEngine : public ::testing::Test {
 protected:
  void Start(const char* script) {
    dir = MakeScratchDir("engine");
    SetLogFolder(dir.c_str());
    SetLogOutputEnabled(1);
    HeadlessLoadScript(script);
    HeadlessSetClockForTest(0);   // "@ms" events count from a fresh clock
    SetWindowTitleText(("core test " + std::to_string(counter++)).c_str());
    ChangeWindowMode(1);
    ASSERT_EQ(StartEngine(), 0);
    // As a program does: draw to the back screen, so the front-screen
    // refresh timer makes no presentations of its own.
    SelectDrawScreen(TARGET_BACK);
  }
  void TearDown() override {
    SetWindowMessageHook(nullptr);
    EndEngine();
    HeadlessLoadScript(nullptr);
  }
  static void Present() { HeadlessOnPresent(nullptr); }
  static int64_t NowMs() { return HeadlessNowMicroseconds() / 1000; }
  std::string Log() { return Cp932ToUtf8(ReadFileBytes(dir + "/Log.txt")); }
  std::string dir;
  static int counter;
};
int HeadlessEngine::counter = 0;

TEST_F(HeadlessEngine, DeactivatedAtPresentationThreeItWaitsInVirtualTimeUntilActivated) {
  Start("3 deactivate\n@2000 activate\n");
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(PumpMessages(), 0);
    ASSERT_EQ(IsApplicationActive(), 1);
    Present();
  }
  ASSERT_LT(NowMs(), 2000);
  // The deactivation arrives during this call and is handled after its loop.
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(IsApplicationActive(), 0);
  EXPECT_LT(NowMs(), 2000);
  // Paused: this call sleeps (virtual time) until the activation at 2 s.
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_GE(NowMs(), 2000);
  EXPECT_LT(NowMs(), 2100);
  EXPECT_EQ(IsApplicationActive(), 1);
  int64_t before = HeadlessNowMicroseconds();
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_LT(HeadlessNowMicroseconds() - before, 1000);   // active again: no sleeping
}

TEST_F(HeadlessEngine, CloseMakesPumpMessagesFailNowAndOnEveryLaterCall) {
  Start("2 close\n");
  EXPECT_EQ(PumpMessages(), 0);
  Present();
  EXPECT_EQ(PumpMessages(), 0);
  Present();
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_EQ(IsQuitRequested(), 1);
  for (int i = 0; i < 3; i++) EXPECT_EQ(PumpMessages(), -1);
  std::string log = Log();
  EXPECT_NE(log.find("ウインドウを閉じようとしています\r\n"), std::string::npos);
  EXPECT_NE(log.find("ソフトを終了する準備が整いました\r\n"), std::string::npos);
}

std::vector<uint32_t> g_seen;
int g_activeDuringSecond = -1;
int Recorder(uint32_t message, uintptr_t, intptr_t, intptr_t* result) {
  if (message < PLAT_WM_USER) return 0;
  g_seen.push_back(message);
  if (message == PLAT_WM_USER + 100) {
    // Deactivation arriving in the middle of dispatching.
    PlatSendMessage(GetMainWindowHandle(), PLAT_WM_ACTIVATE, PLAT_WA_INACTIVE, 0);
  }
  if (message == PLAT_WM_USER + 101) g_activeDuringSecond = IsApplicationActive();
  *result = 0;
  return 1;
}

TEST_F(HeadlessEngine, TwentyPostedMessagesNeedFourCalls) {
  Start("");
  for (int i = 0; i < 10 && PlatPendingMessageCount() > 0; i++) PumpMessages();   // what start left behind
  g_seen.clear();
  SetWindowMessageHook(Recorder);
  for (int i = 0; i < 20; i++) PlatPostMessage(GetMainWindowHandle(), PLAT_WM_USER + i, 0, 0);
  const size_t expected[] = {5, 10, 15, 20};
  for (size_t e : expected) {
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(g_seen.size(), e);
  }
  EXPECT_EQ(PlatPendingMessageCount(), 0);
  for (int i = 0; i < 20; i++) EXPECT_EQ(g_seen[i], static_cast<uint32_t>(PLAT_WM_USER + i));
}

TEST_F(HeadlessEngine, ActivationDuringDispatchIsHandledAfterTheLoop) {
  Start("");
  g_seen.clear();
  g_activeDuringSecond = -1;
  SetWindowMessageHook(Recorder);
  PlatPostMessage(GetMainWindowHandle(), PLAT_WM_USER + 100, 0, 0);
  PlatPostMessage(GetMainWindowHandle(), PLAT_WM_USER + 101, 0, 0);
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(g_activeDuringSecond, 1);   // still active while the loop ran
  EXPECT_EQ(IsApplicationActive(), 0);  // handled once the loop was done
  // Outside message processing an activation is handled at once.
  PlatSendMessage(GetMainWindowHandle(), PLAT_WM_ACTIVATE, PLAT_WA_ACTIVE, 0);
  EXPECT_EQ(IsApplicationActive(), 1);
}

TEST_F(HeadlessEngine, WaitWhileInactiveReturnsOnlyAfterRestore) {
  Start("1 minimize\n@3000 restore\n");
  EXPECT_EQ(PumpMessages(), 0);
  Present();
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(IsWindowMinimized(), 1);
  EXPECT_LT(NowMs(), 3000);
  EXPECT_EQ(WaitWhileInactive(), 0);
  EXPECT_GE(NowMs(), 3000);
  EXPECT_EQ(IsWindowMinimized(), 0);
  EXPECT_EQ(IsApplicationActive(), 1);
}

TEST_F(HeadlessEngine, MaxFramesClosesTheWindow) {
  setenv("QV_MAX_FRAMES", "3", 1);
  Start("");
  unsetenv("QV_MAX_FRAMES");
  int calls = 0;
  while (PumpMessages() == 0 && calls < 100) {
    Present();
    calls++;
  }
  EXPECT_EQ(calls, 3);
}

TEST_F(HeadlessEngine, MaxSecondsClosesTheWindowInVirtualTime) {
  setenv("QV_MAX_SECONDS", "0.5", 1);
  Start("");
  unsetenv("QV_MAX_SECONDS");
  int frames = 0;
  while (PumpMessages() == 0 && frames < 1000) {
    HeadlessWaitVBlank();
    Present();
    frames++;
  }
  EXPECT_GE(NowMs(), 500);
  EXPECT_LT(NowMs(), 540);
}

TEST_F(HeadlessEngine, StartAndEndKeepTheirOrderAndTheLogEndsWithTheDump) {
  Start("");
  EXPECT_EQ(StartEngine(), 0);   // a second start does nothing
  EXPECT_EQ(AsyncLoadThreadCount(), 32);
  EXPECT_EQ(AsyncLoadSuspendedCount(), 32);
  EXPECT_EQ(PendingLoadCount(), 0);
  EXPECT_EQ(EndEngine(), 0);
  EXPECT_EQ(AsyncLoadThreadCount(), 0);
  EXPECT_EQ(EndEngine(), 0);
  std::string log = Log();
  const char* order[] = {
      "システムの情報を出力します\r\n",
      "\tＱＶライブラリ Ver3.09f\r\n",
      "\t論理プロセッサの数 : 1\r\n",
      "ＣＯＭの初期化... 成功しました\r\n",
      "ソフトの二重起動検査... 二重起動はされていませんでした\r\n",
      "ウインドウクラスを登録します... 登録に成功しました\r\n",
      "ウインドウモード起動用のウインドウを作成します\r\n",
      "ウインドウの作成に成功しました\r\n",
      "ウインドウを表示します\r\n",
      "ＩＭＥを無効にしました\r\n",
      "文字コードバッファの初期化を行います... 完了しました\r\n",
      "ウインドウを閉じようとしています\r\n",
      "ウインドウが破棄されようとしています\r\n",
      "ソフトを終了する準備が整いました\r\n",
      "ＣＯＭを終了... 完了\r\n",
      "Alloc memory dump\r\n",
  };
  size_t at = 0;
  for (const char* line : order) {
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  // The timer check's choice and its line feed form one line, with no
  // stamp-only line after it.
  size_t choice = log.find("を使用します", log.find("精度結果"));
  ASSERT_NE(choice, std::string::npos) << log;
  size_t end = log.find("\r\n", choice);
  EXPECT_TRUE(log.compare(end - 3, 3, "ms ") == 0 || log.compare(end - 4, 4, "KHz ") == 0) << log.substr(choice);
  size_t next = end + 2, colon = log.find(':', next);
  EXPECT_NE(log.compare(colon + 1, 2, "\r\n"), 0) << "a line with only a time stamp\n" << log.substr(choice);
  // The file ends with the totals line and an empty line.
  size_t totals = log.rfind("\tTotal size:");
  ASSERT_NE(totals, std::string::npos);
  std::string tail = log.substr(log.find("\r\n", totals) + 2);
  EXPECT_NE(tail.find(':'), std::string::npos);
  EXPECT_EQ(tail.substr(tail.size() - 2), "\r\n");
  EXPECT_EQ(tail.find("\r\n"), tail.size() - 2);
}

TEST(EngineAbort, LogsTheTextEndsTheEngineAndExitsWithMinusOne) {
  // The child re-runs this test from the start: it finds the folder of
  // the parent through the environment.
  const char* given = std::getenv("QV_TEST_ABORT_DIR");
  std::string dir = given ? given : MakeScratchDir("abort");
  setenv("QV_TEST_ABORT_DIR", dir.c_str(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetLogFolder(dir.c_str());
        if (StartEngine() != 0) std::_Exit(7);
        AbortEngineFormat("fatal %d", 42);
      },
      ::testing::ExitedWithCode(255), "");
  unsetenv("QV_TEST_ABORT_DIR");
  std::string log = Cp932ToUtf8(ReadFileBytes(dir + "/Log.txt"));
  size_t at = log.find(":fatal 42\r\n");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find("ウインドウが破棄されようとしています", at), std::string::npos);
  EXPECT_NE(log.find("Alloc memory dump", at), std::string::npos);
}

TEST_F(HeadlessEngine, WindowModeSwitchesAfterStartAndBack) {
  Start("");
  EXPECT_EQ(ChangeWindowMode(0), 0);
  EXPECT_EQ(IsWindowedMode(), 0);
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(ChangeWindowMode(1), 0);
  EXPECT_EQ(IsWindowedMode(), 1);
  int w = 0, h = 0;
  GetMainClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  std::string log = Log();
  size_t at = log.find("ウインドウモードフラグが倒されました\r\n");
  ASSERT_NE(at, std::string::npos) << log;
  at = log.find("ウインドウスタイルをフルスクリーンモード用に変更します... 完了\r\n", at);
  ASSERT_NE(at, std::string::npos) << log;
  at = log.find("ウインドウモードフラグが立てられました\r\n", at);
  EXPECT_NE(log.find("ウインドウスタイルをウインドウモード用に変更します... 完了\r\n", at), std::string::npos) << log;
}

TEST(EngineStartModes, FullScreenStartAndTheTwentyFourBitRefusal) {
  // Full screen: the headless machine offers 640 x 480.
  std::string dir = MakeScratchDir("full");
  SetLogFolder(dir.c_str());
  ChangeWindowMode(0);
  ASSERT_EQ(StartEngine(), 0);
  EXPECT_EQ(IsWindowedMode(), 0);
  EndEngine();
  std::string log = Cp932ToUtf8(ReadFileBytes(dir + "/Log.txt"));
  EXPECT_NE(log.find("フルスクリーンモード用のウインドウを作成します\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("カーソルを不可視にしました\r\n"), std::string::npos) << log;
  ChangeWindowMode(1);
  // A requested depth of 24 bits is refused before anything else starts,
  // and what had started ends: the settings take the before-start path,
  // the log stops, and the next start runs in full.
  ScreenSettings.ColorBits = 24;
  EXPECT_EQ(StartEngine(), -1);
  ScreenSettings.ColorBits = 0;
  EXPECT_EQ(EngineStarted, 0);
  EXPECT_EQ(EngineStarting, 0);
  EXPECT_EQ(SetUseHardwareRenderer(1), 0);
  EXPECT_EQ(SetScreenMode(640, 480, 16, 0), 0);
  EXPECT_EQ(IsSystemDllLoaded(SYSDLL_WINMM), 0);
  LogWrite("after the refusal\n");
  log = Cp932ToUtf8(ReadFileBytes(dir + "/Log.txt"));
  EXPECT_NE(log.find("ＱＶライブラリは２４ビットカラーモードに対応していません\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("ウインドウ"), std::string::npos) << log;
  EXPECT_EQ(log.find("after the refusal"), std::string::npos) << log;
  ASSERT_EQ(StartEngine(), 0);
  EXPECT_EQ(EngineStarting, 0);
  EndEngine();
}

// A start that fails after the window class was registered unregisters it:
// the same program can start once the desktop gives it a window.
TEST(EngineStartModes, AFailedWindowLeavesNoClassBehind) {
  std::string dir = MakeScratchDir("nowindow");
  SetLogFolder(dir.c_str());
  SetLogOutputEnabled(1);
  SetWindowTitleText("core test no window");
  HeadlessRefuseWindowsForTest(1);
  EXPECT_EQ(StartEngine(), -1);
  HeadlessRefuseWindowsForTest(0);
  EXPECT_EQ(EngineStarting, 0);
  std::string log = Cp932ToUtf8(ReadFileBytes(dir + "/Log.txt"));
  EXPECT_NE(log.find("登録に成功しました\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ウインドウの作成に失敗しました\r\n"), std::string::npos) << log;
  ASSERT_EQ(StartEngine(), 0);
  EXPECT_NE(GetMainWindowHandle(), PlatWindow{});
  EndEngine();
}

TEST_F(HeadlessEngine, RepaintsPresentWhileWaitVSyncIsOnWithoutWaitingForTheBlank) {
  Start("@1000 deactivate\n@3000 activate\n");
  ASSERT_EQ(GetWaitVSync(), 1);
  PlatWindow window = GetMainWindowHandle();
  // A partial paint (another window moved over the client) asks for a
  // repaint; a second one more than 64 ms later presents at once.
  int before = HeadlessPresentCount();
  MainWindowProc(window, PLAT_WM_PAINT, 0, 0);
  EXPECT_EQ(HeadlessPresentCount(), before);
  EXPECT_EQ(MainWindow.repaintPending, 1);
  HeadlessAdvanceMicroseconds(70000 + 1234);   // off the blank
  int64_t start = HeadlessNowMicroseconds();
  MainWindowProc(window, PLAT_WM_PAINT, 0, 0);
  EXPECT_EQ(HeadlessPresentCount(), before + 1);
  EXPECT_LT(HeadlessNowMicroseconds() - start, 1000);   // no wait for the blank
  EXPECT_EQ(GetWaitVSync(), 1);
  // Inactive: the paused loop repaints from the last frame once the request is old enough.
  HeadlessAdvanceMicroseconds(1000000);
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(IsApplicationActive(), 0);
  ASSERT_LT(NowMs(), 3000);
  MainWindowProc(window, PLAT_WM_PAINT, 0, 0);
  before = HeadlessPresentCount();
  EXPECT_EQ(PumpMessages(), 0);   // paused until the activation at 3 s
  EXPECT_GE(NowMs(), 3000);
  EXPECT_EQ(HeadlessPresentCount(), before + 1);
  EXPECT_EQ(MainWindow.repaintPending, 0);
  EXPECT_EQ(GetWaitVSync(), 1);
}

TEST(EngineStartModes, FullScreenIsRefusedByOneRuleAtStartAndOnSwitching) {
  // The headless machine offers 640 x 480, 800 x 600 and 1024 x 768.
  // Refused: no matching mode and (not 320 x 240, or the renderer forced
  // to software).
  std::string dir = MakeScratchDir("rule");
  SetLogFolder(dir.c_str());
  ChangeWindowMode(0);
  RendererState.ForceSoftware = 1;   // a matching mode: full screen all the same
  ASSERT_EQ(StartEngine(), 0);
  EXPECT_EQ(IsWindowedMode(), 0);
  EndEngine();
  RendererState.ForceSoftware = 0;
  ChangeWindowMode(1);
  ASSERT_EQ(StartEngine(), 0);
  const struct {
    int width, height, forceSoftware;
    int result;
  } cases[] = {
      {640, 480, 1, 0}, {320, 240, 0, 0}, {320, 240, 1, -1}, {720, 400, 0, -1},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ChangeWindowMode(1), 0);
    ASSERT_GE(SetScreenMode(c.width, c.height, 16, 0), -2);
    RendererState.ForceSoftware = c.forceSoftware;
    EXPECT_EQ(ChangeWindowMode(0), c.result) << c.width << "x" << c.height << " soft " << c.forceSoftware;
    EXPECT_EQ(IsWindowedMode(), c.result == 0 ? 0 : 1) << c.width << "x" << c.height;
    RendererState.ForceSoftware = 0;
  }
  ChangeWindowMode(1);
  EndEngine();
}

TEST(EngineLock, WaitingThreadsRunInArrivalOrder) {
  std::vector<int> order;
  AcquireApiLock();
  AcquireApiLock();   // recursive for the owner
  std::thread first([&] {
    AcquireApiLock();
    order.push_back(1);
    ReleaseApiLock();
  });
  while (ApiLockWaiterCount() < 1) PlatYield();
  std::thread second([&] {
    AcquireApiLock();
    order.push_back(2);
    ReleaseApiLock();
  });
  while (ApiLockWaiterCount() < 2) PlatYield();
  ReleaseApiLock();
  EXPECT_EQ(ApiLockWaiterCount(), 2);   // still held once
  ReleaseApiLock();
  first.join();
  second.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// A waiter's event is made when its slot is first used: after the lock is
// destroyed and made again, a waiter is still woken.
TEST(EngineLock, AWaiterIsWokenAgainAfterTheLockWasDestroyed) {
  for (int round = 0; round < 2; ++round) {
    bool ran = false;
    AcquireApiLock();
    std::thread waiter([&] {
      AcquireApiLock();
      ran = true;
      ReleaseApiLock();
    });
    while (ApiLockWaiterCount() < 1) PlatYield();
    ReleaseApiLock();
    waiter.join();
    EXPECT_TRUE(ran) << "round " << round;
    DestroyApiLock();
  }
}

// Polls until the condition holds or two seconds pass.
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// The loading pool waits for its workers to reach their suspension: a
// worker is reported suspended once it waits, and no longer once resumed.
// A priority given before the thread ran is the one it runs with.
TEST(WorkerThreads, ReportTheirSuspensionAndKeepAnEarlyPriority) {
  static std::atomic<int> levelSeen{-100};
  ThreadRecord record{};
  ASSERT_EQ(StartWorkerThread(&record, [](ThreadRecord*, void*) {
              levelSeen = CurrentThreadLevel();
            }, nullptr, "qv-test"), 0);
  SetWorkerThreadPriority(&record, 0);
  EXPECT_TRUE(Eventually([&] { return WorkerThreadIsSuspended(&record) == 1; }));
  ResumeWorkerThread(&record);
  JoinWorkerThread(&record);
  EXPECT_EQ(WorkerThreadIsSuspended(&record), 0);
  EXPECT_EQ(levelSeen.load(), LowestThreadLevel());
  CloseWorkerThread(&record);
}

TEST(EngineIdle, WithoutTitleTheWindowIsQvLibOfClassQ123987V) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetLogOutputEnabled(0);
        ChangeWindowMode(1);
        if (StartEngine() != 0) std::_Exit(7);
        int ok = std::strcmp(MainWindow.title, "QvLib") == 0 && std::strcmp(MainWindow.className, "Q123987V") == 0 &&
                 PlatFindWindow("Q123987V") == GetMainWindowHandle();
        EndEngine();
        std::_Exit(ok && PlatFindWindow("Q123987V") == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EngineIdle, CallsBeforeStartDoNothing) {
  // A fresh process, so no earlier window has left its quit behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int ok = EndEngine() == 0 && PumpMessages() == 0 && WaitWhileInactive() == 0 && IsQuitRequested() == 0;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EngineIdle, TitlesAreCutToTheirBuffer) {
  std::string longTitle(600, 'T');
  EXPECT_EQ(SetWindowTitleText(longTitle.c_str()), 0);
  EXPECT_EQ(std::string(MainWindow.title), std::string(255, 'T'));
  // A cut never splits a double-byte character.
  std::string kanji;
  for (int i = 0; i < 200; i++) kanji += "\x95\x5C";
  SetWindowTitleText(("x" + kanji).c_str());
  EXPECT_EQ(std::strlen(MainWindow.title), 255u);
  SetWindowTitleText(kanji.c_str());
  EXPECT_EQ(std::strlen(MainWindow.title), 254u);
  EXPECT_EQ(SetWindowTitleText(nullptr), 0);
  EXPECT_STREQ(MainWindow.title, "");
}

TEST(EngineIdle, ChangeWindowModeWithTheCurrentModeLogsOnlyItsFirstLine) {
  ChangeWindowMode(1);
  std::string dir = MakeScratchDir("mode");
  UseLogFolder(dir);
  EXPECT_EQ(ChangeWindowMode(1), 0);
  EXPECT_EQ(Cp932ToUtf8(ReadFileBytes(dir + "/Log.txt")), "0:ChangeWindowMode実行 \r\n");
}
}  // namespace
