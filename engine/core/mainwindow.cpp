// The main window: creation and teardown with their log lines, the two
// styles, the display mode and what the rest of the engine reads of it.
#include <cstdio>
#include <cstring>
#include <random>

#include "engine/core/window.h"

#include "engine/core/asyncload.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/starttrace.h"
#include "engine/core/sysdll.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/thread.h"

// The one window record that every function here shares. CreateMainWindow zeroes it, keeping only
// the settings it carries over, and the read accessors below answer from it.
MainWindowRecord MainWindow;

namespace {
constexpr uint32_t kWindowedStyle = PLAT_WS_POPUP | PLAT_WS_CAPTION | PLAT_WS_SYSMENU | PLAT_WS_MINIMIZEBOX;   // 0x80CA0000
constexpr uint32_t kWindowedExStyle = PLAT_WS_EX_WINDOWEDGE | PLAT_WS_EX_CLIENTEDGE;               // 0x300
constexpr uint32_t kFullStyle = PLAT_WS_POPUP;
constexpr uint32_t kFullExStyle = PLAT_WS_EX_TOPMOST;

// Seeded from the millisecond clock in CreateMainWindow and read only through EngineRandom. Until
// that seeding it runs from the generator's default seed.
std::mt19937 g_random;

// The visible bit is added only after the first windowed FitWindowToScreen has set
// styleAppliedOnce. That flag survives the record reset, so later restyles and recreations keep
// the window visible.
uint32_t WindowedStyle() { return kWindowedStyle | (MainWindow.styleAppliedOnce ? PLAT_WS_VISIBLE : 0); }


// Both client corners are converted to screen coordinates. clientRight and clientBottom get the
// same corner, so they agree with clientRect until FitWindowToScreen recomputes them from the
// requested size.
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
  // Skipped silently when OsVersionCode is 261 or lower or the query fails, which leaves both
  // memory fields zero from the record reset. Dividing by 1048576 gives MB: 8589934592 bytes logs
  // 8192.00MB.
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
  // Sampling stops after one second or once either clock has changed 60 times, whichever comes
  // first.
  while (ReadMillisecondClock() - start < 1000 && msChanges < 60 && counterChanges < 60) {
    int ms = ReadMillisecondClock();
    int64_t c = PlatCounter();
    if (ms != lastMs) { msChanges++; lastMs = ms; }
    if (c != lastCounter) { counterChanges++; lastCounter = c; }
  }
  LogFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", msChanges, counterChanges);
  // The choice and its closing line feed form one line.
  char choice[160];
  // The millisecond clock wins only when the counter changed strictly fewer times. For example, 60
  // millisecond changes against 12 counter changes switch the counter off, while a tie keeps the
  // counter chosen in CreateMainWindow.
  if (counterChanges < msChanges) {
    std::snprintf(choice, sizeof(choice), "Multi Media Timer を使用します Timer 精度 : %d.00 ms ", PlatTimerMinPeriod());
    SetHighResolutionCounter(0, HighResolutionFrequency());
  } else {
    std::snprintf(choice, sizeof(choice), "パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
                  HighResolutionFrequency() / 1000.0);
  }
  LogWrite(choice);
  LogWrite("\n");
}

}  // namespace

// ---------------------------------------------------------------------------
void MarkQuitReceived() {
  // Sets both the record's flag, which CreateMainWindow checks before creating the window, and the
  // engine-wide quit flag.
  MainWindow.quitReceived = 1;
  SetQuitFlag();
}

int StartCom() {
  // A second start is refused with -1 rather than counted, so a single EndCom undoes it.
  if (MainWindow.comStarted) return -1;
  LogWrite("ＣＯＭの初期化... ");
  // Only checks that the CoInitializeEx entry can be found. No call is made here, so comStarted
  // means just that the lookup succeeded.
  if (!GetSystemDllEntry(SYSDLL_OLE32, "CoInitializeEx")) {
    LogWrite("ＣＯＭの初期化に失敗しました\n");
    return -1;
  }
  LogWrite("成功しました\n");
  MainWindow.comStarted = 1;
  return 0;
}

int EndCom() {
  // Returns 0 whether or not COM was started, so shutdown can call it unconditionally.
  if (!MainWindow.comStarted) return 0;
  LogWrite("ＣＯＭを終了... 完了\n");
  MainWindow.comStarted = 0;
  return 0;
}

void GetRequestedClientSize(int* width, int* height) {
  // Each axis falls back separately, so 800 by 0 gives 800 by 480. With 320x240 emulation on, the
  // answer is 640 by 480 whatever was requested.
  int w = MainWindow.requestedWidth ? MainWindow.requestedWidth : 640;
  int h = MainWindow.requestedHeight ? MainWindow.requestedHeight : 480;
  if (MainWindow.emulate320x240) {
    w = 640;
    h = 480;
  }
  *width = w;
  *height = h;
}

void SetRequestedClientSize(int width, int height) {
  // Only stores the size; nothing is resized until FitWindowToScreen or ApplyWindowStyle reads it.
  MainWindow.requestedWidth = width;
  MainWindow.requestedHeight = height;
}

int CreateMainWindow(PlatWndProc windowProc) {
  MainWindowRecord& W = MainWindow;
  // Keep the settings, clear the rest.
  int windowed = W.windowed, styleIndex = W.styleIndex, applied = W.styleAppliedOnce, com = W.comStarted;
  int requestedWidth = W.requestedWidth, requestedHeight = W.requestedHeight, emulate = W.emulate320x240;
  char title[256], className[256];
  std::memcpy(title, W.title, sizeof(title));
  std::memcpy(className, W.className, sizeof(className));
  std::memset(&W, 0, sizeof(W));
  W.windowed = windowed;
  W.styleIndex = styleIndex;
  W.styleAppliedOnce = applied;
  W.comStarted = com;
  W.requestedWidth = requestedWidth;
  W.requestedHeight = requestedHeight;
  W.emulate320x240 = emulate;
  std::memcpy(W.title, title, sizeof(title));
  std::memcpy(W.className, className, sizeof(className));
  // -1 equals neither 0 nor 1, so the first ApplyCursorVisibility always applies the cursor state
  // instead of returning early.
  W.cursorApplied = -1;

  // This thread is the main thread from now on.
  W.mainThreadId = CurrentThreadId();
  PlatSetMainThread();
  InitAsyncLoadRecord();

  // The class is named after the title unless the program named it.
  if (!W.className[0]) {
    // The length plus one copies the terminator, and a name taken from the title fits because the
    // title buffer is also 256 bytes.
    const char* name = W.title[0] ? W.title : "Q123987V";
    std::memcpy(W.className, name, std::strlen(name) + 1);   // both fit: 256 bytes each
  }

  // Memory report, desktop mode and the choice of clock.
  ReportMemory();
  // The window is still zero here, so GetDesktopMode asks the platform. Later calls answer with
  // these stored values.
  GetDesktopMode(&W.desktopWidth, &W.desktopHeight, &W.desktopBits);
  // The counter is used whenever it reports a nonzero frequency; MeasureTimerPrecision may then
  // switch it off.
  SetHighResolutionCounter(PlatCounterFrequency() != 0, PlatCounterFrequency());
  W.timerPeriodRaised = 1;
  if (IsHighResolutionCounterUsed()) MeasureTimerPrecision();

  // Seed the random generator; no screen saver while the engine runs.
  g_random.seed(static_cast<uint32_t>(ReadMillisecondClock()));
  PlatSetScreenSaverEnabled(0);

  // A second copy of the same program is refused.
  LogWrite("ソフトの二重起動検査... ");
  // The search is by class name, and the class defaults to the title, so another running copy with
  // the same title is found.
  if (PlatFindWindow(W.className)) {
    LogWrite("二重起動されています、ソフトを終了します\n");
    return -1;
  }
  LogWrite("二重起動はされていませんでした\n");

  // Register the class with the runtime's window procedure.
  W.creating = 1;
  LogWrite("ウインドウクラスを登録します... ");
  // A failed registration does not return here. It sets the quit flags, so window creation below
  // is skipped and the zero window takes the failure path.
  if (PlatRegisterClass(W.className, windowProc)) {
    LogWrite("登録に成功しました\n");
  } else {
    MarkQuitReceived();
  }

  // Create the window in the style of the mode.
  if (!W.title[0]) std::memcpy(W.title, "QvLib", 6);
  int cw, ch;
  GetRequestedClientSize(&cw, &ch);
  if (W.windowed) {
    LogWrite("ウインドウモード起動用のウインドウを作成します\n");
    W.cursorVisible = 1;
    PlatRect r{0, 0, cw, ch};
    PlatAdjustWindowRect(&r, WindowedStyle(), kWindowedExStyle);
    // The rectangle grows around a client placed at 0,0, so the negated top is the height above
    // the client; for example, a top of -31 gives 31.
    W.captionHeight = -r.top;
    int ww = r.right - r.left, wh = r.bottom - r.top;
    // Centres the window on the desktop. A 1920x1080 desktop and a 656x519 window give x 632 and y
    // 280, with integer division rounding toward zero.
    int x = (W.desktopWidth - ww) / 2, y = (W.desktopHeight - wh) / 2;
    if (!W.quitReceived)
      W.window = PlatCreateWindow(W.className, W.title, WindowedStyle(), kWindowedExStyle, x, y, ww, wh);
  } else {
    LogWrite("フルスクリーンモード用のウインドウを作成します\n");
    W.cursorVisible = 0;
    // The full-screen window sits at the origin, sized exactly to the client with no frame.
    if (!W.quitReceived) W.window = PlatCreateWindow(W.className, W.title, kFullStyle, kFullExStyle, 0, 0, cw, ch);
  }

  // Show it, or give up the start.
  if (!W.window) {
    MarkQuitReceived();
    LogWrite("ウインドウの作成に失敗しました\n");
    W.creating = 0;
    return -1;
  }
  LogWrite("ウインドウの作成に成功しました\n");
  LogWrite("ウインドウを表示します\n");
  PlatShowWindow(W.window, PLAT_SW_SHOW);
  NoteStartPhase("window-shown");

  // Cursor and IME settings of the mode.
  W.closeRequested = 0;
  W.destroyed = 0;
  W.active = 1;
  if (!W.windowed) {
    LogWrite("カーソルを不可視にしました\n");
    PlatShowCursor(0);
  }
  LogWrite("ＩＭＥを無効にしました\n");
  PlatEnableTextInput(0);   // the IME-use setting turns it back on after start

  // Record where the client sits and bring the window to the front.
  if (W.windowed) RecordClientRect();
  ApplyCursorVisibility();
  W.ending = 0;
  PlatBringToForeground(W.window);
  // In windowed mode this also performs the first ApplyWindowStyle, which recentres the window and
  // sets styleAppliedOnce.
  FitWindowToScreen();
  W.creating = 0;

  // The loading pool lives as long as the window.
  if (StartAsyncLoadPool(ProcessorCount) != 0) {
    LogWrite("非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    MarkQuitReceived();
    return -1;
  }
  return 0;
}

int DestroyMainWindow() {
  MainWindowRecord& W = MainWindow;
  // With no window nothing is restored, not even the screen saver, text input or cursor.
  if (!W.window) return 0;
  PlatSetScreenSaverEnabled(1);
  PlatEnableTextInput(1);
  PlatShowCursor(1);
  // The close is posted only once, even on repeated calls. Messages are then pumped until the
  // window is marked destroyed or ProcessMessages returns nonzero.
  if (!W.closeRequested) {
    W.closeRequested = 1;
    PlatPostMessage(W.window, PLAT_WM_CLOSE, 0, 0);
  }
  while (!W.destroyed && ProcessMessages() == 0) {
  }
  PlatUnregisterClass(W.className);
  return 0;
}

int FitWindowToScreen() {
  MainWindowRecord& W = MainWindow;
  if (!W.window) return 0;
  // The same size rule as GetRequestedClientSize, except that emulation applies only in full
  // screen.
  int cw = W.requestedWidth ? W.requestedWidth : 640;
  int ch = W.requestedHeight ? W.requestedHeight : 480;
  if (!W.windowed && W.emulate320x240) {
    cw = 640;
    ch = 480;
  }
  PlatRect wr{}, cr{};
  PlatGetWindowRect(W.window, &wr);
  PlatGetClientRect(W.window, &cr);
  // The frame is the window size minus the client size. A 656x519 window around a 640x480 client
  // gives 16 by 39, so the new window is cw+16 by ch+39, with its position kept.
  int frameW = (wr.right - wr.left) - (cr.right - cr.left);
  int frameH = (wr.bottom - wr.top) - (cr.bottom - cr.top);
  PlatSetWindowPos(W.window, 0, wr.left, wr.top, cw + frameW, ch + frameH, 1, 1);
  // Derived from the stored clientRect origin, not read back from the platform.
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
    cw = W.requestedWidth ? W.requestedWidth : 640;
    ch = W.requestedHeight ? W.requestedHeight : 480;
    PlatRect r{0, 0, cw, ch};
    PlatAdjustWindowRect(&r, WindowedStyle(), kWindowedExStyle);
    int ww = r.right - r.left, wh = r.bottom - r.top;
    int x = (W.desktopWidth - ww) / 2, y = (W.desktopHeight - wh) / 2;
    PlatSetWindowPos(W.window, -1, x, y, ww, wh, 1, 1);
    PlatSetWindowPos(W.window, 0, x, y, ww, wh, 1, 1);
    RecordClientRect();
    // When centring puts the client above or left of the screen, as with a window larger than the
    // desktop, the window moves by the overshoot. A client left of -8 shifts x by 8, and the
    // rectangle is recorded again.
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
    // Full screen takes GetRequestedClientSize, so emulation yields 640x480. The client rectangle
    // is set to the origin directly.
    GetRequestedClientSize(&cw, &ch);
    PlatSetWindowStyle(W.window, kFullStyle, kFullExStyle);
    W.clientRect = {0, 0, cw, ch};
    PlatShowWindow(W.window, PLAT_SW_SHOW);
    PlatSetWindowPos(W.window, 1, 0, 0, cw, ch, 1, 1);
    W.cursorVisible = 0;
    ApplyCursorVisibility();
    LogWrite("完了\n");
  }
  PlatPostMessage(W.window, PLAT_WM_SETCURSOR, static_cast<uintptr_t>(W.window), 0);
  return 0;
}

int ApplyCursorVisibility() {
  MainWindowRecord& W = MainWindow;
  // Any value other than 1 counts as hidden, and nothing is done when that state is already
  // applied.
  int visible = W.cursorVisible == 1;
  if (W.cursorApplied == visible) return 0;
  if (visible) {
    // The call repeats until its return value crosses zero. This balances any number of earlier
    // show or hide calls, such as those in CreateMainWindow and DestroyMainWindow.
    while (PlatShowCursor(1) < 0) {
    }
  } else {
    while (PlatShowCursor(0) >= 0) {
    }
  }
  if (W.window) PlatPostMessage(W.window, PLAT_WM_SETCURSOR, static_cast<uintptr_t>(W.window), 0);
  W.cursorApplied = visible;
  return 0;
}

int BringWindowToForeground(PlatWindow window, int topMost) {
  // The topmost placement is made only after the window has been brought to the front; a failure
  // returns -1 without it.
  if (!PlatBringToForeground(window)) return -1;
  if (topMost) PlatSetWindowPos(window, 1, 0, 0, 0, 0, 0, 0);
  return 0;
}

int GetDesktopMode(int* width, int* height, int* bits) {
  // Answers with the mode captured at CreateMainWindow while the engine runs with a window. Null
  // out-pointers are skipped.
  if (EngineStarted && MainWindow.window) {
    if (width) *width = MainWindow.desktopWidth;
    if (height) *height = MainWindow.desktopHeight;
    if (bits) *bits = MainWindow.desktopBits;
    return 0;
  }
  return PlatGetDesktopMode(width, height, bits) ? 0 : -1;
}

int IsDisplayModeAvailable(int width, int height, int bits) {
  // Modes are enumerated from index 0 until the platform reports no more. Depths under 16 never
  // match, and bits of 0 or less accept any depth, so 800,600,0 matches 800x600x32.
  for (int i = 0;; i++) {
    int w, h, b;
    if (!PlatEnumDisplayModes(i, &w, &h, &b, nullptr)) return 0;
    if (b >= 16 && w == width && h == height && (bits <= 0 || b == bits)) return 1;
  }
}

int ChangeDisplayMode(int width, int height, int bits, int refreshRate) {
  LogFormat("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<unsigned>(width),
            static_cast<unsigned>(height), static_cast<unsigned>(bits));
  // The depth is checked after the opening line is logged, so a rejected 24 returns -1 with no
  // failure line.
  if (bits != 16 && bits != 32) return -1;
  LogWrite("画面解像度を変更します... ");
  // A nonzero refresh rate that fails is retried once with 0.
  if (PlatChangeDisplayMode(width, height, bits, refreshRate) == 0 ||
      (refreshRate != 0 && PlatChangeDisplayMode(width, height, bits, 0) == 0)) {
    LogWrite("成功しました\n");
    return 0;
  }
  // The emulation flag is set before 640x480 is tried and stays set if that fails.
  // ApplyWindowStyle then sizes the window through GetRequestedClientSize.
  if (width == 320 && height == 240) {
    MainWindow.emulate320x240 = 1;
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

extern "C" int SetWindowTitleText(const char* title) {
  MainWindowRecord& W = MainWindow;
  if (!title) title = "";
  size_t n = std::strlen(title);
  // Capping at 255 bytes leaves room for the terminator in the 256-byte title.
  if (n > 255) n = 255;
  // A cut never leaves half of a double-byte character behind.
  size_t i = 0;
  while (i < n) i += PlatIsCp932LeadByte(static_cast<unsigned char>(title[i])) ? 2 : 1;
  // If the last step crossed n, a lead byte sits at n-1 and is dropped. For example, with n 255
  // and a lead byte at 254, i is 256 and 254 bytes are kept.
  if (i > n) n = i - 2;
  std::memcpy(W.title, title, n);
  W.title[n] = 0;
  // The title is stored even without a window, and creation uses it.
  if (W.window && !W.destroyed) PlatSetWindowText(W.window, W.title);
  return 0;
}

// ---- read access -----------------------------------------------------------
PlatWindow GetMainWindowHandle() { return MainWindow.destroyed ? 0 : MainWindow.window; }
int IsWindowedMode() { return MainWindow.windowed; }
int IsApplicationActive() { return MainWindow.active; }
int IsWindowMinimized() { return MainWindow.minimized; }
int IsApplicationPaused() { return !MainWindow.active || MainWindow.minimized; }
int IsInsidePaint() { return MainWindow.insidePaint; }

int GetMainClientSize(int* width, int* height) {
  PlatRect r{};
  // Falls back to the requested size but still returns -1, so the caller can tell.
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
  // The rectangle is copied even without a window; the return value tells the caller whether it is
  // current.
  return MainWindow.window ? 0 : -1;
}

int GetCursorClientPos(int* x, int* y) {
  int sx = 0, sy = 0;
  // Measured from the stored client origin, so the result can be negative outside the client. A
  // cursor at 700,300 with the client at 632,311 gives 68,-11.
  if (!x || !y || !PlatGetCursorPos(&sx, &sy)) return -1;
  *x = sx - MainWindow.clientRect.left;
  *y = sy - MainWindow.clientRect.top;
  return 0;
}

int SetMainWindowTimer(int id, int ms) {
  // Like the two functions below, this refuses once the window is destroyed, because
  // GetMainWindowHandle then answers zero.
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

// Each call advances the one shared generator, and no lock is taken here.
uint32_t EngineRandom() { return g_random(); }
