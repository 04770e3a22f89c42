// The calls in which the GL forms the device could run on differ. The
// device is written against OpenGL 3.3 core; each form it can run on is one
// record of these entries, chosen by the context that made the GL: desktop
// OpenGL 3.3 core (gl_dialect_core.cpp), and OpenGL ES 3.0 as WebGL 2 has
// it (gl_dialect_es3.cpp: edge clamping for the border, formats in their
// natural channel order instead of a swizzle, fill only, colours and
// uploads converted from Direct3D's BGRA order, last-vertex flat shading).
#pragma once
#include "platform/gl/gl_api.h"

#include <cstdint>
#include <string>

#include "platform/gpu.h"

// How a device format lives in GL.
struct GlFormat {
  GLenum internalFormat;
  GLenum format, type;       // upload / read-back layout matching the device's memory layout
  GLint swizzle[4];          // GL_RED.. / GL_ONE: how the sampler sees the channels
  int compressed;
  int depth;
  // A GL without the device's memory layout (GLES has no BGRA uploads)
  // converts on the way: toGl turns `pixels` pixels of device memory into
  // glBytes bytes each of the upload layout (format, type); read-backs
  // read readFormat / readType, readBytes a pixel, and fromGl turns them
  // back. All zero: memory is uploaded and read back as it is.
  int glBytes = 0;
  void (*toGl)(const uint8_t* in, uint8_t* out, int pixels) = nullptr;
  GLenum readFormat = 0, readType = 0;
  int readBytes = 0;
  void (*fromGl)(const uint8_t* in, uint8_t* out, int pixels) = nullptr;
};

struct GlDialect {
  const char* name;            // "OpenGL 3.3 core"
  int minVersion;              // epoxy_gl_version() the device needs (33)
  const char* tooOld;          // the failed step below it: "OpenGL 3.3 is not available"
  const char* shaderHeader;    // the first line(s) of every shader: "#version 330 core\n"
  // 1 and *out when the device format maps onto this GL at all.
  int (*lookupFormat)(GpuFormat format, GlFormat* out);
  // The wrap mode for Direct3D's BORDER addressing.
  GLint borderAddress;
  // How the bound texture's sampler sees its channels (GL_RED.. / GL_ONE each).
  void (*setSwizzle)(const GLint swizzle[4]);
  // D3DFILL_* of the fill-mode render state.
  void (*setFillMode)(uint32_t fill);
  // Vertex attribute `index` as four normalised bytes in Direct3D's colour
  // order (B, G, R, A in memory) at byte `offset` of each `stride`.
  void (*colorAttribute)(GLuint index, GLsizei stride, uintptr_t offset);
  // Flat shading takes each primitive's first vertex, as Direct3D does.
  void (*firstVertexProvokes)();
  // Reads width x height pixels of the bound read framebuffer as
  // 0xAARRGGBB words (the A8R8G8B8 / X8R8G8B8 memory layout), rows from
  // the framebuffer's first.
  void (*readBgra)(int width, int height, void* out);
  // Turns a GLSL source of the shader archive (written for the desktop
  // form, without a version line) into this GL's form, after the header;
  // null keeps it as it is.
  void (*adaptSource)(std::string* source);
};

// Desktop OpenGL 3.3, core profile (the EGL and SDL contexts), and its
// format table (gl_formats.cpp).
extern const GlDialect kGlCore33;
int GlCore33Format(GpuFormat format, GlFormat* out);

// OpenGL ES 3.0, as WebGL 2 offers it (the browser's canvas context).
extern const GlDialect kGlEs30;
int GlEs30Format(GpuFormat format, GlFormat* out);
