// Pieces of the GL device shared between its files: the context, the
// format mapping and the shader programs. Nothing outside platform/gl/
// includes this header.
#pragma once
#include <epoxy/gl.h>

#include <string>

#include "platform/gpu.h"

// ---- formats ---------------------------------------------------------------------
struct GlFormat {
  GLenum internalFormat;
  GLenum format, type;       // upload / read-back layout matching the device's memory layout
  GLint swizzle[4];          // GL_RED.. / GL_ONE: how the sampler sees the channels
  int compressed;
  int depth;
};
// 1 and *out when the format maps onto GL at all.
int GlLookupFormat(GpuFormat format, GlFormat* out);
// Bytes of one row of a level of the given width (blocks for DXTn), and its row count.
int GlRowBytes(GpuFormat format, int width);
int GlRowCount(GpuFormat format, int height);

// ---- programs ----------------------------------------------------------------------
struct GlProgram {
  GLuint id;
  GLint targetSize, flat, alphaTest, alphaFunc, alphaRef, tfactor;
  GLint colorStage, alphaStage, stageTexture;   // the texture-stage program only
};
// Builds a program from the built-in archive: the screen vertex program and
// fs_common followed by `fragmentFile` with `defines` lines in front. 0 / -1.
int GlBuildProgram(const char* fragmentFile, const std::string& defines, GlProgram* out);
void GlDeleteProgram(GlProgram* program);
