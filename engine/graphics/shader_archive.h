// The built-in shaders: an archive image in the engine's own format,
// generated at build time from platform/gl/shaders and compiled into the
// library. The 3D device reads its sources through this reader
// (GpuPresentParams::readShaderSource).
#pragma once
#include <string>

// A member of the archive by name ("vs_screen.glsl"), decoded: 0 with *text
// filled, or -1 when the archive has no such member or it does not decode.
int ReadBuiltinShaderSource(const char* name, std::string* text);
