// The engine's start and end sequences, the public entry points around
// them, and the pump bodies the runtime installs for the subsystems.
#include "engine/core/asyncload.h"
#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/pump.h"
#include "engine/core/starttrace.h"
#include "engine/core/sysdll.h"
#include "engine/core/sysinfo.h"
#include "engine/core/window.h"
#include "engine/file/stream.h"
#include "engine/graphics/drawstate.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/runtime/runtime.h"
#include "engine/sound/decode/converter.h"
#include "engine/sound/sound.h"
#include "platform/clock.h"
#include "platform/fontsvc.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/window.h"
#include "qvlib.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
struct EngineRecord {
  char startDir[1024];            // restored at the end
  int onScreenLogFont;            // -1: none
  int baseImageStarted;
};
EngineRecord g_engine = {"", -1, 0};

// A full-screen start without a matching mode runs windowed.
void CheckFullScreenMode() {
  if (MainWindow.windowed) return;
  int w = MainWindow.requestedWidth ? MainWindow.requestedWidth : (ScreenSettings.Width ? ScreenSettings.Width : 640);
  int h = MainWindow.requestedHeight ? MainWindow.requestedHeight : (ScreenSettings.Height ? ScreenSettings.Height : 480);
  bool small = w == 320 && h == 240;
  if (FullScreenRefused(w, h)) ChangeWindowMode(1);
  if (small) {
    MainWindow.emulate320x240 = 1;
    ScreenSettings.Width = 640;
    ScreenSettings.Height = 480;
  }
}

// The main window with what lives exactly as long as it: file handles,
// key-input handles and the loading pool.
int StartMainWindow() {
  RegisterFileHandleType();
  return CreateMainWindow(MainWindowProc);
}

void EndMainWindow() {
  if (!MainWindow.window) return;
  DestroyMainWindow();
  DeleteAllKeyInputHandles();
  StopAsyncLoadPool();
  UnregisterFileHandleType();
  MainWindow.timerPeriodRaised = 0;
}

// One line on stderr per start failure, beside the log's line: the log is
// often off or in a folder the user never looks at.
void ReportStartFailure(const char* why) { std::fprintf(stderr, "qvlib: StartEngine failed: %s\n", why); }

// Why the main window did not come up.
void ReportMainWindowFailure() {
  if (MainWindow.window) {
    ReportStartFailure("the loading threads could not be started");
    return;
  }
  if (PlatFindWindow(MainWindow.className) != 0) {
    std::string name = PlatCp932ToUtf8(MainWindow.className);
    std::fprintf(stderr, "qvlib: StartEngine failed: another copy of \"%s\" is running on this desktop\n",
                 name.c_str());
    return;
  }
  if (PlatGetDesktopMode(nullptr, nullptr, nullptr) == 0) {
    char display[512];
    PlatDescribeDisplay(display, sizeof(display));
    std::fprintf(stderr,
                 "qvlib: StartEngine failed: cannot open the display (%s); QV_PLATFORM=headless runs without one\n",
                 display);
    return;
  }
  ReportStartFailure("the window could not be created");
}

// What the start steps before the 24-bit test began: the directory goes
// back, the archive module ends, and the system DLLs are freed (which also
// stops the log).
void EndEarlyStartSteps(bool dumpBlocks) {
  if (g_engine.startDir[0]) FileChDir(g_engine.startDir);
  EndArchiveModule();
  if (dumpBlocks) DumpLiveBlocks();
  FinishCpuSpeedMeasurement();   // it reads the clock the DLLs provide
  FreeSystemDlls();
}

// The end steps, also run by a failing start for what had started.
void EndSequenceSteps() {
  // The end's report never buries the line that said why a start failed.
  HoldLastLogLine(1);
  MainWindow.ending = 1;
  DeleteAllHandles(HTYPE_SOFT_IMAGE, nullptr);
  if (g_engine.onScreenLogFont != -1) {
    DeleteFontHandle(g_engine.onScreenLogFont);
    g_engine.onScreenLogFont = -1;
  }
  EndGraphicsAndFonts();
  g_engine.baseImageStarted = 0;
  UnregisterHandleType(HTYPE_SOFT_IMAGE);
  UnregisterHandleType(HTYPE_MOVIE);
  EndInput();
  EndCharInput();
  EndSound();
  EndAcm();
  EndMainWindow();
  EndCom();
  EngineStarted = 0;
  if (MainWindow.window) {
    for (;;) {
      if (RunMessageProcessingBody() == -1 || MainWindow.quitReceived || MainWindow.destroyed) break;
    }
  }
  // Also when the class was registered and the window never came: a class
  // left behind would refuse every later start in this process.
  PlatUnregisterClass(MainWindow.className);
  while (MainWindow.window && PlatFindWindow(MainWindow.className) == MainWindow.window) {
    PlatDestroyWindow(MainWindow.window);
    SleepMs(100);
  }
  EndEarlyStartSteps(true);
  HoldLastLogLine(0);
}

// AbortEngine's clean-up: the same as EndEngine's.
void EndBeforeAbort() {
  if (EngineStarted) EndSequence();
  DestroyApiLock();
}

// The subsystems pump through engine/core/pump.h; these are its bodies.
// Installed while the program loads, so the pump works for any entry point.
[[maybe_unused]] const bool g_pumpInstalled = [] {
  InstallPumpHooks({RunMessageProcessingBody, WaitForActivation, EndBeforeAbort});
  return true;
}();
}  // namespace

int StartSequence() {
  if (EngineStarted) return 0;
  EngineStarting = 1;
  NoteStartPhase("start");
  ClearQuitFlag();
  LoadSystemDlls();
  // The system report's 100 ms CPU-speed wait runs beside the steps up to
  // the report (the desktop query starts the video system, which takes as long).
  StartCpuSpeedMeasurement();
  // The fonts start near the end; their configuration is read meanwhile.
  if (PlatClockIsRealTimeEverywhere()) PlatPrepareFontService();
  CheckFullScreenMode();
  StartArchiveModule();
  SetFileAccessTable(nullptr);
  g_engine.startDir[0] = 0;
  FileGetDir(g_engine.startDir);
  if (!GetLogFolder()[0]) SetLogFolder(g_engine.startDir);
  StartLog();
  int bits = 0;
  GetDesktopMode(nullptr, nullptr, &bits);
  NoteStartPhase("desktop");
  int requested = ScreenSettings.ColorBits ? ScreenSettings.ColorBits : 16;
  if ((bits == 24 && MainWindow.windowed) || requested == 24) {
    LogWrite("ＱＶライブラリは２４ビットカラーモードに対応していません\n");
    ReportStartFailure("24-bit colour is not supported");
    // Nothing after the log started; what had started ends, so the
    // settings and a later start see an engine that never started.
    EndEarlyStartSteps(false);
    EngineStarting = 0;
    return -1;
  }
  SetHighResolutionCounter(PlatCounterFrequency() != 0, PlatCounterFrequency());
  ReportSystemInformation();
  NoteStartPhase("report");
  SetRestoreGraphCallback(nullptr);
  StartCom();
  if (StartMainWindow() != 0) {
    ReportMainWindowFailure();
    goto failure;
  }
  NoteStartPhase("window");
  if (StartInput() != 0) {
    ReportStartFailure("input could not be started");
    goto failure;
  }
  StartAcm();
  StartSound();
  NoteStartPhase("sound");
  g_engine.baseImageStarted = 1;
  RegisterHandleType(HTYPE_SOFT_IMAGE, sizeof(HandleHeader), 8192, nullptr, nullptr, "ソフトイメージ");
  RegisterHandleType(HTYPE_MOVIE, sizeof(HandleHeader), 100, nullptr, nullptr, "ムービー");
  if (StartGraphicsAndFonts() < 0) {
    ReportStartFailure("graphics could not be started");
    goto failure;
  }
  NoteStartPhase("graphics");
  StartCharInput();
  EngineStarted = 1;
  if (!MainWindow.windowed) BringWindowToForeground(MainWindow.window, 1);
  g_engine.onScreenLogFont = -1;
  if (GetMainWindowHandle()) g_engine.onScreenLogFont = CreateFontToHandle(0, 0, nullptr, 16, 4, 1, -1, -1, 0, -1, 0);
  SelectDrawScreen(TARGET_BACK);
  SelectDrawScreen(TARGET_FRONT);
  EngineStarting = 0;
  ForgetLastLogLine();   // the start report is no failure
  NoteStartPhase("started");
  return 0;

failure:
  EndSequenceSteps();
  EngineStarting = 0;
  return -1;
}

int EndSequence() {
  if (!EngineStarted) return 0;
  EndSequenceSteps();
  return 0;
}

extern "C" int StartEngine(void) {
  if (EngineStarted) return 0;
  AcquireApiLock();
  int r = StartSequence();
  ReleaseApiLock();
  return r;
}

extern "C" int EndEngine(void) {
  if (!EngineStarted) return 0;
  AcquireApiLock();
  int r = EndSequence();
  ReleaseApiLock();
  DestroyApiLock();
  return r;
}

extern "C" int PumpMessages(void) {
  AcquireApiLock();
  int r = RunMessageProcessingBody();
  ReleaseApiLock();
  return r;
}

