// The screen: its mode, the draw target, clearing, presentation with the
// vertical-sync wait, and the start and end of the graphics side.
#include <atomic>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/core/pump.h"
#include "engine/core/starttrace.h"
#include "engine/core/window.h"
#include "engine/graphics/graphhandle.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwfilter.h"
#include "engine/graphics/hwscreen.h"
#include "engine/image/baseimage.h"
#include "engine/soft/memimg.h"
#include "platform/clock.h"
#include "platform/gpu.h"
#include "platform/present.h"
#include "platform/thread.h"

ScreenSettingsRecord ScreenSettings;
RendererStateRecord RendererState = {0, 0, 0, 0, 0, -1, 0, 0};
DrawTargetStateRecord DrawTargetState = {GRAPH_TARGET_FRONT, 0, 0};

// The software renderer's screen images, the current software target and
// the installed restore routine.
struct SoftScreenRecord {
  MEMIMG ScreenMemImage;
  MEMIMG WorkImage;          // text drawing, opaque
  MEMIMG WorkAlphaImage;     // text drawing, with alpha
  MEMIMG* Target;
  int (*RestoreCallback)();
  int FrontTimerRunning;
};
SoftScreenRecord SoftScreen;

namespace {

bool ImageReady(const MEMIMG* img) { return img && IsMemImgValid(img); }

int ScreenFormatIndex() { return ScreenSettings.ColorBits == 16 ? 0 : 1; }

void ReleaseScreenImages() {
  ReleaseMemImg(&SoftScreen.ScreenMemImage);
  ReleaseMemImg(&SoftScreen.WorkImage);
  ReleaseMemImg(&SoftScreen.WorkAlphaImage);
  std::memset(&SoftScreen.ScreenMemImage, 0, sizeof(MEMIMG));
  std::memset(&SoftScreen.WorkImage, 0, sizeof(MEMIMG));
  std::memset(&SoftScreen.WorkAlphaImage, 0, sizeof(MEMIMG));
  SoftScreen.Target = nullptr;
}

uint32_t BackgroundPixel(const MEMIMG* img) {
  return ColorToPixel(img->base->format, RendererState.BackgroundRed,
                      RendererState.BackgroundGreen, RendererState.BackgroundBlue, 0);
}

int CreateWorkImages() {
  int fmt = ScreenFormatIndex();
  int w = ScreenSettings.Width, h = ScreenSettings.Height;
  if (CreateMemImg(&SoftScreen.WorkImage, w, h, -1, 0, fmt, 0, 0, 0, nullptr) != 0) return -1;
  if (CreateMemImg(&SoftScreen.WorkAlphaImage, w, h, -1, 0, fmt, 0, 1, 0, nullptr) != 0)
    return -1;
  // Defined contents, so nothing shows stale memory.
  FillMemImg(&SoftScreen.WorkImage, nullptr, 0);
  FillMemImg(&SoftScreen.WorkAlphaImage, nullptr, 0);
  return 0;
}

int CreateScreenImages() {
  int fmt = ScreenFormatIndex();
  int w = ScreenSettings.Width, h = ScreenSettings.Height;
  std::memset(&SoftScreen.ScreenMemImage, 0, sizeof(MEMIMG));
  std::memset(&SoftScreen.WorkImage, 0, sizeof(MEMIMG));
  std::memset(&SoftScreen.WorkAlphaImage, 0, sizeof(MEMIMG));
  if (CreateMemImg(&SoftScreen.ScreenMemImage, w, h, -1, 0, fmt, 0, 0, 0, nullptr) != 0)
    return -1;
  FillMemImg(&SoftScreen.ScreenMemImage, nullptr, BackgroundPixel(&SoftScreen.ScreenMemImage));
  if (CreateWorkImages() != 0) return -1;
  SoftScreen.Target = &SoftScreen.ScreenMemImage;
  return 0;
}

void StartFrontScreenTimer() {
  if (SetMainWindowTimer(FRONT_SCREEN_TIMER_ID, FRONT_SCREEN_TIMER_MS) == 0)
    SoftScreen.FrontTimerRunning = 1;
}

void StopFrontScreenTimer() {
  if (SoftScreen.FrontTimerRunning) KillMainWindowTimer(FRONT_SCREEN_TIMER_ID);
  SoftScreen.FrontTimerRunning = 0;
}

// The area of the screen the window shows and where it goes on the client.
int PresentSoftScreen() {
  MEMIMG* screen = &SoftScreen.ScreenMemImage;
  if (!ImageReady(screen)) return -1;
  PlatWindow window = GetMainWindowHandle();
  if (!window) return -1;
  int bits = ScreenSettings.ColorBits == 16 ? 16 : 32;
  PresentBitmap bm;
  bm.pixels = screen->pixels;
  bm.pitch = screen->base->pitch;
  // A device-independent bitmap's rows are whole multiples of 4 bytes;
  // the image pitch always covers the rounded width.
  bm.width = bits == 16 ? (screen->width + 7) / 8 * 8 : (screen->width + 3) / 4 * 4;
  if (bm.width * (bits / 8) > bm.pitch) bm.width = screen->width;
  bm.height = screen->height;
  bm.bitCount = bits;
  if (bits == 16) {
    bm.redMask = 0xF800;
    bm.greenMask = 0x07E0;
    bm.blueMask = 0x001F;
  } else {
    bm.redMask = 0xFF0000;
    bm.greenMask = 0x00FF00;
    bm.blueMask = 0x0000FF;
  }
  int cw = 0, ch = 0;
  GetMainClientSize(&cw, &ch);
  if (MainWindow.emulate320x240) {
    PresentRect src{0, 0, 320, 240};
    PresentRect dst{0, 0, 640, 480};
    return PlatStretchBitsToDevice(window, &bm, &src, &dst, cw, ch);
  }
  if (cw == screen->width && ch == screen->height) return PlatSetBitsToDevice(window, &bm, 0, 0, cw, ch);
  PresentRect src{0, 0, screen->width, screen->height};
  PresentRect dst{0, 0, cw, ch};
  return PlatStretchBitsToDevice(window, &bm, &src, &dst, cw, ch);
}

int CheckSelectableTarget(int target) {
  if (target == GRAPH_TARGET_BACK || target == GRAPH_TARGET_FRONT) return 0;
  if (target < 0) return -1;   // -1, -3, -5 and the rest name no screen here
  if (!IsGraphDrawable(target)) return -1;
  if (RendererState.UseHardware) return 0;   // textures of any kind take drawing
  MEMIMG* img = GetGraphMemImg(target);
  if (!img || img->base->alphaFlag) return -1;   // an alpha image cannot take drawing
  return 0;
}

}  // namespace

MEMIMG* GetSoftDrawTarget() {
  if (!ScreenSettings.Ready) return nullptr;
  return ImageReady(SoftScreen.Target) ? SoftScreen.Target : nullptr;
}

MEMIMG* GetScreenMemImage() {
  return ImageReady(&SoftScreen.ScreenMemImage) ? &SoftScreen.ScreenMemImage : nullptr;
}

MEMIMG* GetTextWorkImage(int withAlpha) {
  MEMIMG* img = withAlpha ? &SoftScreen.WorkAlphaImage : &SoftScreen.WorkImage;
  return ImageReady(img) ? img : nullptr;
}

int GetTargetSize(int target, int* width, int* height) {
  int w, h;
  if (target == GRAPH_TARGET_BACK || target == GRAPH_TARGET_FRONT) {
    w = ScreenSettings.Width;
    h = ScreenSettings.Height;
  } else if (target >= 0) {
    if (GetImageSize(target, &w, &h) != 0) return -1;
  } else {
    return -1;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

namespace {
void CollectRefreshInterval(bool wait);
}  // namespace

// ---- life cycle ---------------------------------------------------------------

int InitGraphics() {
  if (ScreenSettings.Ready) return 0;
  if (ScreenSettings.Width == 0 || ScreenSettings.Height == 0) {
    ScreenSettings.Width = 640;
    ScreenSettings.Height = 480;
  }
  if (ScreenSettings.ColorBits == 0) {
    ScreenSettings.ColorBits = 16;
    SetMemImgDefaultFormat(0);
  }
  if (ScreenSettings.Width == 320 && ScreenSettings.Height == 240 && !IsWindowedMode()) {
    MainWindow.emulate320x240 = 1;
    ScreenSettings.Width = 640;
    ScreenSettings.Height = 480;
  }
  bool emulating = MainWindow.emulate320x240 && ScreenSettings.Width == 640 &&
                   ScreenSettings.Height == 480;
  SetRequestedClientSize(emulating ? 320 : ScreenSettings.Width,
                         emulating ? 240 : ScreenSettings.Height);
  if (OpenGraphicsDevice() != 0) {
    TermGraphics();
    return -1;
  }
  RegisterGraphHandleType();
  RegisterHandleType(HTYPE_SHADER, sizeof(HandleHeader), 4096, nullptr, nullptr, "シェーダー");
  RegisterHandleType(HTYPE_VERTEX_BUFFER, sizeof(HandleHeader), 16384, nullptr, nullptr,
                     "頂点バッファ");
  RegisterHandleType(HTYPE_INDEX_BUFFER, sizeof(HandleHeader), 16384, nullptr, nullptr,
                     "インデックスバッファ");
  ScreenSettings.Ready = 1;
  // Defaults: the front screen is the target until the program picks one
  // (the timer starts when it is selected).
  DrawTargetState.Current = GRAPH_TARGET_FRONT;
  DrawTargetState.TargetWidth = ScreenSettings.Width;
  DrawTargetState.TargetHeight = ScreenSettings.Height;
  if (RendererState.UseHardware) {
    // The device's back buffer is the screen; text still composes strings
    // in the memory work images.
    if (CreateWorkImages() != 0 || HwInitScreen() != 0)
      AbortEngine("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
  } else if (CreateScreenImages() != 0) {
    AbortEngine("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
  }
  ResetDrawSettings();
  InitMemImgTables();
  RunFilterSelfTest();
  return 0;
}

namespace {

int EndGraphics(bool keepImages) {
  CollectRefreshInterval(true);   // the blank object closes below
  if (!ScreenSettings.Ready) {
    CloseGraphicsDevice();
    return 0;
  }
  if (keepImages) {
    // The images stay as handles without storage; the target they may be
    // falls back to the front screen as if they had gone.
    if (DrawTargetState.Current >= 0) ApplyDrawTarget(GRAPH_TARGET_FRONT);
    ReleaseAllGraphStorage();
  } else {
    DeleteAllHandles(HTYPE_GRAPHIC, nullptr);
  }
  DeleteAllHandles(HTYPE_SHADER, nullptr);
  DeleteAllHandles(HTYPE_VERTEX_BUFFER, nullptr);
  DeleteAllHandles(HTYPE_INDEX_BUFFER, nullptr);
  // After the deletions: deleting the target image selects the front screen.
  StopFrontScreenTimer();
  ReleaseScreenImages();
  if (RendererState.UseHardware) HwTermScreen();
  CloseGraphicsDevice();
  if (!keepImages) UnregisterHandleType(HTYPE_GRAPHIC);
  UnregisterHandleType(HTYPE_SHADER);
  UnregisterHandleType(HTYPE_VERTEX_BUFFER);
  UnregisterHandleType(HTYPE_INDEX_BUFFER);
  ScreenSettings.Ready = 0;
  return 0;
}

}  // namespace

int TermGraphics() {
  int rc = EndGraphics(false);
  // Kept images whose restart never came go now.
  UnregisterHandleType(HTYPE_GRAPHIC);
  return rc;
}

int TermGraphicsKeepingImages() { return EndGraphics(true); }

int IsGraphicsStarted() { return ScreenSettings.Ready; }

int UseSoftwareScreen() {
  ReleaseScreenImages();
  return CreateScreenImages();
}

// ---- draw target -----------------------------------------------------------------

extern "C" int SelectDrawScreen(int target) {
  if (!ScreenSettings.Ready) return LogWrite("SelectDrawScreen: グラフィックが初期化されていません\n");
  if (CheckSelectableTarget(target) != 0) return LogFormat("描画先 %d は選べません", target);
  WaitWhileInactive();
  return ApplyDrawTarget(target);
}

int ApplyDrawTarget(int target) {
  if (!ScreenSettings.Ready) return -1;
  if (CheckSelectableTarget(target) != 0) return -1;
  if (RendererState.UseHardware && HwApplyDrawTarget(target) != 0) return -1;
  int prevW = DrawTargetState.TargetWidth, prevH = DrawTargetState.TargetHeight;
  int w = 0, h = 0;
  if (GetTargetSize(target, &w, &h) != 0) return -1;
  DrawTargetState.Current = target;
  DrawTargetState.TargetWidth = w;
  DrawTargetState.TargetHeight = h;
  if (!RendererState.UseHardware)
    SoftScreen.Target = target >= 0 ? GetGraphMemImg(target) : &SoftScreen.ScreenMemImage;
  if (target == GRAPH_TARGET_FRONT) StartFrontScreenTimer();
  if (w != prevW || h != prevH)
    SetDrawArea(0, 0, w, h);
  else if (RendererState.UseHardware)
    HwSetViewportToDrawArea();   // the new render target starts with its own viewport
  return 0;
}

extern "C" int GetDrawScreen(void) { return DrawTargetState.Current; }

extern "C" int ClearScreen(const QvRect* area) {
  if (!ScreenSettings.Ready) return 0;   // nothing to clear before the start
  if (RendererState.UseHardware) {
    if (area && (area->x1 < 0 || area->y1 < 0)) area = nullptr;
    int rect[4] = {area ? area->x1 : 0, area ? area->y1 : 0, area ? area->x2 : 0,
                   area ? area->y2 : 0};
    return HwClearScreen(area ? rect : nullptr);
  }
  MEMIMG* target = GetSoftDrawTarget();
  if (!target) return -1;
  if (area && (area->x1 < 0 || area->y1 < 0)) area = nullptr;
  if (area) {
    int rect[4] = {area->x1, area->y1, area->x2, area->y2};
    FillMemImg(target, rect, BackgroundPixel(target));
  } else {
    FillMemImg(target, nullptr, BackgroundPixel(target));
  }
  return 0;
}

// ---- presentation -------------------------------------------------------------------

int PresentBackScreen() {
  if (!ScreenSettings.Ready) return -1;
  if (RendererState.UseHardware) return HwPresent();
  return PresentSoftScreen();
}

extern "C" int FlipScreen(void) {
  NoteStartPhase("first-flip");
  DrawState.FlipInProgress = 1;
  if (!ScreenSettings.Ready || IsShutdownRequested()) {
    DrawState.FlipInProgress = 0;
    if (!ScreenSettings.Ready) return LogNotStarted("FlipScreen");
    return LogFormat("FlipScreen: ウインドウが閉じられようとしています");
  }
  if (RendererState.UseHardware) {
    HwPresent();   // the swap chain waits for the blank itself
  } else if (ImageReady(&SoftScreen.ScreenMemImage)) {
    if (!DrawState.NoWaitVSync) WaitVerticalSync();
    PresentSoftScreen();   // a failed presentation only loses this frame
  }
  DrawState.FlipInProgress = 0;
  return 0;
}

// The software screen keeps its contents across presentations anyway; a
// full-screen swap chain does not, so drawing moves to a render target of its own.
extern "C" int FlipScreenKeepBack(void) {
  if (RendererState.UseHardware && ScreenSettings.Ready) HwKeepBackBuffer();
  return FlipScreen();
}

void FrontScreenTimer() {
  KillMainWindowTimer(FRONT_SCREEN_TIMER_ID);
  SoftScreen.FrontTimerRunning = 0;
  if (!ScreenSettings.Ready || DrawTargetState.Current != GRAPH_TARGET_FRONT) return;
  if (IsApplicationActive()) FlipScreenKeepBack();
  if (ScreenSettings.Ready && DrawTargetState.Current == GRAPH_TARGET_FRONT)
    StartFrontScreenTimer();
}

// ---- vertical sync -----------------------------------------------------------------

namespace {

// Ten blank-to-blank times in a row that agree within a millisecond: their
// mean, or -1 when 60 blanks pass without such a run.
int64_t MeasureBlankInterval() {
  PlatWaitVBlank();
  int64_t prev = ReadMicrosecondClock();
  int64_t prevD = 0, sum = 0;
  int count = 0;
  for (int i = 0; i < 60; ++i) {
    PlatWaitVBlank();
    int64_t now = ReadMicrosecondClock();
    int64_t d = now - prev;
    prev = now;
    int64_t diff = d - prevD;
    if (diff < 0) diff = -diff;
    if (diff < 1000) {
      ++count;
      sum += d;
    } else {
      count = 0;
      sum = 0;
    }
    prevD = d;
    if (count == 10) return sum / 10;
    SleepMs(5);
  }
  return -1;
}

// Where every thread's clock is real, the measurement (eleven blanks or
// more, some 200 ms) runs beside the rest of the start and the first frames;
// until it is in, the blank wait paces with its default threshold.
struct RefreshRun {
  PlatThread* thread = nullptr;
  std::atomic<int64_t> interval{-1};
};
RefreshRun g_refresh;

void MeasureOnThread(void*) { g_refresh.interval.store(MeasureBlankInterval()); }

// Takes the background result once it is in; with wait, waits for it.
void CollectRefreshInterval(bool wait) {
  if (!g_refresh.thread) return;
  if (!wait && !PlatThreadIsFinished(g_refresh.thread)) return;
  PlatThreadRelease(g_refresh.thread);
  g_refresh.thread = nullptr;
  RendererState.RefreshInterval = g_refresh.interval.load();
}

}  // namespace

int MeasureRefreshInterval() {
  CollectRefreshInterval(true);
  RendererState.RefreshInterval = -1;
  // A blank of an earlier start in this process says nothing about this
  // one (a clock that was set back would make the first wait seconds long).
  RendererState.LastVSyncTime = 0;
  if (!RendererState.VBlankOpen) return -1;
  if (PlatClockIsRealTimeEverywhere()) {
    g_refresh.interval.store(-1);
    g_refresh.thread = PlatThreadCreate(MeasureOnThread, nullptr, nullptr, "qv-refresh");
    if (g_refresh.thread) return 0;
  }
  RendererState.RefreshInterval = MeasureBlankInterval();
  WaitVerticalSync();
  return 0;
}

// Sleeps in 1 ms steps until shortly before the expected blank and only
// then blocks on it, so the processor idles through most of the frame.
int WaitVerticalSync() {
  if (!RendererState.VBlankOpen) return -1;
  CollectRefreshInterval(false);
  // Before the first picture nothing on screen can tear: it goes out at
  // once (in virtual time the clock keeps its usual steps).
  if (RendererState.LastVSyncTime == 0 && PlatClockIsRealTimeEverywhere()) {
    RendererState.LastVSyncTime = ReadMicrosecondClock();
    return 0;
  }
  int64_t threshold =
      RendererState.RefreshInterval >= 0 ? RendererState.RefreshInterval - 3000 : 4000;
  int64_t now = ReadMicrosecondClock();
  if (now - RendererState.LastVSyncTime < threshold) {
    SleepMs(0);
    while (ReadMicrosecondClock() - RendererState.LastVSyncTime < threshold) SleepMs(1);
    PlatWaitVBlank();
    RendererState.LastVSyncTime = ReadMicrosecondClock();
  } else {
    PlatWaitVBlank();
    RendererState.LastVSyncTime = ReadMicrosecondClock();
    SleepMs(0);
  }
  return 0;
}

extern "C" int SetWaitVSync(int flag) {
  DrawState.NoWaitVSync = flag ? 0 : 1;
  return 0;
}

extern "C" int GetWaitVSync(void) { return DrawState.NoWaitVSync ? 0 : 1; }

// ---- settings and modes -------------------------------------------------------------

extern "C" int SetEmulate320x240(int flag) {
  MainWindow.emulate320x240 = flag ? 1 : 0;
  return 0;
}

extern "C" int SetUseHardwareRenderer(int flag) {
  if (EngineStarted || EngineStarting) return LogWrite("SetUseHardwareRenderer は StartEngine の前に呼んでください\n");
  RendererState.ForceSoftware = flag ? 0 : 1;
  PlatGpuSetProgramWish(flag);   // the window is made ready for OpenGL only when it may be used
  return 0;
}

extern "C" int SetRestoreGraphCallback(int (*callback)(void)) {
  SoftScreen.RestoreCallback = callback ? callback : RestoreAllGraphics;
  return 0;
}

int RestoreGraphicsContents() {
  int (*callback)() = SoftScreen.RestoreCallback ? SoftScreen.RestoreCallback : RestoreAllGraphics;
  return callback();
}

extern "C" int GetScreenState(int* width, int* height, int* colorBits) {
  int w = ScreenSettings.Width ? ScreenSettings.Width : 640;
  int h = ScreenSettings.Height ? ScreenSettings.Height : 480;
  if (MainWindow.emulate320x240) {
    w = 320;
    h = 240;
  }
  if (width) *width = w;
  if (height) *height = h;
  if (colorBits) *colorBits = ScreenSettings.ColorBits ? ScreenSettings.ColorBits : 16;
  return 0;
}

void StoreScreenMode(int width, int height, int colorBits, int refreshRate) {
  ScreenSettings.Width = width;
  ScreenSettings.Height = height;
  SetRequestedClientSize(width, height);
  ScreenSettings.ColorBits = colorBits;
  ScreenSettings.RefreshRate = refreshRate;
  SetMemImgDefaultFormat(colorBits == 32 ? 1 : 0);
}

// ---- reading the target back ----------------------------------------------------------

int LockDrawScreen(const int rect[4], BASEIMAGE* image, int target, int readOnly, int cell) {
  if (!ScreenSettings.Ready || !rect || !image) return -1;
  if (target == -1) target = DrawTargetState.Current;
  if (RendererState.UseHardware) {
    if (target >= 0 && !IsGraphDrawable(target)) return -1;
    if (target < 0 && target != GRAPH_TARGET_BACK && target != GRAPH_TARGET_FRONT) return -1;
    return HwLockDrawScreen(rect, image, target, readOnly, cell);
  }
  MEMIMG* img;
  if (target == GRAPH_TARGET_BACK || target == GRAPH_TARGET_FRONT) {
    img = GetScreenMemImage();
  } else if (target >= 0 && IsGraphDrawable(target)) {
    img = GetGraphMemImg(target);
  } else {
    return -1;
  }
  if (!img) return -1;
  if (rect[0] < 0 || rect[0] >= rect[2] || rect[2] > img->width || rect[1] < 0 ||
      rect[1] >= rect[3] || rect[3] > img->height)
    return -1;
  std::memset(image, 0, sizeof(BASEIMAGE));
  image->format = *img->base->format;
  image->width = rect[2] - rect[0];
  image->height = rect[3] - rect[1];
  image->pitch = img->base->pitch;
  image->pixels = img->pixels + static_cast<ptrdiff_t>(rect[1]) * img->base->pitch +
                  rect[0] * img->base->format->pixelBytes;
  return 0;
}

int UnlockDrawScreen() { return RendererState.UseHardware ? HwUnlockDrawScreen() : 0; }
