// A surfaceless EGL context (Mesa's surfaceless platform): no window, no
// pbuffer, every picture lives in framebuffer objects. The headless
// backend draws with it, and presentation reads the back buffer back.
// Its OpenGL ES 3.0 form runs the dialect a browser's WebGL 2 speaks on
// the same rasterizer, which lets the tests compare the two.
#include <epoxy/egl.h>

#include "platform/gl/gl_context.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace {
EGLDisplay Display = EGL_NO_DISPLAY;
EGLContext Context = EGL_NO_CONTEXT;

void DestroySurfaceless();

int CreateOn(bool es, const char** failedStep) {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    *failedStep = "eglGetPlatformDisplayEXT is not available";
    return -1;
  }
  Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (Display == EGL_NO_DISPLAY) {
    *failedStep = "no surfaceless EGL display";
    return -1;
  }
  if (!eglInitialize(Display, nullptr, nullptr)) {
    *failedStep = "eglInitialize failed";
    Display = EGL_NO_DISPLAY;
    return -1;
  }
  if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) {
    *failedStep = es ? "EGL offers no OpenGL ES" : "EGL offers no desktop OpenGL";
    DestroySurfaceless();
    return -1;
  }
  const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                         EGL_CONTEXT_OPENGL_PROFILE_MASK,
                         EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  const EGLint es30[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  Context = eglCreateContext(Display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, es ? es30 : core);
  if (Context == EGL_NO_CONTEXT) {
    *failedStep = es ? "OpenGL ES 3.0 context refused" : "OpenGL 3.3 core context refused";
    DestroySurfaceless();
    return -1;
  }
  if (!eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, Context)) {
    *failedStep = "the OpenGL context cannot be made current";
    DestroySurfaceless();
    return -1;
  }
  return 0;
}

void DestroySurfaceless() {
  if (Display == EGL_NO_DISPLAY) return;
  eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (Context != EGL_NO_CONTEXT) eglDestroyContext(Display, Context);
  Context = EGL_NO_CONTEXT;
  // The display stays initialised for the life of the process: terminating it
  // unloads Mesa's driver, which a re-created device (after a loss) would
  // only load again, and which leaves the driver's own process-long blocks
  // without a module to name them by in a leak report.
  Display = EGL_NO_DISPLAY;
}

int CreateSurfaceless(PlatWindow, const char** failedStep) { return CreateOn(false, failedStep); }
int CreateSurfacelessEs(PlatWindow, const char** failedStep) { return CreateOn(true, failedStep); }

int NoWindowFramebuffer() { return 0; }
void NoDrawable(int* width, int* height) { *width = *height = 0; }
int NothingToSwap() { return 0; }
void NoSwapInterval(int) {}

const PlatGlContextService kSurfaceless = {&kGlCore33,          CreateSurfaceless,
                                           DestroySurfaceless,  NoWindowFramebuffer,
                                           NoDrawable,          NothingToSwap,
                                           NoSwapInterval};
const PlatGlContextService kSurfacelessEs = {&kGlEs30,            CreateSurfacelessEs,
                                             DestroySurfaceless,  NoWindowFramebuffer,
                                             NoDrawable,          NothingToSwap,
                                             NoSwapInterval};
}  // namespace

const PlatGlContextService* GlSurfacelessContext() { return &kSurfaceless; }
const PlatGlContextService* GlSurfacelessEsContext() { return &kSurfacelessEs; }
