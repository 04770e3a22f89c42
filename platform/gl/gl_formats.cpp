// Device formats in desktop OpenGL 3.3 (kGlCore33's table): each upload and read-back uses a
// GL layout that is byte for byte the device's memory layout, so locks need no conversion.
// The 32-bit colour kinds ask for an unsized RGBA texture: the driver then
// keeps the BGRA layout of the uploads instead of choosing RGBA8 for the
// sized name, which lets Mesa's software rasterizer take its 8-bit span
// path for plain sprites and saves a swizzle on every fetch elsewhere.
#include "platform/gl/gl_dialect.h"

namespace {
constexpr GLint RGBA[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
constexpr GLint RGB1[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
constexpr GLint LUM[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
constexpr GLint LUMA[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
constexpr GLint R111[4] = {GL_RED, GL_ONE, GL_ONE, GL_ONE};
constexpr GLint RG11[4] = {GL_RED, GL_GREEN, GL_ONE, GL_ONE};

struct Row {
  GpuFormat format;
  GLenum internalFormat, glFormat, type;
  const GLint* swizzle;
  int compressed, depth;
};
constexpr Row kFormats[] = {
    {GPU_FMT_A8R8G8B8, GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, RGBA, 0, 0},
    {GPU_FMT_X8R8G8B8, GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, RGB1, 0, 0},
    {GPU_FMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, RGB1, 0, 0},
    {GPU_FMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, RGB1, 0, 0},
    {GPU_FMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, RGBA, 0, 0},
    {GPU_FMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, RGBA, 0, 0},
    {GPU_FMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, RGBA, 0, 0},
    {GPU_FMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, RG11, 0, 0},
    {GPU_FMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, RGBA, 0, 0},
    {GPU_FMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, LUM, 0, 0},
    {GPU_FMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, LUMA, 0, 0},
    {GPU_FMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, RG11, 0, 0},
    {GPU_FMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, LUM, 0, 0},
    {GPU_FMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, R111, 0, 0},
    {GPU_FMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, RG11, 0, 0},
    {GPU_FMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, RGBA, 0, 0},
    {GPU_FMT_R32F, GL_R32F, GL_RED, GL_FLOAT, R111, 0, 0},
    {GPU_FMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, RG11, 0, 0},
    {GPU_FMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, RGBA, 0, 0},
    {GPU_FMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, RGBA, 1, 0},
    {GPU_FMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, RGBA, 1, 0},
    {GPU_FMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, RGBA, 1, 0},
    {GPU_FMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, RGBA, 1, 0},
    {GPU_FMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, RGBA, 1, 0},
    {GPU_FMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, RGBA, 0, 1},
    {GPU_FMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, RGBA, 0, 1},
    {GPU_FMT_D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, RGBA, 0, 1},
};
}  // namespace

int GlCore33Format(GpuFormat format, GlFormat* out) {
  for (const Row& r : kFormats) {
    if (r.format != format) continue;
    out->internalFormat = r.internalFormat;
    out->format = r.glFormat;
    out->type = r.type;
    for (int i = 0; i < 4; ++i) out->swizzle[i] = r.swizzle[i];
    out->compressed = r.compressed;
    out->depth = r.depth;
    return 1;
  }
  return 0;
}
