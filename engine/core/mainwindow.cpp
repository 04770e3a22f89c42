// The main window: creation and teardown with their log lines, the two
// styles, the window procedure and the activation handling that pauses and
// resumes the rest of the engine.
#include <cstdio>
#include <cstring>
#include <random>

#include "engine/core/asyncload.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/sysdll.h"
#include "engine/core/window.h"
#include "engine/file/stream.h"
#include "engine/graphics/drawstate.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/sound/sound.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/thread.h"

MainWindowRecord MainWindow;

void SetQuitFlag();
int ReadQuitFlag();

namespace {
constexpr uint32_t kWindowedStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;   // 0x80CA0000
constexpr uint32_t kWindowedExStyle = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;               // 0x300
constexpr uint32_t kFullStyle = WS_POPUP;
constexpr uint32_t kFullExStyle = WS_EX_TOPMOST;
constexpr int kRepaintDelayMs = 64;

WindowMessageHook g_hook = nullptr;
std::mt19937 g_random;

int LowWord(uintptr_t v) { return static_cast<int>(v & 0xFFFF); }
int HighWord(uintptr_t v) { return static_cast<int>((v >> 16) & 0xFFFF); }
int SignedLow(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int SignedHigh(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

uint32_t WindowedStyle() { return kWindowedStyle | (MainWindow.styleAppliedOnce ? WS_VISIBLE : 0); }

void MarkQuit() {
  MainWindow.quitReceived = 1;
  SetQuitFlag();
}

void RecordClientRect() {
  PlatRect r{};
  PlatGetClientRect(MainWindow.window, &r);
  int x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  PlatClientToScreen(MainWindow.window, &x0, &y0);
  PlatClientToScreen(MainWindow.window, &x1, &y1);
  MainWindow.clientRect = {x0, y0, x1, y1};
  MainWindow.clientRight = x1;
  MainWindow.clientBottom = y1;
}

// Memory report of window creation.
void ReportMemory() {
  uint64_t total = 0, avail = 0;
  if (OsVersionCode > 261 && PlatPhysicalMemory(&total, &avail)) {
    LogFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total / 1048576.0, avail / 1048576.0);
    MainWindow.totalMemory = total;
    MainWindow.availableMemory = avail;
  }
}

// Which clock ReadMicrosecondClock trusts: the counter, unless it changes
// less often than the millisecond clock.
void MeasureTimerPrecision() {
  LogWrite("タイマーの精度を検査します\n");
  int msChanges = 0, counterChanges = 0;
  int start = ReadMillisecondClock();
  int lastMs = start;
  int64_t lastCounter = PlatCounter();
  while (ReadMillisecondClock() - start < 1000 && msChanges < 60 && counterChanges < 60) {
    int ms = ReadMillisecondClock();
    int64_t c = PlatCounter();
    if (ms != lastMs) { msChanges++; lastMs = ms; }
    if (c != lastCounter) { counterChanges++; lastCounter = c; }
  }
  LogFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", msChanges, counterChanges);
  if (counterChanges < msChanges) {
    LogFormat("Multi Media Timer を使用します Timer 精度 : %d.00 ms ", PlatTimerMinPeriod());
    SetHighResolutionCounter(0, HighResolutionFrequency());
  } else {
    LogFormat("パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ", HighResolutionFrequency() / 1000.0);
  }
  LogWrite("\n");
}

void AppendClick(int button, intptr_t lParam) {
  if (MainWindow.clickCount >= 32) return;
  MainWindow.clicks[MainWindow.clickCount++] = {button, SignedLow(lParam), SignedHigh(lParam)};
}

void HandlePaint(PlatWindow window) {
  PlatRect update{};
  PlatBeginPaint(window, &update);
  if (MainWindow.windowed) {
    MainWindow.insidePaint = 1;
    if (!EngineStarted) {
      // Nothing to show yet: the backends' fresh windows are black already.
    } else if (DrawTargetState.Current == -2 /* TARGET_BACK */ && DrawState.NoWaitVSync) {
      int w = 0, h = 0;
      GetMainClientSize(&w, &h);
      int now = ReadMillisecondClock();
      if (update.left <= 0 && update.top <= 0 && update.right >= w && update.bottom >= h) {
        PresentBackScreen();
      } else if (MainWindow.repaintPending && now - MainWindow.repaintTime > kRepaintDelayMs) {
        PresentBackScreen();
        MainWindow.repaintTime = now;
      } else {
        MainWindow.repaintPending = 1;
        MainWindow.repaintTime = now;
      }
    }
    MainWindow.insidePaint = 0;
  }
  PlatEndPaint(window);
}

void QueueOrHandleActivation(uintptr_t wParam, int isActivateApp) {
  if (MainWindow.quitReceived || MainWindow.closeRequested) return;
  while (MainThreadLoadWorkPending()) {
    RunMainThreadLoadWork();
    SleepMs(ProcessorCount > 1 ? 0 : 2);
  }
  if (!MainWindow.messageProcessingRunning || MainWindow.creating || MainWindow.deferredCount >= 512) {
    HandleActivation(wParam, isActivateApp);
    return;
  }
  MainWindow.deferred[MainWindow.deferredTail] = {wParam, isActivateApp};
  MainWindow.deferredTail = (MainWindow.deferredTail + 1) % 512;
  MainWindow.deferredCount++;
}

void HandleDisplayChange(uintptr_t wParam, intptr_t lParam) {
  if (!MainWindow.windowed || MainWindow.changingMode) return;
  int bits = static_cast<int>(wParam);
  int width = LowWord(static_cast<uintptr_t>(lParam));
  int height = HighWord(static_cast<uintptr_t>(lParam));
  int curBits = ScreenSettings.ColorBits ? ScreenSettings.ColorBits : 16;
  int curW = 0, curH = 0;
  GetRequestedClientSize(&curW, &curH);
  bool same = bits == MainWindow.desktopBits && width == MainWindow.desktopWidth && height == MainWindow.desktopHeight;
  MainWindow.desktopBits = bits;
  MainWindow.desktopWidth = width;
  MainWindow.desktopHeight = height;
  if (same) return;
  if (bits != 24 && (bits == curBits || bits != 8) && width >= curW && height >= curH) return;
  LogWrite("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
  LogWrite("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
  if (!MainWindow.closeRequested) {
    MainWindow.closeRequested = 1;
    PlatPostMessage(MainWindow.window, WM_CLOSE, 0, 0);
  }
}
}  // namespace

// ---------------------------------------------------------------------------
int StartCom() {
  if (MainWindow.comStarted) return -1;
  LogWrite("ＣＯＭの初期化... ");
  if (!GetSystemDllEntry(SYSDLL_OLE32, "CoInitializeEx")) {
    LogWrite("ＣＯＭの初期化に失敗しました\n");
    return -1;
  }
  LogWrite("成功しました\n");
  MainWindow.comStarted = 1;
  return 0;
}

int EndCom() {
  if (!MainWindow.comStarted) return 0;
  LogWrite("ＣＯＭを終了... 完了\n");
  MainWindow.comStarted = 0;
  return 0;
}

void GetRequestedClientSize(int* width, int* height) {
  int w = ScreenSettings.WindowWidth ? ScreenSettings.WindowWidth : 640;
  int h = ScreenSettings.WindowHeight ? ScreenSettings.WindowHeight : 480;
  if (DrawState.Emulate320x240) {
    w = 640;
    h = 480;
  }
  *width = w;
  *height = h;
}

int CreateMainWindow() {
  MainWindowRecord& W = MainWindow;
  // 1. Keep the settings, clear the rest.
  int windowed = W.windowed, styleIndex = W.styleIndex, applied = W.styleAppliedOnce, com = W.comStarted;
  char title[256], className[256];
  std::memcpy(title, W.title, sizeof(title));
  std::memcpy(className, W.className, sizeof(className));
  std::memset(&W, 0, sizeof(W));
  W.windowed = windowed;
  W.styleIndex = styleIndex;
  W.styleAppliedOnce = applied;
  W.comStarted = com;
  std::memcpy(W.title, title, sizeof(title));
  std::memcpy(W.className, className, sizeof(className));
  W.cursorApplied = -1;

  // 2. This thread is the main thread from now on.
  W.mainThreadId = CurrentThreadId();
  PlatSetMainThread();
  InitAsyncLoadRecord();
  RegisterFileHandleType();

  // 3.
  if (!W.className[0]) {
    const char* name = W.title[0] ? W.title : "Q123987V";
    std::memcpy(W.className, name, std::strlen(name) + 1);   // both fit: 256 bytes each
  }

  // 4-7.
  ReportMemory();
  GetDesktopMode(&W.desktopWidth, &W.desktopHeight, &W.desktopBits);
  SetHighResolutionCounter(PlatCounterFrequency() != 0, PlatCounterFrequency());
  W.timerPeriodRaised = 1;
  if (IsHighResolutionCounterUsed()) MeasureTimerPrecision();

  // 8-9.
  g_random.seed(static_cast<uint32_t>(ReadMillisecondClock()));
  PlatSetScreenSaverEnabled(0);

  // 11. A second copy of the same program is refused.
  LogWrite("ソフトの二重起動検査... ");
  if (PlatFindWindow(W.className)) {
    LogWrite("二重起動されています、ソフトを終了します\n");
    return -1;
  }
  LogWrite("二重起動はされていませんでした\n");

  // 12.
  W.creating = 1;
  LogWrite("ウインドウクラスを登録します... ");
  if (PlatRegisterClass(W.className, MainWindowProc)) {
    LogWrite("登録に成功しました\n");
  } else {
    MarkQuit();
  }

  // 13-14.
  if (!W.title[0]) std::memcpy(W.title, "QvLib", 6);
  int cw, ch;
  GetRequestedClientSize(&cw, &ch);
  if (W.windowed) {
    LogWrite("ウインドウモード起動用のウインドウを作成します\n");
    W.cursorVisible = 1;
    PlatRect r{0, 0, cw, ch};
    PlatAdjustWindowRect(&r, WindowedStyle(), kWindowedExStyle);
    W.captionHeight = -r.top;
    int ww = r.right - r.left, wh = r.bottom - r.top;
    int x = (W.desktopWidth - ww) / 2, y = (W.desktopHeight - wh) / 2;
    if (!W.quitReceived)
      W.window = PlatCreateWindow(W.className, W.title, WindowedStyle(), kWindowedExStyle, x, y, ww, wh);
  } else {
    LogWrite("フルスクリーンモード用のウインドウを作成します\n");
    W.cursorVisible = 0;
    if (!W.quitReceived) W.window = PlatCreateWindow(W.className, W.title, kFullStyle, kFullExStyle, 0, 0, cw, ch);
  }

  // 15.
  if (!W.window) {
    MarkQuit();
    LogWrite("ウインドウの作成に失敗しました\n");
    W.creating = 0;
    return -1;
  }
  LogWrite("ウインドウの作成に成功しました\n");
  LogWrite("ウインドウを表示します\n");
  PlatShowWindow(W.window, SW_SHOW);

  // 16-17.
  W.closeRequested = 0;
  W.destroyed = 0;
  W.active = 1;
  if (!W.windowed) {
    LogWrite("カーソルを不可視にしました\n");
    PlatShowCursor(0);
  }
  LogWrite("ＩＭＥを無効にしました\n");

  // 18-19.
  if (W.windowed) RecordClientRect();
  ApplyCursorVisibility();
  W.ending = 0;
  PlatBringToForeground(W.window);
  FitWindowToScreen();
  W.creating = 0;

  // 20.
  if (StartAsyncLoadPool(ProcessorCount) != 0) {
    LogWrite("非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    MarkQuit();
    return -1;
  }
  return 0;
}

int DestroyMainWindow() {
  MainWindowRecord& W = MainWindow;
  if (!W.window) return 0;
  PlatSetScreenSaverEnabled(1);
  PlatShowCursor(1);
  if (!W.closeRequested) {
    W.closeRequested = 1;
    PlatPostMessage(W.window, WM_CLOSE, 0, 0);
  }
  while (!W.destroyed && RunMessageProcessingBody() == 0) {
  }
  PlatUnregisterClass(W.className);
  DeleteAllKeyInputHandles();
  StopAsyncLoadPool();
  UnregisterFileHandleType();
  W.timerPeriodRaised = 0;
  return 0;
}

int HandleActivation(uintptr_t wParam, int isActivateApp) {
  (void)isActivateApp;
  MainWindowRecord& W = MainWindow;
  int active = LowWord(wParam) != 0;
  if (W.creating) {
    W.active = active;
    return 0;
  }
  if (HighWord(wParam) != 0) active = 0;
  if (active == W.active) return 0;
  W.active = active;
  if (active) {
    if (!W.windowed && EngineStarted) {
      RecoverGraphicsDevice();
      W.fullscreenDeactivated = 0;
    }
    ResumeAllSounds();
    ResumeAllSoftSoundPlayers();
    ReacquireInputDevices(1);
  } else if (!W.windowed) {
    ReleaseGraphicsDevice();
    PlatRestoreDisplayMode();
    PlatShowWindow(W.window, SW_MINIMIZE);
    PauseAllSounds();
    PauseAllSoftSoundPlayers();
    W.fullscreenDeactivated = 1;
  } else {
    PauseAllSounds();
    PauseAllSoftSoundPlayers();
    ReacquireInputDevices(0);
  }
  return 0;
}

intptr_t MainWindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  MainWindowRecord& W = MainWindow;
  intptr_t hooked = 0;
  if (g_hook && g_hook(message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case WM_DESTROY:
      LogWrite("ウインドウが破棄されようとしています\n");
      W.destroyed = 1;
      PlatPostQuitMessage(0);
      MarkQuit();
      LogWrite("ソフトを終了する準備が整いました\n");
      break;
    case WM_CLOSE:
      LogWrite("ウインドウを閉じようとしています\n");
      PlatDestroyWindow(window);
      if (W.ending == 0) W.ending = 4;
      return 0;
    case WM_MOVE:
      PlatGetWindowRect(window, &W.windowRect);
      if (W.windowed && !W.changingMode) {
        int w = W.clientRect.right - W.clientRect.left, h = W.clientRect.bottom - W.clientRect.top;
        W.clientRect.left = SignedLow(lParam);
        W.clientRect.top = SignedHigh(lParam);
        W.clientRect.right = W.clientRect.left + w;
        W.clientRect.bottom = W.clientRect.top + h;
        W.clientRight = W.clientRect.right;
        W.clientBottom = W.clientRect.bottom;
      }
      break;
    case WM_SIZE:
      PlatGetWindowRect(window, &W.windowRect);
      W.minimized = wParam == SIZE_MINIMIZED;
      if (wParam != SIZE_MAXIMIZED && wParam != SIZE_MINIMIZED) FitWindowToScreen();
      break;
    case WM_PAINT:
      HandlePaint(window);
      return 0;
    case WM_ACTIVATE:
      QueueOrHandleActivation(wParam, 0);
      break;
    case WM_ACTIVATEAPP:
      if (wParam == 0) QueueOrHandleActivation(wParam, 1);
      break;
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      if (message == WM_LBUTTONDOWN) AppendClick(1, lParam);
      if (message == WM_RBUTTONDOWN) AppendClick(2, lParam);
      if (message == WM_MBUTTONDOWN) AppendClick(4, lParam);
      if (!W.cursorVisible)
        while (PlatShowCursor(0) >= 0) {
        }
      break;
    case WM_DISPLAYCHANGE:
      HandleDisplayChange(wParam, lParam);
      break;
    case WM_NCHITTEST:
      if (!W.windowed && RendererState.UseHardware && lParam <= 0x7FFFF) return HTMENU;
      break;
    case WM_KEYDOWN:
    case WM_CHAR:
      CharInputOnMessage(message, wParam, lParam);
      break;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
      return ImeWindowProc(reinterpret_cast<void*>(window), message, wParam, lParam);
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MONITORPOWER || (wParam & 0xFFF0) == SC_SCREENSAVE) return 1;
      break;
    case WM_MOUSEWHEEL:
      W.wheel += static_cast<int16_t>(HighWord(wParam));
      break;
    case WM_MOUSEHWHEEL:
      W.hwheel += static_cast<int16_t>(HighWord(wParam));
      break;
    case WM_MOVING:
      PlatGetWindowRect(window, &W.windowRect);
      if (!W.windowed && lParam) *reinterpret_cast<PlatRect*>(lParam) = W.windowRect;
      break;
    case WM_TIMER:
      if (wParam == static_cast<uintptr_t>(FRONT_SCREEN_TIMER_ID)) FrontScreenTimer();
      break;
    case MM_MCINOTIFY:
      OnMciNotify();
      break;
    default:
      break;
  }
  return PlatDefWindowProc(window, message, wParam, lParam);
}

intptr_t CoreDefWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  return PlatDefWindowProc(reinterpret_cast<PlatWindow>(window), message, wParam, lParam);
}

void SetWindowMessageHook(WindowMessageHook hook) { g_hook = hook; }

int FitWindowToScreen() {
  MainWindowRecord& W = MainWindow;
  if (!W.window) return 0;
  int cw = ScreenSettings.WindowWidth ? ScreenSettings.WindowWidth : 640;
  int ch = ScreenSettings.WindowHeight ? ScreenSettings.WindowHeight : 480;
  if (!W.windowed && DrawState.Emulate320x240) {
    cw = 640;
    ch = 480;
  }
  PlatRect wr{}, cr{};
  PlatGetWindowRect(W.window, &wr);
  PlatGetClientRect(W.window, &cr);
  int frameW = (wr.right - wr.left) - (cr.right - cr.left);
  int frameH = (wr.bottom - wr.top) - (cr.bottom - cr.top);
  PlatSetWindowPos(W.window, 0, wr.left, wr.top, cw + frameW, ch + frameH, 1, 1);
  W.clientRight = W.clientRect.left + cw;
  W.clientBottom = W.clientRect.top + ch;
  if (W.windowed && !W.styleAppliedOnce) {
    W.styleAppliedOnce = 1;
    ApplyWindowStyle();
  }
  return 0;
}

int ApplyWindowStyle() {
  MainWindowRecord& W = MainWindow;
  if (!W.window) return 0;
  int cw, ch;
  if (W.windowed) {
    LogWrite("ウインドウスタイルをウインドウモード用に変更します... ");
    PlatSetWindowStyle(W.window, WindowedStyle(), kWindowedExStyle);
    cw = ScreenSettings.WindowWidth ? ScreenSettings.WindowWidth : 640;
    ch = ScreenSettings.WindowHeight ? ScreenSettings.WindowHeight : 480;
    PlatRect r{0, 0, cw, ch};
    PlatAdjustWindowRect(&r, WindowedStyle(), kWindowedExStyle);
    int ww = r.right - r.left, wh = r.bottom - r.top;
    int x = (W.desktopWidth - ww) / 2, y = (W.desktopHeight - wh) / 2;
    PlatSetWindowPos(W.window, -1, x, y, ww, wh, 1, 1);
    PlatSetWindowPos(W.window, 0, x, y, ww, wh, 1, 1);
    RecordClientRect();
    if (W.clientRect.left < 0 || W.clientRect.top < 0) {
      int dx = W.clientRect.left < 0 ? -W.clientRect.left : 0;
      int dy = W.clientRect.top < 0 ? -W.clientRect.top : 0;
      PlatSetWindowPos(W.window, 0, x + dx, y + dy, ww, wh, 1, 0);
      RecordClientRect();
    }
    W.cursorVisible = 1;
    ApplyCursorVisibility();
    LogWrite("完了\n");
  } else {
    LogWrite("ウインドウスタイルをフルスクリーンモード用に変更します... ");
    GetRequestedClientSize(&cw, &ch);
    PlatSetWindowStyle(W.window, kFullStyle, kFullExStyle);
    W.clientRect = {0, 0, cw, ch};
    PlatShowWindow(W.window, SW_SHOW);
    PlatSetWindowPos(W.window, 1, 0, 0, cw, ch, 1, 1);
    W.cursorVisible = 0;
    ApplyCursorVisibility();
    LogWrite("完了\n");
  }
  PlatPostMessage(W.window, WM_SETCURSOR, static_cast<uintptr_t>(W.window), 0);
  return 0;
}

int ApplyCursorVisibility() {
  MainWindowRecord& W = MainWindow;
  int visible = W.cursorVisible == 1;
  if (W.cursorApplied == visible) return 0;
  if (visible) {
    while (PlatShowCursor(1) < 0) {
    }
  } else {
    while (PlatShowCursor(0) >= 0) {
    }
  }
  if (W.window) PlatPostMessage(W.window, WM_SETCURSOR, static_cast<uintptr_t>(W.window), 0);
  W.cursorApplied = visible;
  return 0;
}

int BringWindowToForeground(PlatWindow window, int topMost) {
  if (!PlatBringToForeground(window)) return -1;
  if (topMost) PlatSetWindowPos(window, 1, 0, 0, 0, 0, 0, 0);
  return 0;
}

int GetDesktopMode(int* width, int* height, int* bits) {
  if (EngineStarted && MainWindow.window) {
    if (width) *width = MainWindow.desktopWidth;
    if (height) *height = MainWindow.desktopHeight;
    if (bits) *bits = MainWindow.desktopBits;
    return 0;
  }
  return PlatGetDesktopMode(width, height, bits) ? 0 : -1;
}

int IsDisplayModeAvailable(int width, int height, int bits) {
  for (int i = 0;; i++) {
    int w, h, b;
    if (!PlatEnumDisplayModes(i, &w, &h, &b, nullptr)) return 0;
    if (b >= 16 && w == width && h == height && (bits <= 0 || b == bits)) return 1;
  }
}

int ChangeDisplayMode(int width, int height, int bits, int refreshRate) {
  LogFormat("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<unsigned>(width),
            static_cast<unsigned>(height), static_cast<unsigned>(bits));
  if (bits != 16 && bits != 32) return -1;
  LogWrite("画面解像度を変更します... ");
  if (PlatChangeDisplayMode(width, height, bits, refreshRate) == 0 ||
      (refreshRate != 0 && PlatChangeDisplayMode(width, height, bits, 0) == 0)) {
    LogWrite("成功しました\n");
    return 0;
  }
  if (width == 320 && height == 240) {
    DrawState.Emulate320x240 = 1;
    if (PlatChangeDisplayMode(640, 480, bits, 0) == 0) {
      ApplyWindowStyle();
      LogWrite("成功しました\n");
      return 0;
    }
  }
  LogWrite("画面モードの変更に失敗しました\n");
  return -1;
}

int RestoreDesktopDisplayMode() { return PlatRestoreDisplayMode(); }

extern "C" int ChangeWindowMode(int windowed) {
  MainWindowRecord& W = MainWindow;
  LogWrite("ChangeWindowMode実行 \n");
  windowed = windowed ? 1 : 0;
  if (windowed == W.windowed) return 0;
  if (!windowed && W.window) {
    int w = ScreenSettings.Width ? ScreenSettings.Width : 640;
    int h = ScreenSettings.Height ? ScreenSettings.Height : 480;
    bool small = w == 320 && h == 240;
    if ((!IsDisplayModeAvailable(w, h, 0) && !small) || (RendererState.ForceSoftware && !small && !IsDisplayModeAvailable(w, h, 0)))
      return -1;
    if (small) {
      DrawState.Emulate320x240 = 1;
    }
  }
  W.styleAppliedOnce = 1;
  W.windowed = windowed;
  LogWrite(windowed ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
  if (!W.window) return 0;
  W.changingMode = 1;
  ApplyWindowStyle();
  int result = ChangeScreenMode(-1, -1, -1, 1, -1);
  W.changingMode = 0;
  return result;
}

extern "C" int SetWindowTitleText(const char* title) {
  MainWindowRecord& W = MainWindow;
  if (!title) title = "";
  size_t n = std::strlen(title);
  if (n > 255) n = 255;
  // A cut never leaves half of a double-byte character behind.
  size_t i = 0;
  while (i < n) i += PlatIsCp932LeadByte(static_cast<unsigned char>(title[i])) ? 2 : 1;
  if (i > n) n = i - 2;
  std::memcpy(W.title, title, n);
  W.title[n] = 0;
  if (W.window && !W.destroyed) PlatSetWindowText(W.window, W.title);
  return 0;
}

// ---- read access -----------------------------------------------------------
PlatWindow GetMainWindowHandle() { return MainWindow.destroyed ? 0 : MainWindow.window; }
int IsWindowedMode() { return MainWindow.windowed; }
int IsApplicationActive() { return MainWindow.active; }
int IsWindowMinimized() { return MainWindow.minimized; }
int IsApplicationPaused() { return !MainWindow.active || MainWindow.minimized; }
int IsCloseRequested() { return MainWindow.closeRequested; }
int IsMainThreadCaller() { return MainWindow.mainThreadId == 0 || CurrentThreadId() == MainWindow.mainThreadId; }
int IsInsidePaint() { return MainWindow.insidePaint; }

int GetMainClientSize(int* width, int* height) {
  PlatRect r{};
  if (!MainWindow.window || !PlatGetClientRect(MainWindow.window, &r)) {
    GetRequestedClientSize(width, height);
    return -1;
  }
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return 0;
}

int GetMainClientRect(PlatRect* screenRect) {
  if (!screenRect) return -1;
  *screenRect = MainWindow.clientRect;
  return MainWindow.window ? 0 : -1;
}

int GetCursorClientPos(int* x, int* y) {
  int sx = 0, sy = 0;
  if (!x || !y || !PlatGetCursorPos(&sx, &sy)) return -1;
  *x = sx - MainWindow.clientRect.left;
  *y = sy - MainWindow.clientRect.top;
  return 0;
}

int SetMainWindowTimer(int id, int ms) {
  PlatWindow w = GetMainWindowHandle();
  if (!w) return -1;
  return PlatSetTimer(w, static_cast<uintptr_t>(id), ms) ? 0 : -1;
}

int KillMainWindowTimer(int id) {
  PlatWindow w = GetMainWindowHandle();
  if (!w) return -1;
  return PlatKillTimer(w, static_cast<uintptr_t>(id)) ? 0 : -1;
}

int RequestWindowRepaint() {
  PlatWindow w = GetMainWindowHandle();
  if (!w) return -1;
  return PlatInvalidateRect(w, nullptr) ? 0 : -1;
}

uint32_t EngineRandom() { return g_random(); }
