// The OpenGL contexts a backend hands the GPU device (PlatGlContextService,
// platform/services.h). The SDL backend brings its own window context.
#pragma once
#include "platform/services.h"

// A surfaceless EGL context (Mesa): no window, every picture in
// framebuffer objects. The headless backend's context.
const PlatGlContextService* GlSurfacelessContext();
