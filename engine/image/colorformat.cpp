// Colour format descriptors and the colour <-> pixel value conversions.
#include <cstring>

#include "engine/image/baseimage.h"

namespace {

// Lowest set bit and the run of set bits from there; 0, 0 for an empty mask.
void DeriveChannel(uint32_t mask, uint8_t* shift, uint8_t* width) {
  *shift = 0;
  *width = 0;
  // __builtin_ctz has no defined result for 0, hence the early return.
  if (mask == 0) return;
  // Only the run of set bits starting at the lowest one is counted. 0x0F0 gives shift 4 and width
  // 4; 0x101 gives shift 0 and width 1.
  int s = __builtin_ctz(mask);
  int w = 0;
  while (s + w < 32 && (mask >> (s + w)) & 1u) ++w;
  *shift = uint8_t(s);
  *width = uint8_t(w);
}

// Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t BitsMask(int bits) {
  if (bits >= 32) return 0xFFFFFFFFu;
  if (bits <= 0) return 0;
  return (uint32_t(1) << bits) - 1;
}

// The 8-bit channels shared by the fixed formats: red at bit 16, green at 8, blue at 0, and no
// alpha. Each caller then sets the pixel size and the spare bits.
void SetByteChannels(COLORFORMAT* f) {
  f->compression = 0;
  f->channelCount = 0;
  f->channelBits = 0;
  f->floatFlag = 0;
  f->redWidth = f->greenWidth = f->blueWidth = 8;
  f->redShift = 16;
  f->greenShift = 8;
  f->blueShift = 0;
  f->redMask = 0xFF0000;
  f->greenMask = 0xFF00;
  f->blueMask = 0xFF;
  f->alphaWidth = 0;
  f->alphaShift = 0;
  f->alphaMask = 0;
}

// Scales an n-bit value to 0-255 (truncating), for channels narrower or wider than 8.
uint32_t ScaleTo8(uint32_t v, int width) {
  if (width <= 0) return 0;
  // Example: a 5-bit value of 31 gives 255, and 16 gives 16 * 255 / 31 = 131.
  return uint32_t(uint64_t(v) * 255 / BitsMask(width));
}

uint32_t PackChannel(int value, int width, int shift, uint32_t mask) {
  // Keeps the top width bits of an 8-bit value. For 5 bits, 200 >> 3 = 25.
  uint32_t v = uint32_t(value) >> ((8 - width) & 31);
  return (v << (shift & 31)) & mask;
}

}  // namespace

// One-byte pixels. The channel masks describe the palette entry expanded to 0x00RRGGBB, which is
// how the converter reads indexed sources.
extern "C" int SetPal8ColorFormat(COLORFORMAT* f) {
  SetByteChannels(f);
  f->pixelBytes = 1;
  f->colorBits = 8;
  f->spareMask = 0xFF000000u;
  f->spareShift = 24;
  f->spareWidth = 8;
  return 0;
}

extern "C" int SetGrey8ColorFormat(COLORFORMAT* f) {
  SetPal8ColorFormat(f);
  for (int i = 0; i < 256; ++i) {
    // Entry i is grey level i in all three colours.
    f->palette[i][0] = f->palette[i][1] = f->palette[i][2] = uint8_t(i);
    f->palette[i][3] = 0;
  }
  return 0;
}

extern "C" int SetRGB8ColorFormat(COLORFORMAT* f) {
  SetByteChannels(f);
  f->pixelBytes = 3;
  f->colorBits = 24;
  f->spareMask = 0;
  f->spareShift = 0;
  f->spareWidth = 0;
  return 0;
}

extern "C" int SetXRGB8ColorFormat(COLORFORMAT* f) {
  SetByteChannels(f);
  f->pixelBytes = 4;
  f->colorBits = 32;
  f->spareMask = 0xFF000000u;
  f->spareShift = 24;
  f->spareWidth = 8;
  return 0;
}

extern "C" int SetARGB8ColorFormat(COLORFORMAT* f) {
  SetByteChannels(f);
  f->pixelBytes = 4;
  f->colorBits = 32;
  f->alphaWidth = 8;
  f->alphaShift = 24;
  f->alphaMask = 0xFF000000u;
  f->spareMask = 0;
  f->spareShift = 0;
  f->spareWidth = 0;
  return 0;
}

// With both channelCount and channelBits nonzero, no masks are set and pixelBytes = count * bits /
// 8; four 16-bit channels give 8. Otherwise the spare mask is the bits inside bits that no channel
// uses. For 16 bits with 0x7C00, 0x3E0 and 0x1F, the spare mask is 0x8000.
extern "C" int MakeColorFormat(COLORFORMAT* f, int bits, uint32_t redMask, uint32_t greenMask,
                               uint32_t blueMask, uint32_t alphaMask, int channelCount,
                               int channelBits, int floatFlag) {
  std::memset(f, 0, sizeof(*f));
  if (channelCount != 0 && channelBits != 0) {
    f->channelCount = uint8_t(channelCount);
    f->channelBits = uint8_t(channelBits);
    f->floatFlag = uint8_t(floatFlag);
    f->pixelBytes = uint8_t(channelCount * channelBits / 8);
    return 0;
  }
  f->colorBits = uint8_t(bits);
  f->pixelBytes = uint8_t(bits / 8);
  f->redMask = redMask;
  f->greenMask = greenMask;
  f->blueMask = blueMask;
  f->alphaMask = alphaMask;
  DeriveChannel(redMask, &f->redShift, &f->redWidth);
  DeriveChannel(greenMask, &f->greenShift, &f->greenWidth);
  DeriveChannel(blueMask, &f->blueShift, &f->blueWidth);
  DeriveChannel(alphaMask, &f->alphaShift, &f->alphaWidth);
  f->spareMask = BitsMask(bits) & ~(redMask | greenMask | blueMask | alphaMask);
  DeriveChannel(f->spareMask, &f->spareShift, &f->spareWidth);
  return 0;
}

extern "C" COLORFORMAT* FixColorFormatSpareMask(COLORFORMAT* f) {
  // When the channel widths add up to colorBits, no bit is spare. Otherwise the unused bits below
  // colorBits are spare.
  int sum = f->redWidth + f->greenWidth + f->blueWidth + f->alphaWidth;
  if (sum == f->colorBits)
    f->spareMask = 0;
  else
    f->spareMask =
        BitsMask(f->colorBits) & ~(f->redMask | f->greenMask | f->blueMask | f->alphaMask);
  DeriveChannel(f->spareMask, &f->spareShift, &f->spareWidth);
  return f;
}

extern "C" uint32_t ColorToPixel(const COLORFORMAT* f, int r, int g, int b, int a) {
  // Distance is squared RGB distance. Entries are stored blue, green, red, hence indices 2, 1 and
  // 0.
  if (f->pixelBytes == 1) {
    // Nearest palette entry; the first minimum wins.
    int best = 0;
    long bestDist = -1;
    for (int i = 0; i < 256; ++i) {
      long dr = long(f->palette[i][2]) - r, dg = long(f->palette[i][1]) - g,
           db = long(f->palette[i][0]) - b;
      long d = dr * dr + dg * dg + db * db;
      if (bestDist < 0 || d < bestDist) {
        bestDist = d;
        best = i;
      }
    }
    return uint32_t(best);
  }
  uint32_t p = PackChannel(r, f->redWidth, f->redShift, f->redMask) |
               PackChannel(g, f->greenWidth, f->greenShift, f->greenMask) |
               PackChannel(b, f->blueWidth, f->blueShift, f->blueMask);
  // Spare bits are set to ones in every packed pixel.
  p |= f->spareMask;
  if (f->alphaWidth != 0) p |= PackChannel(a, f->alphaWidth, f->alphaShift, f->alphaMask);
  return p;
}

extern "C" int PixelToColor(const COLORFORMAT* f, uint32_t pixel, uint32_t* r, uint32_t* g,
                            uint32_t* b, uint32_t* a) {
  uint32_t rv = (pixel & f->redMask) >> (f->redShift & 31);
  uint32_t gv = (pixel & f->greenMask) >> (f->greenShift & 31);
  uint32_t bv = (pixel & f->blueMask) >> (f->blueShift & 31);
  uint32_t av = (pixel & f->alphaMask) >> (f->alphaShift & 31);
  // Values already in bytes are kept as they are. Any other width is scaled to 0-255.
  bool bytes = f->redWidth == 8 && f->greenWidth == 8 && f->blueWidth == 8;
  if (!bytes) {
    rv = ScaleTo8(rv, f->redWidth);
    gv = ScaleTo8(gv, f->greenWidth);
    bv = ScaleTo8(bv, f->blueWidth);
  }
  if (f->alphaWidth == 0)
    av = 0;
  else if (f->alphaWidth != 8 || !bytes)
    av = ScaleTo8(av, f->alphaWidth);
  if (r) *r = rv;
  if (g) *g = gv;
  if (b) *b = bv;
  if (a) *a = av;
  return 0;
}

// Narrowing drops low bits: 8 to 5 turns 200 into 25. Widening shifts and fills the new low bits
// in proportion: 5 to 8 turns 31 into 248 + 7 = 255, and 16 into 128 + 3 = 131.
uint32_t AdaptChannelWidth(uint32_t v, int s, int d) {
  if (s >= d) return (s - d) >= 32 ? 0 : v >> (s - d);
  if (s <= 0) return 0;
  int up = d - s;
  uint64_t widened = (uint64_t(v) << up) + uint64_t(v) * BitsMask(up) / BitsMask(s);
  return uint32_t(widened);
}

// Palettes, spare bits and compression are not compared.
bool SameColorLayout(const COLORFORMAT& a, const COLORFORMAT& b) {
  return a.pixelBytes == b.pixelBytes && a.redMask == b.redMask && a.greenMask == b.greenMask &&
         a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}
