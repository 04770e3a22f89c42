// Colour values and the draw state every drawing call reads. The software
// renderer keeps its own copy of blend mode, brightness and draw area, so
// every setter forwards what it stores.
#include "engine/graphics/drawstate.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/pump.h"
#include "engine/core/window.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/graphics/hwscreen.h"
#include "engine/soft/memimg.h"
#include "platform/gpu.h"

DrawStateRecord DrawState;

namespace {

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Before start an unset depth is the one the start will choose, so a colour
// made early matches the screen it is drawn on: 16 bits, but a window on
// the GPU device draws in the desktop's 32.
bool Screen16() {
  if (ScreenSettings.ColorBits != 0) return ScreenSettings.ColorBits == 16;
  const bool deviceWindow = IsWindowedMode() && !RendererState.ForceSoftware && PlatGpuWanted();
  return !deviceWindow;
}

}  // namespace

extern "C" unsigned int MakeColor(int r, int g, int b) {
  unsigned ur = static_cast<unsigned>(r) & 0xFF, ug = static_cast<unsigned>(g) & 0xFF,
           ub = static_cast<unsigned>(b) & 0xFF;
  if (Screen16()) return (ur >> 3) << 11 | (ug >> 2) << 5 | (ub >> 3);
  return 0xFF000000u | ur << 16 | ug << 8 | ub;
}

extern "C" int SplitColor(unsigned int color, int* r, int* g, int* b) {
  int rr, gg, bb;
  if (Screen16()) {
    rr = static_cast<int>((color & 0xF800) >> 11) * 255 / 31;
    gg = static_cast<int>((color & 0x07E0) >> 5) * 255 / 63;
    bb = static_cast<int>(color & 0x001F) * 255 / 31;
  } else {
    rr = static_cast<int>((color >> 16) & 0xFF);
    gg = static_cast<int>((color >> 8) & 0xFF);
    bb = static_cast<int>(color & 0xFF);
  }
  if (r) *r = rr;
  if (g) *g = gg;
  if (b) *b = bb;
  return 0;
}

extern "C" int SetBlendMode(int mode, int param) {
  // Modes 0..15 are numbered; anything else would reach the device and the
  // software renderer as a mode neither knows.
  if (mode < 0 || mode > 15) return LogFormat("ブレンドモード %d はありません( 0～15 )", mode);
  // Modes 6 and 7 have no blend of their own (the device would keep
  // whatever factors the previous mode left): refused on both renderers,
  // the current mode stays.
  if (mode == 6 || mode == 7) {
    LogFormat("ブレンドモード %d は使用できません", mode);
    return -1;
  }
  if (mode == DrawState.BlendMode && param == DrawState.BlendParam) return 0;
  WaitWhileInactive();
  if (mode != DrawState.BlendMode && RendererState.UseHardware) MarkDeviceStateDirty();
  DrawState.BlendMode = mode;
  DrawState.BlendParam = Clamp255(param);
  SetMemImgBlendMode(mode, DrawState.BlendParam);
  // Vertices already collected keep their colours: only new ones change.
  if (RendererState.UseHardware) UpdateBatchDiffuse();
  return 0;
}

extern "C" int SetDrawBright(int r, int g, int b) {
  uint32_t bright = static_cast<uint32_t>(Clamp255(r)) << 16 |
                    static_cast<uint32_t>(Clamp255(g)) << 8 | static_cast<uint32_t>(Clamp255(b));
  if (bright == DrawState.Bright) return 0;
  // White needs no vertex colour in the texture stage; anything else does.
  if (RendererState.UseHardware && (bright == 0xFFFFFF) != (DrawState.Bright == 0xFFFFFF))
    MarkDeviceStateDirty();
  DrawState.Bright = bright;
  SetMemImgDrawBright(bright);
  if (RendererState.UseHardware) UpdateBatchDiffuse();
  return 0;
}

extern "C" int SetDrawArea(int x1, int y1, int x2, int y2) {
  DrawState.RequestedDrawArea[0] = x1;
  DrawState.RequestedDrawArea[1] = y1;
  DrawState.RequestedDrawArea[2] = x2;
  DrawState.RequestedDrawArea[3] = y2;
  if (!ScreenSettings.Ready) return LogNotStarted("SetDrawArea");   // no target to limit the area yet
  int limitW, limitH;
  if (GetTargetSize(DrawTargetState.Current, &limitW, &limitH) != 0) return -1;
  if (x1 > x2) {
    int t = x1;
    x1 = x2;
    x2 = t;
  }
  if (y1 > y2) {
    int t = y1;
    y1 = y2;
    y2 = t;
  }
  auto clamp = [](int v, int limit) { return v < 0 ? 0 : v > limit ? limit : v; };
  int area[4] = {clamp(x1, limitW), clamp(y1, limitH), clamp(x2, limitW), clamp(y2, limitH)};
  for (int i = 0; i < 4; ++i) {
    DrawState.DrawArea[i] = area[i];
    DrawState.DrawAreaF[i] = static_cast<float>(area[i]);
  }
  SetMemImgDrawArea(area);
  DrawState.DrawAreaEmpty = (area[0] == area[2] || area[1] == area[3]) ? 1 : 0;
  if (RendererState.UseHardware && ScreenSettings.Ready) HwSetViewportToDrawArea();
  return 0;
}

extern "C" int SetDrawMode(int mode) {
  if (mode == DrawState.DrawMode) return 0;
  DrawState.DrawMode = mode;
  if (RendererState.UseHardware && ScreenSettings.Ready) {
    MarkDeviceStateDirty();
    DeviceSetDrawModeFilters(mode, DrawState.MaxAnisotropy);
  }
  return 0;
}

extern "C" int ResetDrawSettings(void) {
  DrawState.BlendMode = 0;
  DrawState.BlendParam = 0;
  DrawState.Bright = 0xFFFFFF;
  DrawState.DrawMode = 0;
  DrawState.MaxAnisotropy = 1;
  DrawState.DrawZ = 0.2f;
  DrawState.TransparentColor = 0x000000;
  DrawState.BlendGraph = -1;
  DrawState.BlendGraphBorder = 0;
  DrawState.BlendGraphRange = 0;
  ImageCreateSettings& c = DrawState.Create;
  c.TransColor = 0x000000;
  c.AlphaTest = 1;
  c.Drawable = 0;
  c.DrawableAlpha = 0;
  c.DepthSurface = 1;
  c.MipLevels = 0;
  c.ColorBits = 0;
  c.MaxTextureSize = 0;
  c.Channels = 0;
  c.ChannelBits = 0;
  c.ChannelFloat = 0;
  // The managed-pool and keep-restore-data switches outlive resets; they
  // get their defaults once.
  if (!DrawState.CreateDefaultsSet) {
    c.ManagedPool = 1;
    c.KeepRestoreData = 1;
    DrawState.CreateDefaultsSet = 1;
  }
  SetMemImgBlendMode(0, 0);
  SetMemImgDrawBright(0xFFFFFF);
  if (RendererState.UseHardware && ScreenSettings.Ready) {
    UpdateBatchDiffuse();
    MarkDeviceStateDirty();
    DeviceSetDrawModeFilters(0, 1);
  }
  int w = 0, h = 0;
  if (GetTargetSize(DrawTargetState.Current, &w, &h) != 0) {
    w = ScreenSettings.Width;
    h = ScreenSettings.Height;
  }
  int sw = ScreenSettings.Width, sh = ScreenSettings.Height;
  if (ScreenSettings.Ready) SetDrawArea(0, 0, w, h);   // before the start only the request below counts
  DrawState.RequestedDrawArea[0] = 0;
  DrawState.RequestedDrawArea[1] = 0;
  DrawState.RequestedDrawArea[2] = sw;
  DrawState.RequestedDrawArea[3] = sh;
  return 0;
}

// Creation settings of drawable images: stored now, read by the next
// MakeDrawableImage (the device picks the texture kind from them).
extern "C" int SetDrawableImageChannels(int channels, int bitsPerChannel, int isFloat) {
  const bool channelsOk = channels == 0 || channels == 1 || channels == 2 || channels == 4;
  const bool bitsOk =
      bitsPerChannel == 0 || bitsPerChannel == 8 || bitsPerChannel == 16 || bitsPerChannel == 32;
  if (!channelsOk || !bitsOk)
    return LogFormat("描画可能画像のチャンネル数 %d, ビット数 %d の組み合わせは作れません( チャンネル数 0,1,2,4 ビット数 0,8,16,32 )",
                     channels, bitsPerChannel);
  DrawState.Create.Channels = channels;
  DrawState.Create.ChannelBits = bitsPerChannel;
  DrawState.Create.ChannelFloat = isFloat ? 1 : 0;
  return 0;
}

// A texture's full chain of a 2^15 maximum texture is 16 levels; the device
// trims a request to the chain of each texture.
int SetImageMipLevels(int levels) {
  if (levels < 0 || levels > 16) return -1;
  DrawState.Create.MipLevels = levels;
  return 0;
}

extern "C" int SetDrawableImageDepth(int flag) {
  DrawState.Create.DepthSurface = flag ? 1 : 0;
  return 0;
}
