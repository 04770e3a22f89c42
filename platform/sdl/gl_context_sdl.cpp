// The GPU device's context on the SDL backend: a GL 3.3 core context on the
// engine's SDL window. Presentation blits the device's back buffer into the
// window's framebuffer and swaps (platform/gl/gl_device.cpp); the streaming
// texture of present_sdl.cpp is then never made.
//
// The context outlives its window when the window goes first (a close
// request destroys the window before the engine ends graphics): it moves to
// a hidden window of its own, so the device can still release its objects
// and no GL call ever names a destroyed drawable.
#include <SDL.h>

#include <cstdio>

#include "platform/gl/gl_context.h"
#include "platform/gpu.h"
#include "platform/present.h"
#include "platform/sdl/sdl_backend.h"

namespace {

struct SdlGl {
  SDL_GLContext context = nullptr;
  SDL_Window* window = nullptr;    // the window drawn to; null once it is gone
  SDL_Window* parking = nullptr;   // hidden, holds the context once its window is gone
  int interval = 0;                // swaps wait for the vertical blank
  int emulateBlank = 0;            // the driver refused that: the emulated blank waits instead
  char failure[256] = "";
};

SdlGl& State() {
  static SdlGl state;
  return state;
}

const char* Fail(const char* step) {
  SdlGl& s = State();
  std::snprintf(s.failure, sizeof s.failure, "%s: %s", step, SDL_GetError());
  return s.failure;
}

void Destroy() {
  SdlGl& s = State();
  if (s.context) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(s.context);
  }
  if (s.parking) SDL_DestroyWindow(s.parking);
  s.context = nullptr;
  s.window = s.parking = nullptr;
  s.interval = s.emulateBlank = 0;
}

int Create(PlatWindow owner, const char** failedStep) {
  Destroy();
  SdlGl& s = State();
  SDL_Window* w = SdlWindowOf(owner);
  if (!w) {
    *failedStep = "no SDL window";
    return -1;
  }
  if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL)) {
    *failedStep = "the SDL window cannot take an OpenGL context";
    return -1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  s.context = SDL_GL_CreateContext(w);
  if (!s.context) {
    *failedStep = Fail("SDL_GL_CreateContext (OpenGL 3.3 core)");
    return -1;
  }
  if (SDL_GL_MakeCurrent(w, s.context) != 0) {
    *failedStep = Fail("SDL_GL_MakeCurrent");
    Destroy();
    return -1;
  }
  s.window = w;
  return 0;
}

int HasWindowFramebuffer() { return 1; }

void DrawableSize(int* width, int* height) {
  *width = *height = 0;
  if (State().window) SDL_GL_GetDrawableSize(State().window, width, height);
}

void SetSwapInterval(int one) {
  SdlGl& s = State();
  s.interval = one ? 1 : 0;
  s.emulateBlank = SDL_GL_SetSwapInterval(s.interval) != 0 && s.interval;
}

int Swap() {
  SdlGl& s = State();
  if (!s.window) return -1;
  if (s.emulateBlank) PlatWaitVBlank();
  SDL_GL_SwapWindow(s.window);
  return 0;
}

const PlatGlContextService kSdlGlContext = {
    &kGlCore33, Create, Destroy, HasWindowFramebuffer, DrawableSize, Swap, SetSwapInterval,
};

const GpuDeviceService* SdlGlDevice() { return GlDeviceOn(&kSdlGlContext); }

// A real window: the device is the default renderer wherever a GPU driver draws.
const PlatGpuDeviceEntry kGlEntry = {"gl", "OpenGL", GlTriedWithGpuDriver, SdlGlDevice};
const PlatGpuDeviceEntry* const kGpuDevices[] = {&kGlEntry, nullptr};

}  // namespace

const PlatGpuDeviceEntry* const* SdlGpuDevices() { return kGpuDevices; }

uint32_t SdlGlWindowFlags() {
  if (!PlatGpuWanted()) return 0;
  // The device draws into framebuffer objects with their own depth: the
  // window's framebuffer needs colour only.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  return SDL_WINDOW_OPENGL;
}

void SdlGlForgetWindow(SDL_Window* window) {
  SdlGl& s = State();
  if (!s.context || s.window != window) return;
  s.window = nullptr;
  if (!s.parking) s.parking = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (!s.parking || SDL_GL_MakeCurrent(s.parking, s.context) != 0) {
    // Nothing to hold the context: it stays current without a drawable it
    // may draw to, and the device is lost (draws nothing) until the engine
    // creates it again.
    std::fprintf(stderr, "QvLib: the OpenGL context lost its window: %s\n", SDL_GetError());
    GpuForceDeviceLost();
  }
}
