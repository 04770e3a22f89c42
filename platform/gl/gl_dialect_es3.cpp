// The device's calls for OpenGL ES 3.0 as WebGL 2 offers it. ES has no
// BGRA layouts, texture swizzles, border clamping, polygon modes or
// first-vertex flat shading: formats are stored in their natural channel
// order (BGRA memory converted on upload and back on read-back), the
// border address clamps to the edge, only fill is drawn, and the programs
// read vertex colours in Direct3D's byte order themselves.
#include <cstring>
#include <string>

#include "platform/gl/gl_dialect.h"
#include "platform/gpu.h"

namespace {

// ---- pixel conversions between the device's memory and GL's layouts ----

// A8R8G8B8 memory (B, G, R, A bytes) <-> RGBA bytes; the same swap both ways.
void SwapRedBlue(const uint8_t* in, uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i, in += 4, out += 4) {
    const uint8_t b = in[0], g = in[1], r = in[2], a = in[3];
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
  }
}

// X8R8G8B8 memory -> RGB bytes (the texture has no alpha, so it samples as 1).
void BgrxToRgb(const uint8_t* in, uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i, in += 4, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// RGBA read-back of an RGB target -> X8R8G8B8 memory with the X byte 255.
void RgbaToBgrx(const uint8_t* in, uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i, in += 4, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = 255;
  }
}

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A1R5G5B5 (alpha in the top bit) <-> R5G5B5A1 (alpha in the bottom bit).
void Argb1555ToRgba5551(const uint8_t* in, uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i) {
    const uint16_t v = Load16(in + 2 * i);
    Store16(out + 2 * i, static_cast<uint16_t>((v << 1) | (v >> 15)));
  }
}
// ES reads an RGB5_A1 target back only as RGBA bytes; each 8-bit channel
// is its 5-bit value widened, so the top bits are the stored ones.
void Rgba8ToArgb1555(const uint8_t* in, uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i, in += 4)
    Store16(out + 2 * i, static_cast<uint16_t>(((in[3] >> 7) << 15) | ((in[0] >> 3) << 10) | ((in[1] >> 3) << 5) |
                                               (in[2] >> 3)));
}
// X1R5G5B5: the unused bit uploads as opaque.
void Xrgb1555ToRgba5551(const uint8_t* in, uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i) Store16(out + 2 * i, static_cast<uint16_t>((Load16(in + 2 * i) << 1) | 1));
}

// A4R4G4B4 (alpha in the top nibble) <-> R4G4B4A4.
void Argb4444ToRgba4444(const uint8_t* in, uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i) {
    const uint16_t v = Load16(in + 2 * i);
    Store16(out + 2 * i, static_cast<uint16_t>((v << 4) | (v >> 12)));
  }
}
void Rgba4444ToArgb4444(const uint8_t* in, uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i) {
    const uint16_t v = Load16(in + 2 * i);
    Store16(out + 2 * i, static_cast<uint16_t>((v >> 4) | (v << 12)));
  }
}

using Convert = void (*)(const uint8_t*, uint8_t*, int);

struct Row {
  GpuFormat format;
  GLenum internalFormat, glFormat, type;
  int compressed, depth;
  int glBytes;
  Convert toGl;
  GLenum readFormat, readType;
  int readBytes;
  Convert fromGl;
};

// Formats ES cannot show in the device's terms without a swizzle (red-only
// float and 16-bit formats that must read 1 in green and blue, signed
// pairs, 32-bit depth) are left out: the device reports them unsupported.
constexpr Row kFormats[] = {
    {GPU_FMT_A8R8G8B8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, 4, SwapRedBlue, GL_RGBA, GL_UNSIGNED_BYTE, 4,
     SwapRedBlue},
    {GPU_FMT_X8R8G8B8, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0, 0, 3, BgrxToRgb, GL_RGBA, GL_UNSIGNED_BYTE, 4,
     RgbaToBgrx},
    {GPU_FMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_A1R5G5B5, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0, 0, 2, Argb1555ToRgba5551, GL_RGBA,
     GL_UNSIGNED_BYTE, 4, Rgba8ToArgb1555},
    {GPU_FMT_X1R5G5B5, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0, 0, 2, Xrgb1555ToRgba5551, GL_RGBA,
     GL_UNSIGNED_BYTE, 4, Rgba8ToArgb1555},
    {GPU_FMT_A4R4G4B4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0, 0, 2, Argb4444ToRgba4444, GL_RGBA,
     GL_UNSIGNED_SHORT_4_4_4_4, 2, Rgba4444ToArgb4444},
    // Luminance keeps its ES 2 unsized forms, which sample as (L, L, L, 1)
    // and (L, L, L, A) without a swizzle.
    {GPU_FMT_L8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_A8L8, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 0, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 0, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 0, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 1, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 1, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 1, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 1, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 1, 0, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0, 1, 0, nullptr, 0, 0, 0, nullptr},
    {GPU_FMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0, 1, 0, nullptr, 0, 0, 0, nullptr},
};

constexpr GLint kNoSwizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};

void NoSwizzle(const GLint*) {}
void FillOnly(uint32_t) {}

// Four normalised bytes as they lie in memory (B, G, R, A): the programs
// turn them round (EsAdaptSource).
void BytesColorAttribute(GLuint index, GLsizei stride, uintptr_t offset) {
  glVertexAttribPointer(index, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offset));
}

// ES always takes the last vertex of a primitive for flat shading.
void LastVertexProvokes() {}

void EsReadBgra(int width, int height, void* out) {
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
  uint8_t* p = static_cast<uint8_t*>(out);
  SwapRedBlue(p, p, width * height);
}

// The vertex colour inputs are declared under another name holding the
// bytes as GL reads them, and the program's own name becomes their
// Direct3D order.
void EsAdaptSource(std::string* source) {
  for (const char* name : {"aDiffuse", "aSpecular"}) {
    const std::string decl = std::string("in vec4 ") + name + ";";
    const size_t at = source->find(decl);
    if (at == std::string::npos) continue;
    const std::string raw = std::string(name) + "Memory";
    source->replace(at, decl.size(),
                    "in vec4 " + raw + ";\n#define " + name + " (" + raw + ".bgra)");
  }
}

}  // namespace

int GlEs30Format(GpuFormat format, GlFormat* out) {
  for (const Row& r : kFormats) {
    if (r.format != format) continue;
    out->internalFormat = r.internalFormat;
    out->format = r.glFormat;
    out->type = r.type;
    std::memcpy(out->swizzle, kNoSwizzle, sizeof kNoSwizzle);
    out->compressed = r.compressed;
    out->depth = r.depth;
    out->glBytes = r.glBytes;
    out->toGl = r.toGl;
    out->readFormat = r.readFormat;
    out->readType = r.readType;
    out->readBytes = r.readBytes;
    out->fromGl = r.fromGl;
    return 1;
  }
  return 0;
}

const GlDialect kGlEs30 = {
    "OpenGL ES 3.0 (WebGL 2)",
    30,
    "WebGL 2 (OpenGL ES 3.0) is not available",
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n",
    GlEs30Format,
    GL_CLAMP_TO_EDGE,
    NoSwizzle,
    FillOnly,
    BytesColorAttribute,
    LastVertexProvokes,
    EsReadBgra,
    EsAdaptSource,
};
