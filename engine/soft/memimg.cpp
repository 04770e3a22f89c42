// Memory image stores, views, the shared colour descriptors, the blend
// tables and the draw parameter setters.
#include "engine/soft/memimg.h"

#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "engine/soft/soft_internal.h"

SoftDrawStateRecord SoftDrawState = {{}, 0, {0, 0, 0, 0}, 0, 255, 0xFFFFFF};
SoftRendererOptionsRecord SoftRendererOptions = {1};

int32_t BlendDiffTable[256][512];
int32_t BlendMulTable[256][256];
uint8_t BlendLerp6Table[64][64][64];

// The largest store we agree to allocate; a bigger request is refused before
// any size arithmetic can overflow.
static constexpr int64_t MAX_STORE_BYTES = int64_t(1) << 30;

// --- tables --------------------------------------------------------------

int InitMemImgTables() {
  for (int p = 0; p < 256; p++) {
    // Entries truncate toward zero: p = 128 and j = -255 give -128. Column 511 is a zero pad.
    for (int j = -255; j <= 255; j++) BlendDiffTable[p][j + 255] = p * j / 255;
    BlendDiffTable[p][511] = 0;
    // Running sums keep the multiplication table free of a product per entry.
    int sum = 0;
    for (int j = 0; j < 256; j++) {
      // The running sum makes entry j equal p * j / 255: for p = 128 and j = 255, the sum is
      // 32640, giving 128.
      BlendMulTable[p][j] = sum / 255;
      sum += p;
    }
  }
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++)
      for (int k = 0; k < 64; k++) BlendLerp6Table[i][j][k] = uint8_t((i * j + (63 - i) * k) / 63);
  SetMemImgBlendGraphParam(0, 0);
  return 0;
}

int SetMemImgDefaultFormat(int format) {
  SoftDrawState.defaultFormat = format;
  return 0;
}

int SetMemImgDrawArea(const int rect[4]) {
  std::memcpy(SoftDrawState.area, rect, sizeof(SoftDrawState.area));
  return 0;
}

int SetMemImgBlendMode(int mode, int param) {
  SoftDrawState.blendMode = mode;
  SoftDrawState.blendParam = param;
  return 0;
}

int SetMemImgDrawBright(uint32_t rgb) {
  SoftDrawState.bright = rgb;
  return 0;
}

void SetMemImgBlendGraphParam(int border, int range) {
  // The range plus one is the ramp's divisor. With border 128 and range 0: r = 1, k = 65536 and
  // off = -32640, so i = 127 clamps to 0, i = 128 gives 128 and i = 129 clamps to 255, a sharp
  // step at the border.
  int64_t r = int64_t(range) + 1;
  if (r <= 0) r = 1;  // a range of -1 or less would divide by zero or flip the ramp
  int64_t k = 65536 / r;
  int64_t off = 256 - (int64_t(border) * (k + 256)) / 256;
  for (int i = 0; i < 256; i++) {
    int64_t v = int64_t(i) * 256 / r + off;
    SoftDrawState.blendThreshold[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// --- descriptors -----------------------------------------------------------

namespace {
struct ColorFormatCache {
  COLORFORMAT formats[10];
  bool built[10];
};
ColorFormatCache FormatCache;

void FillSingleChannelFormat(COLORFORMAT* f, int bytes) {
  std::memset(f, 0, sizeof(*f));
  int bits = bytes * 8;
  uint32_t mask = bytes == 1 ? 0xFFu : 0xFFFFu;
  f->pixelBytes = uint8_t(bytes);
  f->colorBits = uint8_t(bits);
  f->redWidth = f->greenWidth = f->blueWidth = uint8_t(bits);
  f->redMask = f->greenMask = f->blueMask = mask;
}
}  // namespace

const COLORFORMAT* GetMemImgColorFormat(int format, int alpha, int palette) {
  int slot;
  if (format == 0 || format == 1) {
    // Format 0 uses slots 0 to 3 and format 1 slots 4 to 7, ordered alpha-with-palette, alpha
    // only, palette only, neither; formats 2 and 3 take slots 8 and 9.
    slot = format * 4 + (alpha ? 0 : 2) + (palette ? 0 : 1);
  } else if (format == 2 || format == 3) {
    slot = 6 + format;
  } else {
    return nullptr;
  }
  COLORFORMAT* f = &FormatCache.formats[slot];
  // Each descriptor is built once; later calls return the same pointer, which stores keep in their
  // base.
  if (FormatCache.built[slot]) return f;
  if (format == 0) {
    MakeColorFormat(f, palette ? 8 : alpha ? 32 : 16, 0xF800, 0x07E0, 0x001F,
                    alpha ? 0xFF0000 : 0, 0, 0, 0);
  } else if (format == 1) {
    MakeColorFormat(f, palette ? 8 : 32, 0xFF0000, 0xFF00, 0xFF, alpha ? 0xFF000000 : 0, 0, 0, 0);
  } else {
    FillSingleChannelFormat(f, format == 2 ? 1 : 2);
  }
  FormatCache.built[slot] = true;
  return f;
}

// --- stores ----------------------------------------------------------------

static int PixelBytesOf(int format, int palette, int alpha) {
  // Format must be 0 to 3. Palette stores use 1 byte, format 0 with alpha uses 4, and otherwise
  // the table gives 2, 4, 1 or 2.
  if (palette) return 1;
  static const int bytes[4] = {2, 4, 1, 2};
  if (format == 0 && alpha) return 4;
  return bytes[format];
}

int GetMemImgPixelBytes(const MEMIMG* image) {
  const MEMIMGBASE* b = image->base;
  return PixelBytesOf(b->formatIndex, b->paletteFlag, b->alphaFlag);
}

// Frees the blocks of a store (not the record itself).
static void FreeStoreBlocks(MEMIMGBASE* b) {
  // Pixels supplied by the caller are not freed, and paletteCopy lies inside the palette block, so
  // it has no free of its own.
  if (!b->userPixels) QV_FREE(b->pixelBuffer);
  QV_FREE(b->premultipliedBuffer);
  QV_FREE(b->runTable);
  QV_FREE(b->palette);
  b->pixelBuffer = b->premultipliedBuffer = b->runTable = b->palette = b->paletteCopy = nullptr;
  b->userPixels = 0;
}

// A failed creation frees what it had allocated and leaves no store, so
// nothing leaks and a retry with another size cannot reuse a block of the
// old one.
static int FailCreate(MEMIMG* image) {
  // Both the blocks and the record are freed, and image->base is cleared.
  if (image->base) {
    FreeStoreBlocks(image->base);
    QV_FREE(image->base);
    image->base = nullptr;
  }
  return -1;
}

int CreateMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t transColor,
                 int format, int palette, int alpha, int makeAux, void* userPixels) {
  // An image already marked ready is refused; it must be released first.
  if (!image || image->ready == MEMIMG_READY) return -1;
  if (format == -1) format = SoftDrawState.defaultFormat;
  if (format < 0 || format > 3 || width < 0 || height < 0) return -1;
  // Single-channel formats drop palette and alpha, and a palette drops alpha.
  if (format >= 2) {
    palette = 0;
    alpha = 0;
  } else if (palette) {
    alpha = 0;
  }
  palette = palette ? 1 : 0;
  alpha = alpha ? 1 : 0;
  int bpp = PixelBytesOf(format, palette, alpha);
  int64_t rowBytes = int64_t(width) * bpp;
  int64_t n = pitch == -1 ? rowBytes : pitch;
  // A default pitch rounds the row up to 16 bytes: width 10 at 2 bytes gives 20, which becomes 32.
  // n keeps the unrounded row for the shift below. The pixel block and the width + 5 run table are
  // each capped at 1 GiB.
  int64_t finalPitch = pitch == -1 ? (rowBytes + 15) & ~int64_t(15) : pitch;
  // A pitch shorter than a row would let drawing run into the next row and
  // past the end of the block.
  if (finalPitch < rowBytes || finalPitch * height > MAX_STORE_BYTES ||
      (int64_t(width) + 5) * height > MAX_STORE_BYTES)
    return -1;

  // A record left by an unfinished creation is cleared and reused.
  MEMIMGBASE* b = image->base;
  if (b) {
    // A header left by an unfinished creation: its record is reused, its
    // blocks were sized for that creation.
    FreeStoreBlocks(b);
    std::memset(b, 0, sizeof(*b));
  } else {
    b = static_cast<MEMIMGBASE*>(QV_ALLOC_ZERO(sizeof(MEMIMGBASE)));
    if (!b) return -1;
    image->base = b;
  }
  // Each view adds a reference to this count.
  b->refCount = 1;
  b->width = width;
  b->height = height;
  b->transColor = transColor;
  b->formatIndex = format;
  b->paletteFlag = palette;
  b->alphaFlag = alpha;
  b->premultipliedValid = 0;
  b->runTableValid = 0;
  if (palette) {
    // The block holds two 1024-byte halves of 256 four-byte entries, and paletteCopy points at the
    // second half.
    b->palette = static_cast<uint8_t*>(QV_ALLOC_ZERO(2048));
    if (!b->palette) return FailCreate(image);
    b->paletteCopy = b->palette + 1024;
  }
  b->pitch = int32_t(finalPitch);
  int64_t pow2 = 1;
  int shift = 0;
  // pitchShift is set only when the pitch is a power of two. With width 64 at 4 bytes, n = 256 and
  // the shift is 8. With width 20 at 2 bytes, pow2 is 64 but the pitch is 48, giving -1.
  while (pow2 < n) {
    pow2 <<= 1;
    shift++;
  }
  b->pitchShift = finalPitch == pow2 ? shift : -1;
  b->format = GetMemImgColorFormat(format, alpha, palette);
  size_t bytes = size_t(finalPitch) * size_t(height);
  if (userPixels) {
    b->pixelBuffer = static_cast<uint8_t*>(userPixels);
    b->userPixels = 1;
  } else {
    // Empty stores still get a 1-byte block.
    b->pixelBuffer = static_cast<uint8_t*>(QV_ALLOC(bytes ? bytes : 1));
    if (!b->pixelBuffer) return FailCreate(image);
  }
  // Auxiliary blocks are made only when makeAux is exactly 1. Each run-table row needs at most
  // width + 1 bytes, the runs plus an end mark.
  if (makeAux == 1) {
    if (alpha) {
      b->premultipliedBuffer = static_cast<uint8_t*>(QV_ALLOC(bytes ? bytes : 1));
      if (!b->premultipliedBuffer) return FailCreate(image);
    }
    if (format != 2) {
      size_t runBytes = (size_t(width) + 5) * size_t(height);
      b->runTable = static_cast<uint8_t*>(QV_ALLOC(runBytes ? runBytes : 1));
      if (!b->runTable) return FailCreate(image);
    }
  }
  image->ready = MEMIMG_READY;
  image->width = width;
  image->height = height;
  image->pixels = b->pixelBuffer;
  image->premultiplied = b->premultipliedBuffer;
  return 0;
}

int MakeMemImg(MEMIMG* image, int width, int height, int format) {
  // The record is zeroed so no stale base or ready mark survives; the result is a plain store with
  // no palette, alpha or auxiliary blocks.
  std::memset(image, 0, sizeof(*image));
  return CreateMemImg(image, width, height, -1, 0, format, 0, 0, 0, nullptr);
}

int IsMemImgValid(const MEMIMG* image) {
  return image && image->ready == MEMIMG_READY && image->base ? 1 : 0;
}

void CreateMemImgView(MEMIMG* view, const MEMIMG* parent, int x, int y, int w, int h) {
  // A bad parent, a self-view or an out-of-range block leaves the view untouched.
  if (!IsMemImgValid(parent) || view == parent) return;
  if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > parent->width ||
      int64_t(y) + h > parent->height)
    return;
  MEMIMGBASE* b = parent->base;
  // The view keeps the parent's pitch through the shared base.
  size_t offset = size_t(x) * GetMemImgPixelBytes(parent) + size_t(y) * b->pitch;
  view->ready = MEMIMG_READY;
  view->width = w;
  view->height = h;
  view->pixels = parent->pixels + offset;
  view->premultiplied = parent->premultiplied ? parent->premultiplied + offset : nullptr;
  view->base = b;
  b->refCount++;
}

void ReleaseMemImg(MEMIMG* image) {
  if (!image) return;
  if (image->ready == MEMIMG_READY && image->base) {
    MEMIMGBASE* b = image->base;
    // The last reference frees the blocks and the record.
    if (--b->refCount <= 0) {
      FreeStoreBlocks(b);
      QV_FREE(b);
    }
  }
  // Clearing ready makes a second release free nothing.
  image->base = nullptr;
  image->ready = 0;
}

// --- raw access --------------------------------------------------------------

void FillMemImg(MEMIMG* image, const int rect[4], uint32_t value) {
  if (!IsMemImgValid(image)) return;
  int x1 = 0, y1 = 0, x2 = image->width, y2 = image->height;
  if (rect) {
    // Each edge is clamped: {-5, 2, 1000, 3} on a 640-wide image becomes {0, 2, 640, 3}.
    x1 = rect[0] < 0 ? 0 : rect[0] > image->width ? image->width : rect[0];
    y1 = rect[1] < 0 ? 0 : rect[1] > image->height ? image->height : rect[1];
    x2 = rect[2] < 0 ? 0 : rect[2] > image->width ? image->width : rect[2];
    y2 = rect[3] < 0 ? 0 : rect[3] > image->height ? image->height : rect[3];
  }
  if (x2 <= x1 || y2 <= y1) return;
  int bpp = GetMemImgPixelBytes(image);
  int pitch = image->base->pitch;
  // Whole rows of a gapless image are one run; a value whose bytes are all
  // alike (black, white) is a byte fill, the usual clear of a screen.
  int rows = y2 - y1;
  size_t n = size_t(x2 - x1);
  // Rows join into one run only when the block is full width and the pitch has no padding, for
  // example width 16 at 2 bytes with pitch 32.
  if (x1 == 0 && x2 == image->width && size_t(pitch) == n * size_t(bpp)) {
    n *= size_t(rows);
    rows = 1;
  }
  // 0x1212 at 2 bytes is a byte fill, while 0x00FF00FF at 4 bytes is not.
  bool byteFill = bpp == 1 || (bpp == 2 && (value & 0xFF) == ((value >> 8) & 0xFF)) ||
                  (bpp == 4 && value == (value & 0xFF) * 0x01010101u);
  for (int y = y1; y < y1 + rows; y++) {
    uint8_t* row = image->pixels + size_t(y) * pitch + size_t(x1) * bpp;
    if (byteFill) {
      std::memset(row, int(value & 0xFF), n * size_t(bpp));
    } else if (bpp == 2 || bpp == 4) {
      // A gapless clear is one run that may pass the int range.
      for (size_t left = n; left > 0;) {
        // Chunks of at most 2^30 pixels keep the count within int.
        int part = int(std::min<size_t>(left, size_t(1) << 30));
        if (bpp == 2)
          soft::FillWords<0>(row, part, value);
        else
          soft::FillWords<1>(row, part, value);
        row += size_t(part) * size_t(bpp);
        left -= size_t(part);
      }
    }
  }
}

void CopyMemImgConvert(MEMIMG* dst, const MEMIMG* src, const int srcRect[4], int destX,
                       int destY) {
  if (!IsMemImgValid(dst) || !IsMemImgValid(src)) return;
  PixelRect r = {0, 0, src->width, src->height};
  if (srcRect) r = {srcRect[0], srcRect[1], srcRect[2], srcRect[3]};
  // The caller keeps the block inside both images; a block that is not is
  // refused here rather than written past either store.
  if (r.x1 < 0 || r.y1 < 0 || r.x2 > src->width || r.y2 > src->height || r.x2 <= r.x1 ||
      r.y2 <= r.y1 || destX < 0 || destY < 0 || int64_t(destX) + (r.x2 - r.x1) > dst->width ||
      int64_t(destY) + (r.y2 - r.y1) > dst->height)
    return;
  ConvertPixels(dst->pixels, dst->base->pitch, dst->base->format, src->pixels, src->base->pitch,
                src->base->format, nullptr, 0, nullptr, destX, destY, &r, 0, 0, 0, 0, 0, 0, 0, 0);
}

// --- conversion from decoded images ------------------------------------------

static void BuildPremultiplied(MEMIMG* dst) {
  // Channels are scaled by a >> 8, so a = 255 turns 255 into 254. Format 0 keeps alpha in bits 16
  // to 23 and scales each 5-6-5 field in place: 0xF800 at a = 128 becomes 0x7800.
  MEMIMGBASE* b = dst->base;
  for (int y = 0; y < b->height; y++) {
    const uint8_t* s = b->pixelBuffer + size_t(y) * b->pitch;
    uint8_t* d = b->premultipliedBuffer + size_t(y) * b->pitch;
    for (int x = 0; x < b->width; x++) {
      uint32_t p;
      std::memcpy(&p, s + 4 * x, 4);
      uint32_t out;
      if (b->formatIndex == 1) {
        uint32_t a = p >> 24;
        out = (((p & 0xFF) * a >> 8) & 0xFF) | ((((p >> 8) & 0xFF) * a >> 8) << 8) |
              ((((p >> 16) & 0xFF) * a >> 8) << 16) | (a << 24);
      } else {
        uint32_t a = (p >> 16) & 0xFF;
        out = (((p & 0xF800) * a >> 8) & 0xF800) | (((p & 0x07E0) * a >> 8) & 0x07E0) |
              (((p & 0x1F) * a >> 8) & 0x1F);
        out = (out & 0xFF00FFFF) | (a << 16);
      }
      std::memcpy(d + 4 * x, &out, 4);
    }
  }
  b->premultipliedValid = 1;
}

// Classifies one pixel: 0 transparent, 1 opaque, 2 partly transparent.
static int PixelKind(const MEMIMGBASE* b, const uint8_t* row, int x) {
  if (b->paletteFlag) return row[x] == b->transColor ? 0 : 1;
  if (b->alphaFlag) {
    // Alpha is byte 3 of a format 1 pixel and byte 2 of a format 0 pixel.
    uint8_t a = row[4 * x + (b->formatIndex == 1 ? 3 : 2)];
    return a == 0 ? 0 : a == 255 ? 1 : 2;
  }
  if (b->formatIndex == 1) {
    uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    return p == b->transColor ? 0 : 1;
  }
  uint16_t p;
  std::memcpy(&p, row + 2 * x, 2);
  return p == uint16_t(b->transColor) ? 0 : 1;
}

static void BuildRunTable(MEMIMG* dst) {
  MEMIMGBASE* b = dst->base;
  static const uint8_t kindCode[3] = {RUN_TRANSPARENT, RUN_OPAQUE, RUN_PARTIAL};
  uint8_t* out = b->runTable;
  for (int y = 0; y < b->height; y++) {
    const uint8_t* row = b->pixelBuffer + size_t(y) * b->pitch;
    int x = 0;
    while (x < b->width) {
      int kind = PixelKind(b, row, x);
      // Runs hold up to 64 like pixels, with the length minus one in the low bits: 100 opaque
      // pixels become RUN_OPAQUE|63 then RUN_OPAQUE|35.
      int n = 1;
      while (x + n < b->width && n < 64 && PixelKind(b, row, x + n) == kind) n++;
      *out++ = uint8_t(kindCode[kind] | (n - 1));
      x += n;
    }
    *out++ = RUN_END;
  }
  b->runTableValid = 1;
}

int BaseImageToMemImg(const BASEIMAGE* src, const BASEIMAGE* alphaSrc, MEMIMG* dst, int sx,
                      int sy, int w, int h, int destX, int destY, int transFlag) {
  if (!src || !IsMemImgValid(dst)) return -1;
  MEMIMGBASE* b = dst->base;
  PixelRect r = {sx, sy, sx + w, sy + h};
  // The caller keeps the rectangle inside both images; one that is not is
  // refused instead of read or written out of bounds.
  if (sx < 0 || sy < 0 || w <= 0 || h <= 0 || int64_t(sx) + w > src->width ||
      int64_t(sy) + h > src->height || destX < 0 || destY < 0 ||
      int64_t(destX) + w > dst->width || int64_t(destY) + h > dst->height || !src->pixels)
    return -1;
  // An alpha source that is too small is ignored rather than reported.
  if (alphaSrc && (!alphaSrc->pixels || alphaSrc->width < int64_t(sx) + w ||
                   alphaSrc->height < int64_t(sy) + h))
    alphaSrc = nullptr;

  // Single-channel stores convert directly and return w on success.
  if (b->formatIndex >= 2) {
    return ConvertPixels(dst->pixels, b->pitch, b->format, src->pixels, src->pitch, &src->format,
                         nullptr, 0, nullptr, destX, destY, &r, 0, 0, 0, 0, 0, 1, 0, 0) < 0
               ? -1
               : w;
  }

  // A key given in the image's own format becomes the 0x00RRGGBB colour the
  // converter's alpha keying compares with.
  uint32_t keyRGB = 0;
  // Colour-key transparency applies only when requested and the store has alpha.
  int transAlpha = transFlag && b->alphaFlag ? 1 : 0;
  if (transAlpha) {
    uint32_t kr = 0, kg = 0, kb = 0, ka = 0;
    PixelToColor(GetMemImgColorFormat(b->formatIndex, 0, 0), b->transColor, &kr, &kg, &kb, &ka);
    keyRGB = kr << 16 | kg << 8 | kb;
  }
  int result = ConvertPixels(dst->pixels, b->pitch, b->format, src->pixels, src->pitch,
                             &src->format, alphaSrc ? alphaSrc->pixels : nullptr,
                             alphaSrc ? alphaSrc->pitch : 0,
                             alphaSrc ? &alphaSrc->format : nullptr, destX, destY, &r, 0,
                             transAlpha, keyRGB, 0, 0, 0, 0, 0);
  if (result < 0) return result;
  if (b->paletteFlag) {
    if (!alphaSrc) b->paletteUsed = result + 1;
    if (b->formatIndex == 1) {
      uint32_t* pal = reinterpret_cast<uint32_t*>(b->palette);
      for (int i = 0; i < 256; i++) {
        const uint8_t* e = src->format.palette[i];
        // Entries are read as blue, green, red bytes; the 16-bit branch cuts them to 5-6-5, so
        // white gives 0xFFFF.
        pal[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
      }
      std::memcpy(b->paletteCopy, b->palette, 1024);
    } else {
      uint16_t* pal = reinterpret_cast<uint16_t*>(b->palette);
      for (int i = 0; i < 256; i++) {
        const uint8_t* e = src->format.palette[i];
        pal[i] = uint16_t((e[2] >> 3) << 11 | (e[1] >> 2) << 5 | e[0] >> 3);
      }
      std::memcpy(b->paletteCopy, b->palette, 512);
    }
  }
  // Writing pixels invalidates both derived tables.
  b->premultipliedValid = 0;
  b->runTableValid = 0;
  // They are rebuilt only after the whole store was written and a run table exists; a partial
  // write leaves them invalid.
  if (w != b->width || h != b->height || !b->runTable) return w;
  if (b->alphaFlag && b->premultipliedBuffer) BuildPremultiplied(dst);
  BuildRunTable(dst);
  return w;
}
