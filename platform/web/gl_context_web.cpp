// The GPU device's context in the page: a WebGL 2 context on the canvas,
// speaking OpenGL ES 3.0 (kGlEs30). Framebuffer 0 is the canvas's drawing
// buffer: presentation blits the device's back buffer into it, and the
// browser shows it when the program next yields, which the swap does.
// WebGL is offered on request (QV_RENDERER=gl, QV_GL=1 in the page's
// environment): the software renderer stays the default, the picture the
// engine's goldens are made of.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <string>

#include "platform/gl/gl_context.h"
#include "platform/gpu.h"
#include "platform/web/web_backend.h"

namespace {

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE g_context = 0;
int g_interval = 0;

EM_JS(void, WebMarkCanvasGl, (int gl), {
  var canvas = document.querySelector("#canvas");
  if (canvas) canvas.qvHasGl = gl ? true : false;
});

void Destroy() {
  if (g_context) {
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(g_context);
  }
  g_context = 0;
  g_interval = 0;
}

int Create(PlatWindow, const char** failedStep) {
  Destroy();
  WebWantCanvasFor(1);
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  // The device draws into framebuffer objects with their own depth; the
  // canvas needs opaque colour only.
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_FALSE;
  attrs.stencil = EM_FALSE;
  attrs.antialias = EM_FALSE;
  attrs.premultipliedAlpha = EM_FALSE;
  attrs.preserveDrawingBuffer = EM_FALSE;
  attrs.enableExtensionsByDefault = EM_TRUE;
  g_context = emscripten_webgl_create_context(kWebCanvas, &attrs);
  if (g_context <= 0) {
    g_context = 0;
    *failedStep = "WebGL 2 context on the canvas";
    return -1;
  }
  if (emscripten_webgl_make_context_current(g_context) != EMSCRIPTEN_RESULT_SUCCESS) {
    *failedStep = "making the WebGL 2 context current";
    Destroy();
    return -1;
  }
  WebMarkCanvasGl(1);
  return 0;
}

int HasWindowFramebuffer() { return 1; }

void DrawableSize(int* width, int* height) {
  *width = *height = 0;
  if (g_context) emscripten_webgl_get_drawing_buffer_size(g_context, width, height);
}

// The browser shows the drawing buffer when the program yields; with a
// swap interval the yield waits for the animation frame, as a swap waits
// for the blank.
int Swap() {
  if (!g_context) return -1;
  if (g_interval) WebWaitAnimationFrame();
  WebFramePresented();
  return 0;
}

void SetSwapInterval(int one) { g_interval = one ? 1 : 0; }

const PlatGlContextService kWebGlContext = {
    &kGlEs30, Create, Destroy, HasWindowFramebuffer, DrawableSize, Swap, SetSwapInterval,
};

const GpuDeviceService* WebGlDevice() { return GlDeviceOn(&kWebGlContext); }

int WebGlOnRequest(const char** whyNot) {
  *whyNot = "WebGL 2 not requested (QV_RENDERER=gl or QV_GL=1)";
  return 0;
}

const PlatGpuDeviceEntry kGlEntry = {"gl", "WebGL 2", WebGlOnRequest, WebGlDevice};
const PlatGpuDeviceEntry* const kGpuDevices[] = {&kGlEntry, nullptr};

// WebGL names its extensions without the "GL_" of desktop GL, and S3TC
// under its own name.
bool SameExtension(const char* offered, const char* wanted) {
  if (std::strncmp(offered, "GL_", 3) == 0) offered += 3;
  if (std::strncmp(wanted, "GL_", 3) == 0) wanted += 3;
  if (std::strcmp(offered, wanted) == 0) return true;
  return std::strcmp(wanted, "EXT_texture_compression_s3tc") == 0 &&
         std::strcmp(offered, "WEBGL_compressed_texture_s3tc") == 0;
}

}  // namespace

const PlatGpuDeviceEntry* const* WebGpuDevices() { return kGpuDevices; }

int GlContextVersion() {
  if (!g_context) return 0;
  EmscriptenWebGLContextAttributes attrs;
  if (emscripten_webgl_get_context_attributes(g_context, &attrs) != EMSCRIPTEN_RESULT_SUCCESS) return 0;
  return attrs.majorVersion >= 2 ? 30 : 20;   // WebGL 2 is ES 3.0, WebGL 1 ES 2.0
}

int GlHasExtension(const char* name) {
  if (!g_context || !name) return 0;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* offered = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (offered && SameExtension(offered, name)) return 1;
  }
  return 0;
}
