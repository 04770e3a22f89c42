// The hardware renderer's screen; see hwscreen.h.
#include "engine/graphics/hwscreen.h"

#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphhandle.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/graphics/hwdraw.h"
#include "engine/graphics/hwimage.h"

namespace {

struct HwScreenRecord {
  GpuSurface* LockTarget;    // render target of a read-back in progress
  GpuSurface* LockSurface;   // system-memory surface the BASEIMAGE points into
  GpuSurface* LockedDirect;  // a surface locked in place
};
HwScreenRecord HwScreen;

// Once HwKeepBackBuffer has made a sub back buffer, it takes the back buffer's place as the screen
// surface for drawing and for locks.
GpuSurface* ScreenSurface() {
  return DeviceObjects.SubBackBuffer ? DeviceObjects.SubBackBuffer : DeviceObjects.BackBuffer;
}

// The surface a target value draws into, and the depth surface to go with it.
GpuSurface* TargetSurface(int target, int cell, GpuSurface** depth, int* width, int* height) {
  *depth = DeviceObjects.DepthBuffer;
  // A negative target means the screen. Its size comes from the screen settings, and it keeps the
  // engine's depth buffer.
  if (target < 0) {
    *width = ScreenSettings.Width;
    *height = ScreenSettings.Height;
    return ScreenSurface();
  }
  GraphHandle* g = GetGraphHandle(target);
  // Gives null when the handle is unknown, when its master has no cell table, or when the cell
  // index is outside 0..CellCount-1.
  if (!g || !g->Master->TexCells || cell < 0 || cell >= g->Master->CellCount) return nullptr;
  const HwTextureCell& c = g->Master->TexCells[cell];
  *width = c.Layout.TexWidth;
  *height = c.Layout.TexHeight;
  // A cell's own depth surface wins. Otherwise the engine's depth buffer is used only if it covers
  // the whole texture. For example, a 1024x1024 cell with an 800x600 depth buffer gets no depth
  // surface at all.
  if (c.Depth) {
    *depth = c.Depth;
  } else if (*width > DeviceObjects.DepthWidth || *height > DeviceObjects.DepthHeight) {
    *depth = nullptr;   // the engine's depth buffer is too small for it
  }
  return c.Surface;
}

// What a lock of a target reads: the target's pixels as they are stored,
// except that the screen's own formats give their colour alone.
int ColorFormatOf(GpuFormat f, COLORFORMAT* out) {
  // A lock of an A8R8G8B8 target reads as X8R8G8B8, and A1R5G5B5 reads as X1R5G5B5, so the
  // BASEIMAGE describes no alpha. Other formats pass through unchanged.
  if (f == GPU_FMT_A8R8G8B8) f = GPU_FMT_X8R8G8B8;
  if (f == GPU_FMT_A1R5G5B5) f = GPU_FMT_X1R5G5B5;
  return GpuColorFormat(f, out);
}

// Each surface is unlocked before it is released. The record is then zeroed, so a second call does
// nothing. Every lock and release path calls this first, so only one lock is ever open.
void ReleaseLockSurfaces() {
  const GpuDeviceService& gpu = PlatGpu();
  if (HwScreen.LockedDirect) gpu.unlockSurface(HwScreen.LockedDirect);
  if (HwScreen.LockSurface) {
    gpu.unlockSurface(HwScreen.LockSurface);
    DeviceReleaseSurface(HwScreen.LockSurface);
  }
  if (HwScreen.LockTarget) DeviceReleaseSurface(HwScreen.LockTarget);
  HwScreen = HwScreenRecord{};
}

// Hooks registered by the owner of the foreign device objects. Null means nothing is registered
// and the call is skipped.
void (*ForeignRelease)() = nullptr;
void (*ForeignSoftwareFallback)() = nullptr;

void ReleaseForeignDeviceObjects() {
  if (ForeignRelease) ForeignRelease();
}

}  // namespace

void SetForeignDeviceObjectRelease(void (*release)()) { ForeignRelease = release; }

void SetForeignSoftwareFallback(void (*rebuild)()) { ForeignSoftwareFallback = rebuild; }

// The batch must exist before the first clear, because HwClearScreen flushes it. The back buffer
// and depth surface are bound first, so that clear lands on them.
int HwInitScreen() {
  if (InitVertexBatch() != 0) return -1;
  UpdateBatchDiffuse();
  DeviceSetRenderTarget(DeviceObjects.BackBuffer);
  if (DeviceObjects.DepthBuffer) PlatGpu().setDepthStencilSurface(DeviceObjects.DepthBuffer);
  return HwClearScreen(nullptr);
}

// Pending vertices are flushed before the scene ends, so they are still drawn. The batch itself is
// torn down last, after every surface and foreign object is gone.
void HwTermScreen() {
  ReleaseLockSurfaces();
  FlushVertexBatch();
  EndSceneIfBegun();
  if (DeviceObjects.SubBackBuffer) {
    DeviceReleaseSurface(DeviceObjects.SubBackBuffer);
    DeviceObjects.SubBackBuffer = nullptr;
  }
  ReleaseScratchTexture();
  ReleaseForeignDeviceObjects();
  TermVertexBatch();
}

// A draw target always uses cell 0. The batch is flushed first so vertices queued earlier reach
// the old target. A null depth surface unbinds depth.
int HwApplyDrawTarget(int target) {
  FlushVertexBatch();
  EndSceneIfBegun();
  GpuSurface* depth;
  int w, h;
  GpuSurface* surface = TargetSurface(target, 0, &depth, &w, &h);
  if (!surface) return -1;
  DeviceSetRenderTarget(surface);
  PlatGpu().setDepthStencilSurface(depth);
  return 0;
}

// DrawArea holds x1, y1, x2, y2. The viewport takes a width and height, while the scissor takes
// corners. For example, the area (10, 20, 110, 70) gives a 100x50 viewport at (10, 20). An empty
// area leaves the current settings as they are.
int HwSetViewportToDrawArea() {
  if (DrawState.DrawAreaEmpty) return 0;
  const int* a = DrawState.DrawArea;
  GpuViewport vp{a[0], a[1], a[2] - a[0], a[3] - a[1], 0.0f, 1.0f};
  GpuRect scissor{a[0], a[1], a[2], a[3]};
  DeviceSetViewport(vp);
  DeviceSetScissorRect(scissor);
  return 0;
}

int HwClearScreen(const int* area) {
  FlushVertexBatch();
  EndSceneIfBegun();
  // The clear ignores the draw area and covers the whole target. If the target size is not known
  // (zero or less), the screen size is used instead.
  GpuViewport whole{0, 0, DrawTargetState.TargetWidth, DrawTargetState.TargetHeight, 0.0f, 1.0f};
  if (whole.width <= 0 || whole.height <= 0) {
    whole.width = ScreenSettings.Width;
    whole.height = ScreenSettings.Height;
  }
  DeviceSetViewport(whole);
  DeviceSetScissorRect(GpuRect{0, 0, whole.width, whole.height});
  // Packs the colour as 0x00RRGGBB. For example, red 255, green 128, blue 0 gives 0x00FF8000.
  uint32_t color = static_cast<uint32_t>(RendererState.BackgroundRed) << 16 |
                   static_cast<uint32_t>(RendererState.BackgroundGreen) << 8 |
                   static_cast<uint32_t>(RendererState.BackgroundBlue);
  GpuRect rect{};
  if (area) rect = GpuRect{area[0], area[1], area[2], area[3]};
  // Depth is cleared to 1.0, and stencil to 0, only when a depth buffer exists.
  int flags = GPU_CLEAR_TARGET | (DeviceObjects.DepthBuffer ? GPU_CLEAR_ZBUFFER : 0);
  PlatGpu().clear(area ? 1 : 0, area ? &rect : nullptr, flags, color, 1.0f, 0);
  // Restores the draw-area viewport and scissor that the whole-target clear replaced.
  HwSetViewportToDrawArea();
  return 0;
}

void HwKeepBackBuffer() {
  // Only applies in full screen, and only once.
  if (IsWindowedMode() || DeviceObjects.SubBackBuffer) return;
  FlushVertexBatch();
  EndSceneIfBegun();
  int w, h;
  GpuFormat format;
  const GpuDeviceService& gpu = PlatGpu();
  if (gpu.getSurfaceDesc(DeviceObjects.BackBuffer, &w, &h, &format) != 0) return;
  GpuSurface* sub = gpu.createRenderTarget(ScreenSettings.Width, ScreenSettings.Height, format);
  if (!sub) {
    LogWrite("サブバックバッファの作成に失敗しました\n");
    return;
  }
  // The current back buffer contents are copied into the new target, so nothing drawn so far is
  // lost.
  gpu.stretchRect(DeviceObjects.BackBuffer, nullptr, sub, nullptr, GPU_STRETCH_POINT);
  DeviceObjects.SubBackBuffer = sub;
  // The render target is switched only when the screen is the current draw target. An image target
  // stays bound.
  if (DrawTargetState.Current < 0) {
    DeviceSetRenderTarget(sub);
    HwSetViewportToDrawArea();   // the new target came with a whole-target viewport
  }
}

int HwPresent() {
  FlushVertexBatch();
  EndSceneIfBegun();
  const GpuDeviceService& gpu = PlatGpu();
  // The sub back buffer is copied into the real back buffer before presenting. A failed copy
  // returns -1 without presenting.
  if (DeviceObjects.SubBackBuffer &&
      gpu.stretchRect(DeviceObjects.SubBackBuffer, nullptr, DeviceObjects.BackBuffer, nullptr,
                      GPU_STRETCH_POINT) != 0)
    return -1;
  // A minimized window counts as success, with nothing presented.
  if (IsWindowMinimized()) return 0;
  gpu.setPresentInterval(DrawState.NoWaitVSync ? 0 : 1);
  int cw = ScreenSettings.Width, ch = ScreenSettings.Height;
  GetMainClientSize(&cw, &ch);
  int status;
  if (MainWindow.emulate320x240) {
    // The upper-left quarter, enlarged twice.
    GpuRect src{0, 0, 320, 240}, dst{0, 0, 640, 480};
    status = gpu.present(&src, &dst, cw, ch);
  } else if (!IsWindowedMode()) {
    status = gpu.present(nullptr, nullptr, cw, ch);
  } else {
    GpuRect src{0, 0, ScreenSettings.Width, ScreenSettings.Height}, dst{0, 0, cw, ch};
    status = gpu.present(&src, &dst, cw, ch);
  }
  // A lost device is flagged for the restore path. Any status other than OK gives -1.
  if (status == GPU_DEVICELOST) DeviceObjects.Lost = 1;
  return status == GPU_OK ? 0 : -1;
}

int HwLockDrawScreen(const int rect[4], BASEIMAGE* image, int target, int readOnly, int cell) {
  FlushVertexBatch();
  EndSceneIfBegun();
  ReleaseLockSurfaces();
  GpuSurface* depth;
  int w, h;
  // The screen has a single surface, so cell applies only to image targets. An image's bounds are
  // the handle's size, not the texture's.
  GpuSurface* surface = TargetSurface(target, target < 0 ? 0 : cell, &depth, &w, &h);
  if (!surface) return -1;
  if (target >= 0) {
    GraphHandle* g = GetGraphHandle(target);
    w = g->Width;
    h = g->Height;
  }
  // The rect must be non-empty and inside the target. On a 640x480 target, (0, 0, 640, 480)
  // passes, while (0, 0, 641, 480) or (5, 0, 5, 10) fail.
  if (rect[0] < 0 || rect[0] >= rect[2] || rect[2] > w || rect[1] < 0 || rect[1] >= rect[3] ||
      rect[3] > h)
    return -1;
  const GpuDeviceService& gpu = PlatGpu();
  int sw, sh;
  GpuFormat format;
  if (gpu.getSurfaceDesc(surface, &sw, &sh, &format) != 0) return -1;
  // The image is zeroed first, so a failed lock leaves no pixel pointer behind.
  std::memset(image, 0, sizeof(BASEIMAGE));
  if (ColorFormatOf(format, &image->format) != 0) return -1;
  GpuRect r{rect[0], rect[1], rect[2], rect[3]};
  int rw = r.x2 - r.x1, rh = r.y2 - r.y1;
  GpuLockedRect locked;
  // Locks the surface in place when the caps allow it. Otherwise the rect is copied at 1:1 through
  // a render target of the rect's size into a system-memory surface, and that surface is locked
  // read-only.
  if (DeviceCaps.BackBufferLockUsable &&
      gpu.lockSurface(surface, &locked, &r, readOnly ? GPU_LOCK_READONLY : 0) == 0) {
    HwScreen.LockedDirect = surface;
  } else {
    HwScreen.LockTarget = gpu.createRenderTarget(rw, rh, format);
    if (!HwScreen.LockTarget) {
      LogWrite("バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
      return -1;
    }
    HwScreen.LockSurface = gpu.createOffscreenPlainSurface(rw, rh, format);
    if (!HwScreen.LockSurface) {
      LogWrite("バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
      ReleaseLockSurfaces();
      return -1;
    }
    if (gpu.stretchRect(surface, &r, HwScreen.LockTarget, nullptr, GPU_STRETCH_POINT) != 0 ||
        gpu.getRenderTargetData(HwScreen.LockTarget, HwScreen.LockSurface) != 0 ||
        gpu.lockSurface(HwScreen.LockSurface, &locked, nullptr, GPU_LOCK_READONLY) != 0) {
      ReleaseLockSurfaces();
      return -1;
    }
  }
  image->width = rw;
  image->height = rh;
  image->pitch = locked.pitch;
  // The pixels stay valid until HwUnlockDrawScreen or the next lock or release.
  image->pixels = locked.bits;
  return 0;
}

int HwUnlockDrawScreen() {
  ReleaseLockSurfaces();
  return 0;
}

void HwReleaseDeviceObjects() {
  ReleaseLockSurfaces();
  FlushVertexBatch();
  // The count is cleared after the flush, so no leftover vertices are drawn on the re-created
  // device.
  VertexBatch.Count = 0;
  ReleaseScratchTexture();
  ReleaseForeignDeviceObjects();
  ReleaseAllHwImages();
  if (DeviceObjects.SubBackBuffer) {
    DeviceReleaseSurface(DeviceObjects.SubBackBuffer);
    DeviceObjects.SubBackBuffer = nullptr;
  }
}

void HwFallBackToSoftware() {
  HwTermScreen();   // the batch arrays and what is left of the device's objects
  int requested[4];
  // The requested draw area is saved before the switch and re-applied once the new target is in
  // place.
  std::memcpy(requested, DrawState.RequestedDrawArea, sizeof requested);
  if (UseSoftwareScreen() != 0)
    AbortEngine("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
  MoveGraphsToSoftware();
  // A target the software renderer cannot draw into (an image with alpha)
  // gives way to the back screen.
  if (ApplyDrawTarget(DrawTargetState.Current) != 0) ApplyDrawTarget(GRAPH_TARGET_BACK);
  SetDrawArea(requested[0], requested[1], requested[2], requested[3]);
  if (ForeignSoftwareFallback) ForeignSoftwareFallback();
  RestoreGraphicsContents();
}

void HwRestoreDeviceObjects() {
  InitVertexBatch();   // the arrays stay; the flush hook goes to the new device
  UpdateBatchDiffuse();
  RecreateAllHwImages();
  int requested[4];
  std::memcpy(requested, DrawState.RequestedDrawArea, sizeof requested);
  // The draw area is set last, after the target, clears and restores have changed the viewport.
  ApplyDrawTarget(DrawTargetState.Current);
  for (int i = 0; i < 2; ++i) {
    ClearScreen(nullptr);
    FlipScreen();
  }
  RestoreGraphicsContents();
  MarkDeviceStateDirty();
  SetDrawArea(requested[0], requested[1], requested[2], requested[3]);
}
