// The OpenGL contexts a backend hands the GL device, and the device
// entries (PlatGpuDeviceEntry, platform/services.h) a backend lists to
// offer the GL device on its context. Backends with OpenGL include this
// header; nothing else outside platform/gl/ does.
#pragma once
#include "platform/gl/gl_dialect.h"
#include "platform/services.h"

// The OpenGL context the GL device draws with. Every entry is called on
// the thread that draws.
struct PlatGlContextService {
  const GlDialect* dialect;            // the GL the context speaks
  // Makes a context of the dialect current for the window. 0, or -1 with
  // the failing step in *failedStep.
  int (*create)(PlatWindow window, const char** failedStep);
  void (*destroy)();
  // 1: framebuffer 0 is the window, so presentation draws into it and
  // swaps; 0: there is no window framebuffer, and presentation reads the
  // picture back and hands it to PlatPresentService.
  int (*hasWindowFramebuffer)();
  // The window framebuffer's size in pixels (0 x 0 once the window is gone).
  void (*drawableSize)(int* width, int* height);
  int (*swap)();                       // shows framebuffer 0; 0 / -1
  void (*setSwapInterval)(int one);    // swaps wait for the vertical blank (1) or not (0)
};

// The GL device, made ready to create itself on `context` next.
const GpuDeviceService* GlDeviceOn(const PlatGlContextService* context);

// When a backend tries the GL device unasked (PlatGpuDeviceEntry::triedByDefault):
// only on request (QV_RENDERER=gl, QV_GL=1) ...
int GlTriedOnRequestOnly(const char** whyNot);
// ... or whenever the machine has a GPU driver: a device node under /dev
// (dri/card*, dri/renderD*, nvidia0). Without one, OpenGL can only
// rasterise on the CPU, slower than the engine's own software renderer.
int GlTriedWithGpuDriver(const char** whyNot);

// A surfaceless EGL context (Mesa): no window, every picture in
// framebuffer objects. The headless backend's context.
const PlatGlContextService* GlSurfacelessContext();
// The same in OpenGL ES 3.0 (kGlEs30), the GL of a browser's WebGL 2.
const PlatGlContextService* GlSurfacelessEsContext();
