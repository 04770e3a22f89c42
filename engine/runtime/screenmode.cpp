// Mode changes: the screen mode and the switch between windowed and full
// screen. Both restart graphics with the fonts that draw into it and make
// the window follow the new size.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/starttrace.h"
#include "engine/core/window.h"
#include "engine/font/font.h"
#include "engine/graphics/graphics.h"
#include "engine/runtime/runtime.h"
#include "qvlib.h"

int StartGraphicsAndFonts() {
  // A second call while graphics runs does nothing and returns 0, so the fonts are never started
  // twice.
  if (IsGraphicsStarted()) return 0;
  // Fonts start only after graphics has started; a failed start returns -1 with the fonts
  // untouched.
  if (InitGraphics() != 0) return -1;
  NoteStartPhase("screen");
  StartFonts();
  return 0;
}

void EndGraphicsAndFonts() {
  // Fonts are ended only while graphics is up, but TermGraphics runs either way.
  if (IsGraphicsStarted()) EndFonts();
  TermGraphics();
}

// Without a display mode of the size, only a 320 x 240 screen can still go
// full screen (as 640 x 480), and only when the hardware renderer may
// stretch it.
bool FullScreenRefused(int width, int height) {
  // A missing 320 x 240 mode is refused only when the renderer is forced to software; any other
  // size without a mode is always refused.
  bool small = width == 320 && height == 240;
  return !IsDisplayModeAvailable(width, height, 0) && (!small || RendererState.ForceSoftware);
}

namespace {
int RestartWith(int width, int height, int colorBits, int refreshRate) {
  // Callers try further modes in turn while this returns non-zero.
  StoreScreenMode(width, height, colorBits, refreshRate);
  return StartGraphicsAndFonts();
}
}  // namespace

int ChangeScreenMode(int width, int height, int colorBits, int force, int refreshRate) {
  int windowed = IsWindowedMode();
  // Full screen 320 x 240 is run as a 640 x 480 mode with the emulation flag set.
  if (!windowed && width == 320 && height == 240) {
    MainWindow.emulate320x240 = 1;
    width = 640;
    height = 480;
  } else if (windowed && force == 1 && MainWindow.emulate320x240 && ScreenSettings.Width == 640 &&
             ScreenSettings.Height == 480) {
    // Back in a window the emulated screen becomes a real 320 x 240 one.
    MainWindow.emulate320x240 = 0;
    width = 320;
    height = 240;
  } else if (width != -1 || height != -1) {
    MainWindow.emulate320x240 = 0;
  }
  if (width == -1) width = ScreenSettings.Width;
  if (height == -1) height = ScreenSettings.Height;
  if (colorBits == -1) colorBits = ScreenSettings.ColorBits;
  if (refreshRate == -1) refreshRate = ScreenSettings.RefreshRate;
  // An unforced request that equals the current mode returns 0 without a restart. ChangeWindowMode
  // passes force 1 to get a restart at the current mode.
  if (!force && width == ScreenSettings.Width && height == ScreenSettings.Height &&
      colorBits == ScreenSettings.ColorBits && refreshRate == ScreenSettings.RefreshRate)
    return 0;
  LogWrite("画面モード変更処理を開始します\n");
  // Before the engine has started, nothing is restarted or stored here.
  if (!EngineStarted && !EngineStarting) return 0;
  // A full-screen mode the display lacks returns 0 silently; SetScreenMode finds the failure by
  // comparing the settings afterwards.
  if (!windowed && !IsDisplayModeAvailable(width, height, colorBits)) return 0;

  int oldW = ScreenSettings.Width, oldH = ScreenSettings.Height;
  int oldBits = ScreenSettings.ColorBits, oldRate = ScreenSettings.RefreshRate;
  // By default every image and font goes with the old screen; the setting
  // keeps them as handles, stored anew once the new screen is up.
  const bool keep = KeepsImagesOnModeChange() != 0;
  if (keep)
    TermGraphicsKeepingImages();
  else
    EndGraphicsAndFonts();
  // The fallback chain runs in order: an emulated 640 x 480 for a 320 x 240 request, then the old
  // mode, then 640 x 480 at 16 bits with rate 0, and finally an abort.
  if (RestartWith(width, height, colorBits, refreshRate) != 0) {
    int ok = -1;
    if (width == 320 && height == 240) {
      MainWindow.emulate320x240 = 1;
      ok = RestartWith(640, 480, colorBits, refreshRate);
    }
    if (ok != 0) ok = RestartWith(oldW, oldH, oldBits, oldRate);
    if (ok != 0) ok = RestartWith(640, 480, 16, 0);
    if (ok != 0) AbortEngine("予期せぬ画面モード変更不能現象が起きました2\n");
  }
  if (windowed) FitWindowToScreen();
  if (keep) RebuildAllGraphStorage();
  RecreateAllFonts();
  LogWrite("画面モード変更処理は正常に終了しました\n");
  // One pump runs after the restart, then the draw target recorded before the change is selected
  // again.
  RunMessageProcessingBody();
  SelectDrawScreen(DrawTargetState.Current);
  return 0;
}

extern "C" int SetScreenMode(int width, int height, int colorBits, int refreshRate) {
  // Only positive sizes and 8, 16 or 32 colour bits are accepted; the return value is whatever
  // LogFormat gives.
  if (width <= 0 || height <= 0 || (colorBits != 8 && colorBits != 16 && colorBits != 32))
    return LogFormat("画面モード %d x %d %d ビットは設定できません( 色ビット数は 8, 16, 32 のどれかです )", width,
                     height, colorBits);
  // Before the engine starts, the mode is only stored for the start sequence.
  if (!EngineStarted && !EngineStarting) {
    StoreScreenMode(width, height, colorBits, refreshRate);
    return 0;
  }
  int oldW = ScreenSettings.Width, oldH = ScreenSettings.Height;
  int oldBits = ScreenSettings.ColorBits, oldRate = ScreenSettings.RefreshRate;
  int oldEmu = MainWindow.emulate320x240;
  ChangeScreenMode(width, height, colorBits, 0, refreshRate);
  int w, h;
  GetScreenState(&w, &h, nullptr);
  int windowed = IsWindowedMode();
  // In full screen, matching the size is success; in a window the colour bits and refresh rate
  // must match too.
  if (w == width && h == height &&
      (!windowed || (ScreenSettings.ColorBits == colorBits && ScreenSettings.RefreshRate == refreshRate)))
    return 0;
  // If no setting moved at all, the change failed outright.
  if (ScreenSettings.Width == oldW && ScreenSettings.Height == oldH &&
      ScreenSettings.ColorBits == oldBits && ScreenSettings.RefreshRate == oldRate &&
      MainWindow.emulate320x240 == oldEmu)
    return LogFormat("画面モードを %d x %d %d ビットに変更できませんでした", width, height, colorBits);
  // Ending on the 640 x 480 last-resort mode (16 bits, rate 0 in a window) returns -2 instead of a
  // log result.
  if (ScreenSettings.Width == 640 && ScreenSettings.Height == 480 &&
      (!windowed || (ScreenSettings.ColorBits == 16 && ScreenSettings.RefreshRate == 0)))
    return -2;
  return LogFormat("画面モードを %d x %d %d ビットに変更できませんでした", width, height, colorBits);
}

extern "C" int ChangeWindowMode(int windowed) {
  MainWindowRecord& W = MainWindow;
  LogWrite("ChangeWindowMode実行 \n");
  // The flag is normalised to 0 or 1, so any non-zero argument compares equal to a set W.windowed.
  windowed = windowed ? 1 : 0;
  if (windowed == W.windowed) return 0;
  // Going full screen checks the mode first, using 640 x 480 when no size was set yet.
  if (!windowed && W.window) {
    int w = ScreenSettings.Width ? ScreenSettings.Width : 640;
    int h = ScreenSettings.Height ? ScreenSettings.Height : 480;
    if (FullScreenRefused(w, h))
      return LogFormat("フルスクリーンにできません( %d x %d の画面モードがありません )", w, h);
    if (w == 320 && h == 240) MainWindow.emulate320x240 = 1;
  }
  W.styleAppliedOnce = 1;
  W.windowed = windowed;
  LogWrite(windowed ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
  // Without a window, only the flag changes.
  if (!W.window) return 0;
  // While changingMode is set, MainWindowProc ignores display changes and stops tracking the
  // client rectangle on moves.
  W.changingMode = 1;
  ApplyWindowStyle();
  // All -1 with force 1 restarts at the current mode; force 1 also lets an emulated 640 x 480 go
  // back to a real 320 x 240 in a window.
  int result = ChangeScreenMode(-1, -1, -1, 1, -1);
  W.changingMode = 0;
  return result;
}
