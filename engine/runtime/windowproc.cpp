// The main window's procedure, message by message, and the activation
// handling that pauses and resumes sound, graphics and input.
#include "engine/core/asyncload.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/runtime/runtime.h"
#include "engine/sound/sound.h"
#include "platform/clock.h"

namespace {
WindowMessageHook g_hook = nullptr;

int LowWord(uintptr_t v) { return static_cast<int>(v & 0xFFFF); }
int HighWord(uintptr_t v) { return static_cast<int>((v >> 16) & 0xFFFF); }
// The signed forms keep negative coordinates: a low word of 0xFFFF gives -1.
int SignedLow(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int SignedHigh(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

void AppendClick(int button, intptr_t lParam) {
  // Clicks past the 32nd are dropped.
  if (MainWindow.clickCount >= 32) return;
  MainWindow.clicks[MainWindow.clickCount++] = {button, SignedLow(lParam), SignedHigh(lParam)};
}

}  // namespace

// A repaint shows the last frame again at once: waiting for the blank
// would only delay the picture the window lost.
void RepaintFromBackScreen() {
  // The caller's vertical-blank setting is saved and restored around the flip.
  int saved = DrawState.NoWaitVSync;
  DrawState.NoWaitVSync = 1;
  FlipScreenKeepBack();
  DrawState.NoWaitVSync = saved;
}

namespace {
void HandlePaint(PlatWindow window) {
  PlatRect update{};
  PlatBeginPaint(window, &update);
  // In full screen, a paint only begins and ends.
  if (MainWindow.windowed) {
    // While insidePaint is set, WaitForActivation returns at once, so no message loop runs inside
    // a paint.
    MainWindow.insidePaint = 1;
    if (!EngineStarted) {
      // Nothing to show yet: the backends' fresh windows are black already.
    } else if (DrawTargetState.Current == -2 /* TARGET_BACK */) {
      int w = 0, h = 0;
      GetMainClientSize(&w, &h);
      int now = ReadMillisecondClock();
      // An update covering the whole client area repaints at once. Partial ones are throttled: a
      // partial paint at 1000 sets pending, one at 1040 (40 ms later) only moves repaintTime to
      // 1040, and one at 1110 (70 ms later) repaints.
      if (update.left <= 0 && update.top <= 0 && update.right >= w && update.bottom >= h) {
        RepaintFromBackScreen();
      } else if (MainWindow.repaintPending && now - MainWindow.repaintTime > kRepaintDelayMs) {
        RepaintFromBackScreen();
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
  // Once a quit or close has begun, activation changes are ignored.
  if (MainWindow.quitReceived || MainWindow.closeRequested) return;
  // Outstanding main-thread load work is finished before any activation change, yielding for 0 ms
  // on multi-core machines and 2 ms otherwise.
  while (MainThreadLoadWorkPending()) {
    RunMainThreadLoadWork();
    SleepMs(ProcessorCount > 1 ? 0 : 2);
  }
  // An activation is handled at once when no message processing runs, during creation, or when the
  // ring already holds 512, so an overflow is handled early rather than lost.
  if (!MainWindow.messageProcessingRunning || MainWindow.creating || MainWindow.deferredCount >= 512) {
    HandleActivation(wParam, isActivateApp);
    return;
  }
  MainWindow.deferred[MainWindow.deferredTail] = {wParam, isActivateApp};
  MainWindow.deferredTail = (MainWindow.deferredTail + 1) % 512;
  MainWindow.deferredCount++;
}

void HandleDisplayChange(uintptr_t wParam, intptr_t lParam) {
  // Display changes matter only in a window, and not during this runtime's own mode change.
  if (!MainWindow.windowed || MainWindow.changingMode) return;
  int bits = static_cast<int>(wParam);
  int width = LowWord(static_cast<uintptr_t>(lParam));
  int height = HighWord(static_cast<uintptr_t>(lParam));
  int curBits = ScreenSettings.ColorBits ? ScreenSettings.ColorBits : 16;
  int curW = 0, curH = 0;
  GetRequestedClientSize(&curW, &curH);
  // The desktop mode is always recorded, and a repeated report of the same mode is ignored.
  bool same = bits == MainWindow.desktopBits && width == MainWindow.desktopWidth && height == MainWindow.desktopHeight;
  MainWindow.desktopBits = bits;
  MainWindow.desktopWidth = width;
  MainWindow.desktopHeight = height;
  if (same) return;
  // A change is tolerated when the new mode is not 24-bit, is not an 8-bit mode that differs from
  // the screen's bits, and is at least the requested client size. A switch to 32 bits at 1920 x
  // 1080 under a 640 x 480 screen passes, while a switch to 8 bits under a 16-bit screen closes.
  if (bits != 24 && (bits == curBits || bits != 8) && width >= curW && height >= curH) return;
  LogWrite("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
  LogWrite("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
  // The close is posted only once.
  if (!MainWindow.closeRequested) {
    MainWindow.closeRequested = 1;
    PlatPostMessage(MainWindow.window, PLAT_WM_CLOSE, 0, 0);
  }
}
}  // namespace

int HandleActivation(uintptr_t wParam, int isActivateApp) {
  (void)isActivateApp;
  MainWindowRecord& W = MainWindow;
  int active = LowWord(wParam) != 0;
  // During creation the state is only recorded, with no pausing or resuming.
  if (W.creating) {
    W.active = active;
    return 0;
  }
  // A non-zero high word forces the inactive state.
  if (HighWord(wParam) != 0) active = 0;
  // A repeated state is ignored, so sounds and devices are never paused or resumed twice.
  if (active == W.active) return 0;
  W.active = active;
  if (active) {
    // Full screen releases and then recovers the graphics device on return; a window only rechecks
    // it.
    if (!W.windowed && EngineStarted) {
      // The lost display comes back with the devices that use it. Input
      // keeps its devices: the pads keep their numbers and vibration.
      ReleaseGraphicsDevice();
      RecoverGraphicsDevice();
      W.fullscreenDeactivated = 0;
    } else if (W.windowed && EngineStarted) {
      RecheckGraphicsDevice();
    }
    ResumeAllSounds();
    ResumeAllSoftSoundPlayers();
    ReacquireInputDevices(1);
  } else if (!W.windowed) {
    ReleaseGraphicsDevice();
    PlatRestoreDisplayMode();
    PlatShowWindow(W.window, PLAT_SW_MINIMIZE);
    PauseAllSounds();
    PauseAllSoftSoundPlayers();
    W.fullscreenDeactivated = 1;
  } else {
    PauseAllSounds();
    PauseAllSoftSoundPlayers();
    ReacquireInputDevices(0);
  }
  // Vibration follows the new state after either branch.
  ApplyJoypadVibrationState();
  return 0;
}

intptr_t MainWindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  MainWindowRecord& W = MainWindow;
  intptr_t hooked = 0;
  // A hook that returns non-zero answers the message alone; neither the switch nor the default
  // procedure sees it.
  if (g_hook && g_hook(message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case PLAT_WM_DESTROY:
      LogWrite("ウインドウが破棄されようとしています\n");
      W.destroyed = 1;
      PlatPostQuitMessage(0);
      MarkQuitReceived();
      LogWrite("ソフトを終了する準備が整いました\n");
      break;
    case PLAT_WM_CLOSE:
      LogWrite("ウインドウを閉じようとしています\n");
      PlatDestroyWindow(window);
      // The window is destroyed here and 0 returned, so the default procedure never closes it. The
      // ending code is set only if none is set yet; the message loop uses it to cap its passes.
      if (W.ending == 0) W.ending = 4;
      return 0;
    case PLAT_WM_MOVE:
      PlatGetWindowRect(window, &W.windowRect);
      // In a window, a move keeps the client size and takes the new origin from lParam.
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
    case PLAT_WM_SIZE:
      PlatGetWindowRect(window, &W.windowRect);
      W.minimized = wParam == PLAT_SIZE_MINIMIZED;
      // Only a restore or normal resize refits the window to the screen.
      if (wParam != PLAT_SIZE_MAXIMIZED && wParam != PLAT_SIZE_MINIMIZED) FitWindowToScreen();
      break;
    case PLAT_WM_PAINT:
      HandlePaint(window);
      return 0;
    case PLAT_WM_ACTIVATE:
      QueueOrHandleActivation(wParam, 0);
      break;
    case PLAT_WM_ACTIVATEAPP:
      // Only a deactivation is taken from this message.
      if (wParam == 0) QueueOrHandleActivation(wParam, 1);
      break;
    case PLAT_WM_SETCURSOR:
    case PLAT_WM_MOUSEMOVE:
    case PLAT_WM_LBUTTONDOWN:
    case PLAT_WM_LBUTTONUP:
    case PLAT_WM_RBUTTONDOWN:
    case PLAT_WM_RBUTTONUP:
    case PLAT_WM_MBUTTONDOWN:
    case PLAT_WM_MBUTTONUP:
      if (message == PLAT_WM_LBUTTONDOWN) AppendClick(1, lParam);
      if (message == PLAT_WM_RBUTTONDOWN) AppendClick(2, lParam);
      if (message == PLAT_WM_MBUTTONDOWN) AppendClick(4, lParam);
      if (message != PLAT_WM_SETCURSOR) MouseInputOnMessage(message, lParam);
      // A hidden cursor is forced hidden again by lowering the show count until it goes negative.
      if (!W.cursorVisible)
        while (PlatShowCursor(0) >= 0) {
        }
      break;
    case PLAT_WM_DISPLAYCHANGE:
      HandleDisplayChange(wParam, lParam);
      break;
    case PLAT_WM_NCHITTEST:
      if (!W.windowed && RendererState.UseHardware && lParam <= 0x7FFFF) return PLAT_HTMENU;
      break;
    case PLAT_WM_KEYDOWN:
    case PLAT_WM_CHAR:
      CharInputOnMessage(message, wParam, lParam);
      break;
    case PLAT_WM_IME_STARTCOMPOSITION:
    case PLAT_WM_IME_ENDCOMPOSITION:
    case PLAT_WM_IME_COMPOSITION:
    case PLAT_WM_IME_SETCONTEXT:
    case PLAT_WM_IME_NOTIFY:
      return ImeWindowProc(reinterpret_cast<void*>(window), message, wParam, lParam);
    case PLAT_WM_SYSCOMMAND:
      // The low 4 bits are masked off; screen saver and monitor power-off are swallowed by
      // returning 1.
      if ((wParam & 0xFFF0) == PLAT_SC_MONITORPOWER || (wParam & 0xFFF0) == PLAT_SC_SCREENSAVE) return 1;
      break;
    case PLAT_WM_MOUSEWHEEL:
      // Wheel deltas accumulate as signed 16-bit values.
      W.wheel += static_cast<int16_t>(HighWord(wParam));
      break;
    case PLAT_WM_MOUSEHWHEEL:
      W.hwheel += static_cast<int16_t>(HighWord(wParam));
      break;
    case PLAT_WM_MOVING:
      PlatGetWindowRect(window, &W.windowRect);
      // In full screen, the moving rectangle is overwritten with the current one, which keeps the
      // window in place.
      if (!W.windowed && lParam) *reinterpret_cast<PlatRect*>(lParam) = W.windowRect;
      break;
    case PLAT_WM_TIMER:
      if (wParam == static_cast<uintptr_t>(FRONT_SCREEN_TIMER_ID)) FrontScreenTimer();
      break;
    case PLAT_MM_MCINOTIFY:
      OnMciNotify();
      break;
    default:
      break;
  }
  return PlatDefWindowProc(window, message, wParam, lParam);
}

void SetWindowMessageHook(WindowMessageHook hook) { g_hook = hook; }
