// The GL device's facts for tests (platform/gl/ and the tests only; a
// backend reaches the device through gl_context.h).
#pragma once
#include "platform/gpu.h"

// Whether an OpenGL renderer string names a CPU rasteriser (Mesa's
// llvmpipe, softpipe, swrast, ...). Without the user's QV_RENDERER=gl, the
// device refuses such a context: the engine's own software renderer draws
// the same frames for less CPU.
int GlIsSoftwareRasterizer(const char* renderer);
// Where the GPU device nodes are looked for ("dri/", "nvidia0"); null: /dev.
void GlTestSetDeviceNodeDir(const char* dir);
