// S3 texture compression (DXT1-DXT5) blocks decoded into A8R8G8B8 pixels.
#include <climits>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/image/baseimage.h"

namespace {

// Held as 32-bit values so that sums and products such as 255*255 cannot overflow before the
// division.
struct Rgba {
  uint32_t r, g, b, a;
};

// Scales each field by 255 over its maximum: 0xF800 gives red 31*255/31 = 255, with green and blue
// 0. Alpha is always 255.
Rgba Expand565(uint16_t c) {
  return {uint32_t(c >> 11) * 255 / 31, uint32_t((c >> 5) & 63) * 255 / 63,
          uint32_t(c & 31) * 255 / 31, 255};
}

// Colour part of a block: 8 bytes, two 5:6:5 endpoints and 2-bit indices.
void DecodeColourBlock(const uint8_t* block, bool dxt1, Rgba out[16]) {
  uint16_t c0 = uint16_t(block[0] | block[1] << 8);
  uint16_t c1 = uint16_t(block[2] | block[3] << 8);
  Rgba p[4];
  p[0] = Expand565(c0);
  p[1] = Expand565(c1);
  // Four opaque colours, except in a DXT1 block with c1 >= c0. The 16-byte kinds always use the
  // four-colour form, whatever the endpoint order.
  if (!dxt1 || c1 < c0) {
    // The two middle colours sit at thirds between the ends: red 255 and 0 give 170 and 85.
    p[2] = {(2 * p[0].r + p[1].r) / 3, (2 * p[0].g + p[1].g) / 3, (2 * p[0].b + p[1].b) / 3, 255};
    p[3] = {(p[0].r + 2 * p[1].r) / 3, (p[0].g + 2 * p[1].g) / 3, (p[0].b + 2 * p[1].b) / 3, 255};
  } else {
    // A midpoint colour, and at index 3 the same colour with alpha 0.
    p[2] = {(p[0].r + p[1].r) / 2, (p[0].g + p[1].g) / 2, (p[0].b + p[1].b) / 2, 255};
    p[3] = p[2];
    p[3].a = 0;
  }
  // Two bits per pixel, with pixel 0 in the lowest bits; pixels run along each row of four, rows
  // from top to bottom.
  uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                  uint32_t(block[7]) << 24;
  for (int i = 0; i < 16; ++i) out[i] = p[(bits >> (2 * i)) & 3];
}

void ExplicitAlpha(const uint8_t* block, Rgba out[16]) {
  for (int i = 0; i < 16; ++i) {
    // Two pixels per byte, the even pixel in the low nibble; nibble 8 gives 8*255/15 = 136.
    uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
    out[i].a = nibble * 255 / 15;
  }
}

void InterpolatedAlpha(const uint8_t* block, Rgba out[16]) {
  uint32_t a[8];
  a[0] = block[0];
  a[1] = block[1];
  if (a[0] > a[1]) {
    // With a0 = 255 and a1 = 0, a[2] = 1530/7 = 218, down to a[7] = 255/7 = 36.
    for (int i = 2; i < 8; ++i) a[i] = ((8 - i) * a[0] + (i - 1) * a[1]) / 7;
  } else {
    // Otherwise four steps in fifths, with indices 6 and 7 fixed at 0 and 255.
    for (int i = 2; i < 6; ++i) a[i] = ((6 - i) * a[0] + (i - 1) * a[1]) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i].a = a[(bits >> (3 * i)) & 7];
}

// Premultiplied formats store colour x alpha; undo it. A pixel of alpha 0
// keeps the stored colour, as there is nothing to divide by.
void Unpremultiply(Rgba out[16]) {
  for (int i = 0; i < 16; ++i) {
    if (out[i].a == 0) continue;
    // Colour 64 at alpha 128 becomes 64*255/128 = 127.
    out[i].r = (out[i].r * 255 / out[i].a) & 0xFF;
    out[i].g = (out[i].g * 255 / out[i].a) & 0xFF;
    out[i].b = (out[i].b * 255 / out[i].a) & 0xFF;
  }
}

// One block of any of the five kinds into its 16 pixels, row by row.
void DecodeBlock(const uint8_t* in, int kind, Rgba px[16]) {
  if (kind == 1) {
    DecodeColourBlock(in, true, px);
    return;
  }
  // Kinds 2 to 5 hold alpha in the first 8 bytes. Alpha is written after the colour decode, which
  // had set every alpha to 255 or 0.
  DecodeColourBlock(in + 8, false, px);
  if (kind <= 3)
    ExplicitAlpha(in, px);
  else
    InterpolatedAlpha(in, px);
  if (kind == 2 || kind == 4) Unpremultiply(px);
}

}  // namespace

extern "C" int DecodeBaseImageDxt(BASEIMAGE* image) {
  if (!image) return LogFormat("DecodeBaseImageDxt: 画像のレコードがありません");
  const int kind = image->format.compression;
  if (kind == 0) return 0;
  if (kind < 1 || kind > 5 || image->pixels == nullptr || image->width < 0 || image->height < 0)
    return LogFormat("DecodeBaseImageDxt: 圧縮形式 %d, %d x %d の画像は展開できません", kind, image->width,
                     image->height);
  const size_t pitch = size_t(image->width) * 4;
  const size_t bytes = pitch * size_t(image->height);
  if (pitch > INT_MAX || bytes > MAX_IMAGE_BYTES)
    return LogFormat("DecodeBaseImageDxt: %d x %d の画像は大きすぎます", image->width, image->height);
  // Zeroed so that pixels past the last whole 4x4 block stay 0. A zero-sized image still gets one
  // byte.
  uint8_t* out = static_cast<uint8_t*>(QV_ALLOC_ZERO(bytes ? bytes : 1));
  if (out == nullptr) return LogFormat("DecodeBaseImageDxt: 展開先のメモリを確保できませんでした");
  const int blockBytes = kind == 1 ? 8 : 16;
  const uint8_t* in = static_cast<const uint8_t*>(image->pixels);
  // Only whole blocks are decoded: width 10 gives bw = 2, leaving columns 8 and 9 at zero.
  const int bw = image->width / 4, bh = image->height / 4;
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx, in += blockBytes) {
      Rgba px[16];
      DecodeBlock(in, kind, px);
      for (int i = 0; i < 16; ++i) {
        // For bx = 1, by = 0 and i = 5, the pixel lands at row 1, byte offset pitch + 20.
        uint8_t* d = out + (size_t(by) * 4 + i / 4) * pitch + (size_t(bx) * 4 + i % 4) * 4;
        // Stored as blue, green, red, alpha.
        d[0] = uint8_t(px[i].b);
        d[1] = uint8_t(px[i].g);
        d[2] = uint8_t(px[i].r);
        d[3] = uint8_t(px[i].a);
      }
    }
  }
  // The compressed block is freed and replaced. Only one level is written, so mipCount becomes 0.
  QV_FREE(image->pixels);
  image->pixels = out;
  image->pitch = int(pitch);
  image->mipCount = 0;
  SetARGB8ColorFormat(&image->format);
  return 0;
}

int ReadDxtPixel(const BASEIMAGE* image, int x, int y, uint32_t* argb) {
  const int kind = image->format.compression;
  *argb = 0;
  // Returns -1 for uncompressed data, no pixels or a negative point; *argb has already been set to
  // 0.
  if (kind < 1 || kind > 5 || image->pixels == nullptr || x < 0 || y < 0) return -1;
  // Pixels past the last whole block decode to 0, as in the whole-image decode.
  const int bw = image->width / 4, bh = image->height / 4;
  if (x >= image->width || y >= image->height) return -1;
  if (x / 4 >= bw || y / 4 >= bh) return 0;
  const int blockBytes = kind == 1 ? 8 : 16;
  // For width 16, (9, 5) reads block 1*4 + 2 = 6, and within it pixel 1*4 + 1 = 5.
  const uint8_t* in = static_cast<const uint8_t*>(image->pixels) + (size_t(y / 4) * size_t(bw) + size_t(x / 4)) * size_t(blockBytes);
  Rgba px[16];
  DecodeBlock(in, kind, px);
  const Rgba& p = px[(y % 4) * 4 + x % 4];
  *argb = p.a << 24 | p.r << 16 | p.g << 8 | p.b;
  return 0;
}
