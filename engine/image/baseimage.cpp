// Base image creation, pixel access, copies, stretches, mirroring, rotation,
// mipmap halving and alpha analysis.
#include <climits>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "engine/image/convert_internal.h"

namespace {

// Returns what LogFormat returns, and the exported calls hand that straight back as their failure
// result.
int NoImage(const char* call) { return LogFormat("%s: 画像のレコードがありません", call); }

// The caller sets image->format first, since pixelBytes is read here; zero width or height is
// accepted, but a negative size or a zero pixel size is refused.
int CreateWithFormat(int width, int height, BASEIMAGE* image) {
  if (width < 0 || height < 0 || image->format.pixelBytes == 0)
    return LogFormat("%d x %d, 1 ピクセル %d バイトの画像は作れません", width, height, image->format.pixelBytes);
  // Rows are padded to a multiple of 4 bytes: width 3 at 3 bytes per pixel is 9 bytes, rounded up
  // to a pitch of 12.
  size_t pitch = (size_t(width) * image->format.pixelBytes + 3) & ~size_t(3);
  size_t bytes = pitch * size_t(height);
  // The pitch is stored in an int field, so it must fit in INT_MAX as well as keep the whole
  // buffer under MAX_IMAGE_BYTES.
  if (pitch > INT_MAX || bytes > MAX_IMAGE_BYTES)
    return LogFormat("%d x %d の画像は大きすぎます", width, height);
  // A 0 x N image still gets a one-byte buffer, so a successful creation always leaves pixels
  // non-null.
  void* p = QV_ALLOC(bytes ? bytes : 1);
  if (p == nullptr) return LogFormat("%d x %d の画像のメモリを確保できませんでした", width, height);
  image->width = width;
  image->height = height;
  image->pitch = int(pitch);
  image->pixels = p;
  image->mipCount = 0;
  return 0;
}

// No bounds check; ptrdiff_t keeps y * pitch from overflowing int on tall images.
uint8_t* PixelAt(const BASEIMAGE* image, int x, int y) {
  return static_cast<uint8_t*>(image->pixels) + ptrdiff_t(y) * image->pitch +
         ptrdiff_t(x) * image->format.pixelBytes;
}

bool Inside(const BASEIMAGE* image, int x, int y) {
  return x >= 0 && y >= 0 && x < image->width && y < image->height;
}

// Widens or narrows one channel to 8 bits by shifting: a 5-bit value of 31 becomes 31 << 3 = 248,
// and a 10-bit channel keeps its top 8 bits; a channel of width 0 reads as 0.
uint32_t LeftAlign(uint32_t pixel, uint32_t mask, int shift, int width) {
  uint32_t v = (pixel & mask) >> (shift & 31);
  if (width == 0) return 0;
  if (width >= 8) return (v >> (width - 8)) & 0xFF;
  return (v << (8 - width)) & 0xFF;
}

void SwapBytes(uint8_t* a, uint8_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    uint8_t t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// Swaps pixels from both ends toward the middle, so an odd width leaves its middle pixel where it
// is.
void ReverseRow(uint8_t* row, int width, int bytes) {
  for (int j = 0, k = width - 1; j < k; ++j, --k) SwapBytes(row + j * bytes, row + k * bytes, bytes);
}

}  // namespace

extern "C" int CreateARGB8BaseImage(int width, int height, BASEIMAGE* image) {
  if (!image) return NoImage("CreateARGB8BaseImage");
  SetARGB8ColorFormat(&image->format);
  return CreateWithFormat(width, height, image);
}

extern "C" int CreateXRGB8BaseImage(int width, int height, BASEIMAGE* image) {
  if (!image) return NoImage("CreateXRGB8BaseImage");
  SetXRGB8ColorFormat(&image->format);
  return CreateWithFormat(width, height, image);
}

extern "C" int CreateBaseImage(int width, int height, const COLORFORMAT* format, BASEIMAGE* image) {
  if (!image || !format) return NoImage("CreateBaseImage");
  // When format already is the image's own record, the copy is skipped, since memcpy must not copy
  // a block onto itself.
  if (&image->format != format) std::memcpy(&image->format, format, sizeof(COLORFORMAT));
  return CreateWithFormat(width, height, image);
}

// Null is a no-op; the whole record, format included, is zeroed, so pixels is null afterwards and
// a second release frees nothing.
extern "C" int ReleaseBaseImage(BASEIMAGE* image) {
  if (!image) return 0;
  if (image->pixels) QV_FREE(image->pixels);
  std::memset(image, 0, sizeof(*image));
  return 0;
}

// Compression 1 uses 8-byte blocks and 2 to 5 use 16-byte blocks; bad input gives -1, which the
// caller treats as an error.
int64_t DxtLevelBytes(int compression, int width, int height, int level) {
  if (compression < 1 || compression > 5 || width < 0 || height < 0 || level < 0) return -1;
  const int64_t block = compression == 1 ? 8 : 16;
  // Level 0 divides without rounding up, so a 6 x 6 image counts one block per side, while later
  // levels round up.
  if (level == 0) return int64_t(width / 4) * (height / 4) * block;
  // A level below 4 pixels on a side still takes a whole block of it.
  const int64_t w = level < 31 && width >> level > 0 ? width >> level : 1;
  // Shifts of 31 or more, or a side that shifts down to 0, count as 1 pixel: for 64 x 64, level 5
  // is 2 x 2 and level 7 is 1 x 1, each one block.
  const int64_t h = level < 31 && height >> level > 0 ? height >> level : 1;
  return ((w + 3) / 4) * ((h + 3) / 4) * block;
}

// Adds up the bytes of all mip levels; a mipCount of 0 or 1 counts as one level, and compression
// values above 5 are refused before the loop.
extern "C" int GetBaseImageDataSize(const BASEIMAGE* image) {
  if (!image) return NoImage("GetBaseImageDataSize");
  const int compression = image->format.compression;
  if (compression > 5) return LogFormat("GetBaseImageDataSize: 圧縮形式 %d はありません", compression);
  const int levels = image->mipCount > 1 ? image->mipCount : 1;
  // level starts as the uncompressed level 0 size, pitch times height; every uncompressed level
  // after it is a quarter of the one before.
  long long total = 0, level = (long long)image->pitch * image->height;
  for (int i = 0; i < levels; ++i) {
    if (compression != 0) {
      level = DxtLevelBytes(compression, image->width, image->height, i);
    } else if (i > 0) {
      level /= 4;
      // Uncompressed levels never count under 8 bytes: a 16384-byte base gives 4096, 1024, 256,
      // 64, 16, then 8 and 8.
      if (level < 8) level = 8;
    }
    // Catches the -1 from DxtLevelBytes, and totals that would no longer fit the int result.
    if (level < 0 || total + level > INT_MAX)
      return LogFormat("GetBaseImageDataSize: %d x %d の画像の大きさが正しくありません", image->width, image->height);
    total += level;
  }
  return int(total);
}

// Zeroes the bytes of the rectangle clipped to the image; a null, compressed or pixel-less image,
// or a rectangle wholly outside, returns 0 without touching anything.
extern "C" int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int w, int h) {
  if (!image || image->format.compression != 0 || image->pixels == nullptr) return 0;
  int x1 = x < 0 ? 0 : x, y1 = y < 0 ? 0 : y;
  int x2 = x + w > image->width ? image->width : x + w;
  int y2 = y + h > image->height ? image->height : y + h;
  if (x2 <= x1 || y2 <= y1) return 0;
  for (int j = y1; j < y2; ++j)
    std::memset(PixelAt(image, x1, j), 0, size_t(x2 - x1) * image->format.pixelBytes);
  return 0;
}

// The image exists, its DXT data (if any) is decoded and (x, y) is inside
// it; false after logging why not.
static bool PixelReachable(const char* call, BASEIMAGE* image, int x, int y) {
  if (!image) {
    NoImage(call);
    return false;
  }
  // A failed decode returns false without a message logged here.
  if (image->format.compression != 0 && DecodeBaseImageDxt(image) != 0) return false;
  if (Inside(image, x, y)) return true;
  LogFormat("%s: 座標 (%d, %d) は %d x %d の画像の外です", call, x, y, image->width, image->height);
  return false;
}

// The colour is converted through the image's format and written as pixelBytes bytes at (x, y).
extern "C" int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int r, int g, int b, int a) {
  if (!PixelReachable("SetBaseImagePixel", image, x, y)) return -1;
  WritePixelBytes(PixelAt(image, x, y), image->format.pixelBytes,
                  ColorToPixel(&image->format, r, g, b, a));
  return 0;
}

extern "C" int GetBaseImagePixel(BASEIMAGE* image, int x, int y, uint32_t* r, uint32_t* g,
                                 uint32_t* b, uint32_t* a) {
  if (!PixelReachable("GetBaseImagePixel", image, x, y)) return -1;
  uint32_t p = ReadPixelBytes(PixelAt(image, x, y), image->format.pixelBytes);
  // One-byte pixels are palette indices, and each palette entry holds blue, green, red and alpha
  // in that order.
  if (image->format.pixelBytes == 1) {
    const uint8_t* e = image->format.palette[p];
    if (r) *r = e[2];
    if (g) *g = e[1];
    if (b) *b = e[0];
    if (a) *a = e[3];
    return 0;
  }
  return PixelToColor(&image->format, p, r, g, b, a);
}

// Packs the pixel as alpha, red, green, blue from the top byte down; a point outside the image
// gives 0, the same as black, and rawPixel is then 0 too.
extern "C" uint32_t GetBaseImagePixelPacked(const BASEIMAGE* image, int x, int y,
                                            uint32_t* rawPixel) {
  if (rawPixel) *rawPixel = 0;
  if (image->format.compression != 0) {
    // The block holding the pixel is decoded as the whole image would be.
    uint32_t argb = 0;
    if (ReadDxtPixel(image, x, y, &argb) != 0) return 0;
    // For compressed images rawPixel receives the decoded colour, not the stored block bytes.
    if (rawPixel) *rawPixel = argb;
    return argb;
  }
  if (!Inside(image, x, y)) return 0;
  const COLORFORMAT& f = image->format;
  uint32_t p = ReadPixelBytes(PixelAt(image, x, y), f.pixelBytes);
  if (rawPixel) *rawPixel = p;
  if (f.pixelBytes == 1) {
    const uint8_t* e = f.palette[p];
    // Palette pixels come back with 0 in the top byte, whatever alpha the entry holds.
    return uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
  }
  uint32_t v = LeftAlign(p, f.redMask, f.redShift, f.redWidth) << 16 |
               LeftAlign(p, f.greenMask, f.greenShift, f.greenWidth) << 8 |
               LeftAlign(p, f.blueMask, f.blueShift, f.blueWidth);
  // Alpha is only packed when the format has an alpha field; otherwise the top byte stays 0.
  if (f.alphaWidth) v |= LeftAlign(p, f.alphaMask, f.alphaShift, f.alphaWidth) << 24;
  return v;
}

// Clips both rectangles and lets ConvertPixels convert between the two formats; nothing
// overlapping is success.
extern "C" int BltBaseImage(int srcX, int srcY, int w, int h, int dstX, int dstY, BASEIMAGE* src,
                            BASEIMAGE* dst) {
  if (!src || !dst) return NoImage("BltBaseImage");
  if (src->format.compression != 0 && DecodeBaseImageDxt(src) != 0) return -1;
  if (dst->format.compression != 0 && DecodeBaseImageDxt(dst) != 0) return -1;
  // A negative source origin shifts the destination by the same amount: srcX -3, w 10, dstX 5
  // becomes srcX 0, w 7, dstX 8.
  if (srcX < 0) { dstX -= srcX; w += srcX; srcX = 0; }
  if (srcY < 0) { dstY -= srcY; h += srcY; srcY = 0; }
  if (dstX < 0) { srcX -= dstX; w += dstX; dstX = 0; }
  if (dstY < 0) { srcY -= dstY; h += dstY; dstY = 0; }
  // After the origins are clipped, the size is cut to whatever fits in both images.
  if (w > dst->width - dstX) w = dst->width - dstX;
  if (h > dst->height - dstY) h = dst->height - dstY;
  if (w > src->width - srcX) w = src->width - srcX;
  if (h > src->height - srcY) h = src->height - srcY;
  if (w <= 0 || h <= 0) return 0;
  PixelRect r = {srcX, srcY, srcX + w, srcY + h};
  int result = ConvertPixels(dst->pixels, dst->pitch, &dst->format, src->pixels, src->pitch,
                             &src->format, nullptr, 0, nullptr, dstX, dstY, &r, 0, 0, 0, 0, 0, 0, 0,
                             1);
  return result < 0 ? LogFormat("BltBaseImage: この形式の間では画素を写せません") : 0;
}

// Four-argument C++ overload that copies the whole source; it forwards to BltBaseImageWhole.
int BltBaseImage(int dstX, int dstY, BASEIMAGE* src, BASEIMAGE* dst) {
  return BltBaseImageWhole(dstX, dstY, src, dst);
}

extern "C" int BltBaseImageWhole(int dstX, int dstY, BASEIMAGE* src, BASEIMAGE* dst) {
  if (!src || !dst) return NoImage("BltBaseImageWhole");
  return BltBaseImage(0, 0, src->width, src->height, dstX, dstY, src, dst);
}

// Both rectangles must lie inside their images with positive size; when the sizes match, the plain
// copy is used instead.
extern "C" int StretchBltBaseImage(int srcX1, int srcY1, int srcX2, int srcY2, BASEIMAGE* src,
                                   int dstX1, int dstY1, int dstX2, int dstY2, BASEIMAGE* dst,
                                   int bilinear) {
  if (!src || !dst) return NoImage("StretchBltBaseImage");
  if (!(0 <= srcX1 && srcX1 < srcX2 && srcX2 <= src->width && 0 <= srcY1 && srcY1 < srcY2 &&
        srcY2 <= src->height))
    return LogFormat("StretchBltBaseImage: 転送元の範囲 (%d, %d)-(%d, %d) が正しくありません", srcX1, srcY1, srcX2, srcY2);
  if (!(0 <= dstX1 && dstX1 < dstX2 && dstX2 <= dst->width && 0 <= dstY1 && dstY1 < dstY2 &&
        dstY2 <= dst->height))
    return LogFormat("StretchBltBaseImage: 転送先の範囲 (%d, %d)-(%d, %d) が正しくありません", dstX1, dstY1, dstX2, dstY2);
  const int sw = srcX2 - srcX1, sh = srcY2 - srcY1, dw = dstX2 - dstX1, dh = dstY2 - dstY1;
  if (sw == dw && sh == dh) return BltBaseImage(srcX1, srcY1, sw, sh, dstX1, dstY1, src, dst);
  if (src->format.compression != 0 && DecodeBaseImageDxt(src) != 0) return -1;
  if (dst->format.compression != 0 && DecodeBaseImageDxt(dst) != 0) return -1;
  // Steps are in 16.16 fixed point: sw 4 over dw 8 gives 0x8000, so each target pixel advances
  // half a source pixel, and nearest sampling takes the integer part.
  const uint32_t stepX = uint32_t((uint64_t(sw) << 16) / uint32_t(dw));
  const uint32_t stepY = uint32_t((uint64_t(sh) << 16) / uint32_t(dh));
  uint32_t fyPos = uint32_t(srcY1) << 16;
  for (int y = dstY1; y < dstY2; ++y, fyPos += stepY) {
    uint32_t fxPos = uint32_t(srcX1) << 16;
    int sy = int(fyPos >> 16);
    for (int x = dstX1; x < dstX2; ++x, fxPos += stepX) {
      int sx = int(fxPos >> 16);
      uint32_t c[4];
      if (!bilinear) {
        GetBaseImagePixel(src, sx, sy, &c[0], &c[1], &c[2], &c[3]);
      } else {
        // The right and bottom neighbours of the last column and row are the
        // edge pixels themselves.
        int sx1 = sx + 1 < src->width ? sx + 1 : sx;
        int sy1 = sy + 1 < src->height ? sy + 1 : sy;
        uint32_t q[4][4];
        GetBaseImagePixel(src, sx, sy, &q[0][0], &q[0][1], &q[0][2], &q[0][3]);
        GetBaseImagePixel(src, sx1, sy, &q[1][0], &q[1][1], &q[1][2], &q[1][3]);
        GetBaseImagePixel(src, sx, sy1, &q[2][0], &q[2][1], &q[2][2], &q[2][3]);
        GetBaseImagePixel(src, sx1, sy1, &q[3][0], &q[3][1], &q[3][2], &q[3][3]);
        // Weights come from the 16-bit fractions: fx 0x8000 with fy 0 gives w00 = 32767 * 65535 >>
        // 16 = 32766 and w10 = 32767, so the two columns mix about evenly.
        uint32_t fx = fxPos & 0xFFFF, fy = fyPos & 0xFFFF;
        uint32_t w00 = uint32_t((uint64_t(65535 - fx) * (65535 - fy)) >> 16);
        uint32_t w10 = uint32_t((uint64_t(fx) * (65535 - fy)) >> 16);
        uint32_t w01 = uint32_t((uint64_t(65535 - fx) * fy) >> 16);
        uint32_t w11 = uint32_t((uint64_t(fx) * fy) >> 16);
        for (int k = 0; k < 4; ++k)
          c[k] = uint32_t((uint64_t(w00) * q[0][k] + uint64_t(w10) * q[1][k] +
                           uint64_t(w01) * q[2][k] + uint64_t(w11) * q[3][k]) >> 16);
      }
      // Each target pixel goes through the format conversion one at a time.
      SetBaseImagePixel(dst, x, y, int(c[0]), int(c[1]), int(c[2]), int(c[3]));
    }
  }
  return 0;
}

// Mirrors in place, row by row; empty, compressed, or over-4-byte-pixel images are refused.
extern "C" int ReverseBaseImageH(BASEIMAGE* image) {
  if (!image) return NoImage("ReverseBaseImageH");
  const int bytes = image->format.pixelBytes;
  if (image->width <= 0 || image->height <= 0 || image->format.compression != 0 || bytes < 1 ||
      bytes > 4)
    return LogFormat("ReverseBaseImageH: 空の画像、圧縮された画像、1 ピクセル %d バイトの画像は反転できません", bytes);
  for (int y = 0; y < image->height; ++y) ReverseRow(PixelAt(image, 0, y), image->width, bytes);
  return 0;
}

// Swaps each pixel (x, y) of the top half with (w-1-x, h-1-y); an image of height 0 or 1 only gets
// the middle-row pass, if any.
extern "C" int RotateBaseImage180(BASEIMAGE* image) {
  if (!image) return NoImage("RotateBaseImage180");
  const int bytes = image->format.pixelBytes;
  if (image->format.compression != 0 || bytes < 1 || bytes > 4)
    return LogFormat("RotateBaseImage180: 圧縮された画像、1 ピクセル %d バイトの画像は回転できません", bytes);
  const int w = image->width, h = image->height;
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* top = PixelAt(image, 0, y);
    uint8_t* bottom = PixelAt(image, 0, h - 1 - y);
    for (int x = 0; x < w; ++x) SwapBytes(top + x * bytes, bottom + (w - 1 - x) * bytes, bytes);
  }
  // The middle row of an odd height turns about its own centre.
  if (h % 2 == 1 && w > 0) ReverseRow(PixelAt(image, 0, h / 2), w, bytes);
  return 0;
}

// Box filter: each target pixel is the per-channel average of a 2 x 2 source block, or of a 2 x 1
// pair when one source side is 1; sides other than 1 must be even.
extern "C" int HalveBaseImage(const COLORFORMAT* f, void* dstPixels, int dstPitch,
                              const void* srcPixels, int srcPitch, int dstX, int dstY, int srcX,
                              int srcY, int srcWidth, int srcHeight) {
  if (!f || !dstPixels || !srcPixels) return NoImage("HalveBaseImage");
  const int bytes = f->pixelBytes;
  if ((bytes != 2 && bytes != 4) || srcWidth <= 0 || srcHeight <= 0 ||
      (srcWidth != 1 && srcWidth % 2) || (srcHeight != 1 && srcHeight % 2))
    return LogFormat("HalveBaseImage: 1 ピクセル %d バイト、%d x %d の画像は半分にできません", bytes, srcWidth,
                     srcHeight);
  const int stepX = srcWidth == 1 ? 0 : 1, stepY = srcHeight == 1 ? 0 : 1;
  // shift counts the halved axes, so four pixels sum and shift by 2; the average truncates, so
  // channel values 1, 2, 2, 2 give 7 >> 2 = 1.
  const int shift = stepX + stepY;
  const int dw = srcWidth == 1 ? 1 : srcWidth / 2, dh = srcHeight == 1 ? 1 : srcHeight / 2;
  const uint32_t masks[4] = {f->redMask, f->greenMask, f->blueMask, f->alphaMask};
  const int shifts[4] = {f->redShift & 31, f->greenShift & 31, f->blueShift & 31, f->alphaShift & 31};
  const uint8_t* s0 = static_cast<const uint8_t*>(srcPixels);
  uint8_t* d0 = static_cast<uint8_t*>(dstPixels);
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      const int sx = srcX + x * 2, sy = srcY + y * 2;
      uint64_t sums[4] = {0, 0, 0, 0};
      for (int by = 0; by <= stepY; ++by) {
        for (int bx = 0; bx <= stepX; ++bx) {
          uint32_t p = ReadPixelBytes(s0 + ptrdiff_t(sy + by) * srcPitch + (sx + bx) * bytes, bytes);
          for (int c = 0; c < 4; ++c) sums[c] += (p & masks[c]) >> shifts[c];
        }
      }
      // Bits outside the four channels are taken from spareMask rather than from the source.
      uint32_t out = f->spareMask;
      for (int c = 0; c < 4; ++c) out |= (uint32_t(sums[c] >> shift) << shifts[c]) & masks[c];
      WritePixelBytes(d0 + ptrdiff_t(dstY + y) * dstPitch + (dstX + x) * bytes, bytes, out);
    }
  }
  return 0;
}

// Returns -1 for compressed data, 0 with no alpha field, 1 when all pixels are opaque, 2 when some
// are fully transparent and the rest opaque, and 3 when any is partly transparent; an empty image
// gives 1.
extern "C" int CheckBaseImageAlpha(const BASEIMAGE* image) {
  const COLORFORMAT& f = image->format;
  if (f.compression != 0) return -1;
  const int bytes = f.pixelBytes;
  bool zeroSeen = false;
  if (bytes == 1) {
    // Only palette entries that some pixel actually uses are judged.
    bool used[256] = {};
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) used[*PixelAt(image, x, y)] = true;
    for (int i = 0; i < 256; ++i) {
      if (!used[i]) continue;
      uint8_t a = f.palette[i][3];
      if (a != 0 && a != 255) return 3;
      if (a == 0) zeroSeen = true;
    }
    return zeroSeen ? 2 : 1;
  }
  if (f.alphaWidth == 0) return 0;
  // A 32-bit alpha field is special-cased because shifting 1 by 32 is undefined; an 8-bit field
  // gives a max of 255.
  const uint32_t max = f.alphaWidth >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << f.alphaWidth) - 1;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      uint32_t a = (ReadPixelBytes(PixelAt(image, x, y), bytes) & f.alphaMask) >> (f.alphaShift & 31);
      if (a != 0 && a != max) return 3;
      if (a == 0) zeroSeen = true;
    }
  }
  return zeroSeen ? 2 : 1;
}
