// Showing the back buffer: a context with a window framebuffer gets the
// picture blitted into it and swapped; a context without one (surfaceless
// EGL) reads the picture back and hands it to the backend's presentation.
#include <cstdint>

#include "platform/gl/gl_internal.h"
#include "platform/present.h"

namespace {

// Client coordinates to drawable pixels (they differ on high-DPI outputs
// or when the window was resized behind the engine's back).
GpuRect ToDrawable(const GpuRect& r, int clientWidth, int clientHeight, int dw, int dh) {
  if (clientWidth <= 0) clientWidth = dw;
  if (clientHeight <= 0) clientHeight = dh;
  return GpuRect{static_cast<int>(static_cast<int64_t>(r.x1) * dw / clientWidth),
                 static_cast<int>(static_cast<int64_t>(r.y1) * dh / clientHeight),
                 static_cast<int>(static_cast<int64_t>(r.x2) * dw / clientWidth),
                 static_cast<int>(static_cast<int64_t>(r.y2) * dh / clientHeight)};
}

// Blits src of the back buffer onto dst of the window's framebuffer with
// nearest-pixel stretching (as a device context stretches a bitmap), black
// around it, and swaps. Framebuffer 0 counts rows from the bottom.
int PresentToWindow(const GpuRect& src, const GpuRect& dst, int clientWidth, int clientHeight) {
  int dw = 0, dh = 0;
  GlDev.context->drawableSize(&dw, &dh);
  if (dw <= 0 || dh <= 0) return GPU_FAILED;   // the window is gone
  const GpuRect out = ToDrawable(dst, clientWidth, clientHeight, dw, dh);
  const int interval = GlDev.params.presentIntervalOne ? 1 : 0;
  if (interval != GlDev.swapInterval) {
    GlDev.context->setSwapInterval(interval);
    GlDev.swapInterval = interval;
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GlDev.back->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (out.x1 > 0 || out.y1 > 0 || out.x2 < dw || out.y2 < dh) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBlitFramebuffer(src.x1, src.y1, src.x2, src.y2, out.x1, dh - out.y1, out.x2, dh - out.y2,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  const int rc = GlDev.context->swap();
  GlApplyDrawTarget();
  GlApplyClip();
  return rc == 0 ? GPU_OK : GPU_FAILED;
}

// Reads the back buffer back and hands it to the backend's presentation.
int PresentByReadBack(const GpuRect& src, const GpuRect& dst, int clientWidth,
                      int clientHeight) {
  // Without a swap chain of its own the picture goes to the backend's
  // presentation, so the backend's blank stands in for the swap interval
  // (and a headless run's clock moves one frame per present, as with the
  // software renderer).
  if (GlDev.params.presentIntervalOne) PlatWaitVBlank();
  GpuSurface* b = GlDev.back;
  GlDev.presentPixels.resize(static_cast<size_t>(b->width) * b->height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, b->fbo);
  GlDev.dialect->readBgra(b->width, b->height, GlDev.presentPixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  PresentBitmap bm{GlDev.presentPixels.data(), b->width * 4, b->width, b->height, 32,
                   0xFF0000u, 0x00FF00u, 0x0000FFu};
  int rc;
  // An unscaled picture from the corner goes over as it is; stretching
  // would only cost a division per pixel.
  if (GpuPresentIsUnscaledWhole(b->width, b->height, src, dst)) {
    rc = PlatSetBitsToDevice(GlDev.params.window, &bm, 0, 0, clientWidth, clientHeight);
  } else {
    PresentRect s{src.x1, src.y1, src.x2, src.y2}, d{dst.x1, dst.y1, dst.x2, dst.y2};
    rc = PlatStretchBitsToDevice(GlDev.params.window, &bm, &s, &d, clientWidth, clientHeight);
  }
  return rc == 0 ? GPU_OK : GPU_FAILED;
}

}  // namespace

int GlPresent(const GpuRect* srcRect, const GpuRect* dstRect, int clientWidth, int clientHeight) {
  if (!GlDev.open) return GPU_FAILED;
  if (GlLost()) return GPU_DEVICELOST;
  ++GlDev.stats.presents;
  GpuRect src, dst;
  if (GpuPresentRects(GlDev.back->width, GlDev.back->height, srcRect, dstRect, &src, &dst) != 0)
    return GPU_FAILED;
  if (!GlDev.context->hasWindowFramebuffer())
    return PresentByReadBack(src, dst, clientWidth, clientHeight);
  if (dst.x2 <= dst.x1 || dst.y2 <= dst.y1) return GPU_FAILED;
  return PresentToWindow(src, dst, clientWidth, clientHeight);
}

void GlSetPresentInterval(int one) { GlDev.params.presentIntervalOne = one ? 1 : 0; }

