// Windows bitmap files: all depths, RLE8/RLE4 with deltas, both row orders
// and bit-field layouts.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "engine/image/bmp_internal.h"
#include "engine/image/decode_util.h"

using namespace qvimage;

// Read only for 32-bit uncompressed files; with the default 0 they always come out as A8R8G8B8.
int CheckBmpAlpha = 0;

// Any nonzero flag is stored as exactly 1, which is the value DecodeBmp compares with.
extern "C" int SetCheckBmpAlpha(int flag) {
  CheckBmpAlpha = flag ? 1 : 0;
  return 0;
}

// Reads two-byte commands. A nonzero first byte is an encoded run; a zero first byte is followed
// by an escape: 0 for end of line, 1 for end of image, 2 for a delta, and anything else for a
// literal run of that many pixels.
void DecodeBmpRle(const uint8_t* data, size_t size, int width, int height, bool bottomUp,
                  bool rle4, uint8_t* out, int pitch) {
  const int dir = bottomUp ? -1 : 1;
  int row = bottomUp ? height - 1 : 0;
  int64_t x = 0;
  size_t pos = 0;
  // Pixels past the row end, or on rows outside the image, are dropped while x still advances, so
  // an overlong run is clipped rather than wrapped. x is 64-bit, so repeated deltas cannot
  // overflow it.
  auto put = [&](uint8_t index) {
    if (x < width && row >= 0 && row < height) out[size_t(row) * size_t(pitch) + size_t(x)] = index;
    ++x;
  };
  // Stops when fewer than two bytes remain or when row leaves the image. For bottom-up data, that
  // is what happens after an end of line on row 0.
  while (pos + 2 <= size && row >= 0 && row < height) {
    uint8_t n = data[pos], v = data[pos + 1];
    pos += 2;
    if (n > 0) {
      // An encoded run repeats v. In RLE4 the two nibbles of v alternate, high first, so n = 5 and
      // v = 0x12 give 1, 2, 1, 2, 1.
      for (int i = 0; i < n && x < width; ++i) put(rle4 ? ((i & 1) ? (v & 15) : (v >> 4)) : v);
      continue;
    }
    if (v == 0) {          // end of line
      x = 0;
      row += dir;
    } else if (v == 1) {   // end of image
      break;
    } else if (v == 2) {   // delta
      // A delta whose two offset bytes are missing ends decoding.
      if (pos + 2 > size) break;
      x += data[pos];
      row += dir * int(data[pos + 1]);
      pos += 2;
    } else {               // literal run of v pixels
      // RLE4 literals pack two pixels per byte, so v = 5 needs 3 bytes. A literal cut short by the
      // end of data stops at the last available byte.
      size_t bytes = rle4 ? (size_t(v) + 1) / 2 : size_t(v);
      if (pos + bytes > size) bytes = size - pos;
      for (int i = 0; i < v; ++i) {
        size_t at = rle4 ? size_t(i / 2) : size_t(i);
        if (at >= bytes) break;
        uint8_t b = data[pos + at];
        put(rle4 ? ((i & 1) ? (b & 15) : (b >> 4)) : b);
      }
      pos += bytes;
      // pos counts from the start of data, so word padding is relative to the pixel data. In the v
      // = 5 RLE4 example, pos advances 3 bytes and then 1 more.
      if (pos & 1) ++pos;  // literals are padded to whole 16-bit words
    }
  }
}

namespace {

// BI_ALPHABITFIELDS: four masks after a 40-byte header.
constexpr uint32_t kAlphaBitFields = 6;
// The OS/2 core header: 16-bit width and height, three-byte palette entries.
constexpr uint32_t kCoreHeaderSize = 12;

// The fields of both headers reduced to one shape. For example, bit fields with an alpha mask
// arrive here as BI_BITFIELDS_ with masks[3] set.
struct BmpHeader {
  uint32_t pixelOffset;
  uint32_t infoSize;
  int32_t width, height;
  int bits;
  uint32_t compression;
  uint32_t masks[4];      // red, green, blue, alpha (alpha 0: none)
  uint8_t info[40];       // the header as a 40-byte one, for the bitmap conversion
};

// File palette entries are blue, green, red, so they land in palette[i][0..2] in that order. The
// fourth byte is forced to 0.
void CopyPalette(BASEIMAGE* out, const uint8_t* palette, int entries) {
  for (int i = 0; i < entries; ++i) {
    out->format.palette[i][0] = palette[i * 4 + 0];
    out->format.palette[i][1] = palette[i * 4 + 1];
    out->format.palette[i][2] = palette[i * 4 + 2];
    out->format.palette[i][3] = 0;
  }
}

// Writes v as four little-endian bytes.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Reads the info header of any size into h (with the masks that follow a
// 40-byte one) and leaves the stream after what it read.
bool ReadInfoHeader(StreamData* s, BmpHeader* h) {
  // 56 bytes hold the four masks at offsets 40-55 of a larger header, or the up to 16 mask bytes
  // that follow a 40-byte header.
  uint8_t raw[56] = {};
  if (!ReadExact(s, raw, 4)) return false;
  h->infoSize = Le32(raw);
  std::memset(h->masks, 0, sizeof(h->masks));
  // The core header gives 16-bit width, height, planes and bit count; planes is skipped.
  if (h->infoSize == kCoreHeaderSize) {
    if (!ReadExact(s, raw + 4, 8)) return false;
    h->width = Le16(raw + 4);
    h->height = Le16(raw + 6);   // unsigned: always bottom-up
    h->bits = Le16(raw + 10);
    h->compression = BI_RGB_;
  } else {
    // Info sizes below 40 or above 4096 are refused.
    if (h->infoSize < 40 || h->infoSize > 4096) return false;
    // At most 56 bytes are read. The rest of a longer header is passed over later, when the
    // decoder seeks to the palette or to the pixel offset.
    size_t inHeader = h->infoSize >= 56 ? 56 : 40;
    if (!ReadExact(s, raw + 4, inHeader - 4)) return false;
    h->width = int32_t(Le32(raw + 4));
    h->height = int32_t(Le32(raw + 8));
    h->bits = Le16(raw + 14);
    h->compression = Le32(raw + 16);
    // Masks: inside a V3/V4/V5 header, else after the 40 bytes.
    int maskCount = h->compression == BI_BITFIELDS_ ? 3 : h->compression == kAlphaBitFields ? 4 : 0;
    if (maskCount && inHeader == 40 && !ReadExact(s, raw + 40, size_t(maskCount) * 4)) return false;
    // A header of 56 bytes or more holds all four masks. For BI_BITFIELDS_ the alpha mask is
    // therefore taken too, and a nonzero one sends the image down the alpha-keeping path.
    if (inHeader == 56) maskCount = maskCount ? 4 : 0;
    for (int i = 0; i < maskCount; ++i) h->masks[i] = Le32(raw + 40 + 4 * i);
    // Folds the four-mask variant into BI_BITFIELDS_, so the decoder has a single bit-field case,
    // told apart by masks[3].
    if (h->compression == kAlphaBitFields) h->compression = BI_BITFIELDS_;
  }
  // Builds the 40-byte form: size 40, width, height (its sign kept), planes 1, bit count and
  // compression; every other field is 0.
  std::memset(h->info, 0, sizeof(h->info));
  Put32(h->info + 0, 40);
  Put32(h->info + 4, uint32_t(h->width));
  Put32(h->info + 8, uint32_t(h->height));
  h->info[12] = 1;
  h->info[14] = uint8_t(h->bits);
  Put32(h->info + 16, h->compression);
  return true;
}

// The palette after the info header: 2^bits entries as far as the file has
// them, four bytes each (three in the core header's), as blue, green, red, 0.
void ReadPalette(StreamData* s, const BmpHeader& h, uint8_t palette[1024]) {
  // 2^bits entries. Eight bits gives 256 entries, which is 1024 bytes in the four-byte form and
  // exactly fills palette.
  const size_t entries = size_t(1) << h.bits;
  if (h.infoSize != kCoreHeaderSize) {
    s->ops.Read(palette, 1, entries * 4, s->data);
    return;
  }
  uint8_t triples[768] = {};
  s->ops.Read(triples, 1, entries * 3, s->data);
  // Core entries are widened from three bytes to four. The fourth byte keeps whatever the caller's
  // buffer held, which in DecodeBmp is 0.
  for (size_t i = 0; i < entries; ++i) std::memcpy(palette + i * 4, triples + i * 3, 3);
}

// Uncompressed 8, 24 and 32 bits: each file row goes straight to its place
// in the image's block, which keeps the file's stride; no intermediate copy.
uint8_t* ReadRowsInPlace(StreamData* s, const BmpHeader& h, int rows, uint64_t stride, size_t dataSize) {
  size_t bytes = 0;
  if (!BlockSize(stride, uint64_t(rows), &bytes)) return nullptr;
  // At least one byte is requested, so an empty block still yields a non-null pointer.
  uint8_t* pixels = static_cast<uint8_t*>(QV_ALLOC(bytes ? bytes : 1));
  if (!pixels) return nullptr;
  const bool bottomUp = h.height > 0;
  const size_t used = size_t(h.bits / 8) * size_t(h.width);
  size_t left = dataSize;
  for (int i = 0; i < rows; ++i) {
    // For bottom-up files the first file row goes to the last image row, so the block is always
    // top-down.
    uint8_t* row = pixels + size_t(bottomUp ? rows - 1 - i : i) * stride;
    // The data may end before the last row's padding; the rows above it still read a full stride.
    size_t want = left < stride ? left : size_t(stride);   // the last row may lack its padding
    if (s->ops.Read(row, 1, want, s->data) != want) {
      QV_FREE(pixels);
      return nullptr;
    }
    left -= want;
    // Zeroes each row's padding after its pixels. For 24-bit, width 5: used = 15, stride = 16, so
    // one byte per row is cleared.
    std::memset(row + used, 0, size_t(stride) - used);
  }
  return pixels;
}

// Converts one row per ConvertPixels call, using a one-row rectangle and the masks as the source
// format. Reading rows in reverse for bottom-up files makes the A8R8G8B8 result top-down, with
// pitch width * 4.
uint8_t* BitFieldsToARGB8(const BmpHeader& h, const uint8_t* data, int rows, uint64_t stride) {
  size_t bytes = 0;
  if (!BlockSize(uint64_t(h.width) * 4, uint64_t(rows), &bytes)) return nullptr;
  uint8_t* pixels = static_cast<uint8_t*>(QV_ALLOC(bytes));
  if (!pixels) return nullptr;
  COLORFORMAT src, dst;
  MakeColorFormat(&src, h.bits, h.masks[0], h.masks[1], h.masks[2], h.masks[3], 0, 0, 0);
  SetARGB8ColorFormat(&dst);
  const bool bottomUp = h.height > 0;
  PixelRect r = {0, 0, h.width, 1};
  for (int y = 0; y < rows; ++y)
    ConvertPixels(pixels + size_t(y) * size_t(h.width) * 4, h.width * 4, &dst,
                  data + size_t(bottomUp ? rows - 1 - y : y) * stride, int(stride), &src, nullptr, 0, nullptr, 0,
                  0, &r, 0, 0, 0, 0, 0, 0, 0, 0);
  return pixels;
}

// Looks at byte 3 of each four-byte pixel, which is where A8R8G8B8 keeps alpha.
bool AllAlphaZero(const uint8_t* pixels, int width, int rows, uint64_t stride) {
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[size_t(y) * stride + size_t(x) * 4 + 3] != 0) return false;
  return true;
}

}  // namespace

// The file header and info header are validated first, then the palette is read for depths of 8
// and below. After the size checks, 8-, 24- and 32-bit uncompressed data is read straight into the
// image. Every other kind is loaded whole and then converted.
int DecodeBmp(StreamData* s, BASEIMAGE* out) {
  // Measured with the stream at 0, so this is the whole file length.
  int64_t fileSize = StreamRemaining(s);
  uint8_t fileHeader[14];
  if (fileSize < 14 || !ReadExact(s, fileHeader, 14)) return -1;
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return -1;

  BmpHeader h;
  h.pixelOffset = Le32(fileHeader + 10);
  if (!ReadInfoHeader(s, &h)) return -1;
  // INT32_MIN is refused because negating it for the row count would overflow.
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return -1;
  const bool bottomUp = h.height > 0;
  const int rows = bottomUp ? h.height : -h.height;
  switch (h.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return -1;
  }
  // RLE8 requires 8 bits, RLE4 requires 4, and bit fields require 16 or 32. Any other compression
  // besides BI_RGB_ is refused.
  if (h.compression == BI_RLE8_ ? h.bits != 8
      : h.compression == BI_RLE4_ ? h.bits != 4
      : h.compression == BI_BITFIELDS_ ? h.bits != 16 && h.bits != 32
      : h.compression != BI_RGB_)
    return -1;

  uint8_t palette[1024] = {};
  if (h.bits <= 8) {
    // The palette starts right after the 14-byte file header and the full declared info header,
    // however much of it ReadInfoHeader read.
    if (!SeekTo(s, 14 + int64_t(h.infoSize))) return -1;
    ReadPalette(s, h, palette);
  }

  // The pixel data must begin after the file header and before the end of the file.
  if (h.pixelOffset >= uint64_t(fileSize) || h.pixelOffset < 14) return -1;
  const size_t dataSize = size_t(fileSize - h.pixelOffset);
  // Worked example: 24 bits at width 5 is 120 bits, which rounds up to 4 words, so the stride is
  // 16 bytes.
  const uint64_t stride = BmpRowBytes(h.bits, h.width);
  const bool rle = h.compression == BI_RLE8_ || h.compression == BI_RLE4_;
  size_t fileImageBytes;
  if (!BlockSize(stride, uint64_t(rows), &fileImageBytes)) return -1;
  if (!rle) {
    // The last row's padding may be missing; anything shorter is truncated.
    uint64_t lastRow = (uint64_t(h.bits) * uint64_t(h.width) + 7) / 8;
    // Only the last row may lack padding. Example: 24-bit, width 5, 3 rows gives 48 - 16 + 15, so
    // at least 47 bytes are required.
    if (dataSize < fileImageBytes - stride + lastRow) return -1;
  } else {
    size_t outBytes;
    if (!BlockSize((uint64_t(h.width) + 3) & ~uint64_t(3), uint64_t(rows), &outBytes)) return -1;
    // The index block an RLE stream would fill (width rounded up to 4, times rows) is tested
    // against the compressed size with PlausibleFromData before anything is allocated.
    if (!PlausibleFromData(outBytes, dataSize, 2048)) return -1;
  }
  if (!SeekTo(s, h.pixelOffset)) return -1;

  if ((h.bits == 8 || h.bits == 24 || h.bits == 32) && h.compression == BI_RGB_) {
    uint8_t* pixels = ReadRowsInPlace(s, h, rows, stride, dataSize);
    if (!pixels) return -1;
    if (h.bits == 8) {
      SetPal8ColorFormat(&out->format);
      // The whole palette is cleared before 256 entries are copied, so nothing from an earlier
      // format survives.
      std::memset(out->format.palette, 0, sizeof(out->format.palette));
      CopyPalette(out, palette, 256);
    } else if (h.bits == 24) {
      SetRGB8ColorFormat(&out->format);
    } else if (CheckBmpAlpha == 1 && AllAlphaZero(pixels, h.width, rows, stride)) {
      SetXRGB8ColorFormat(&out->format);
    } else {
      SetARGB8ColorFormat(&out->format);
    }
    out->pixels = pixels;
    // The pitch stays the file's stride, for example 16 for a 24-bit image of width 5.
    out->pitch = int(stride);
    out->width = h.width;
    out->height = rows;
    out->mipCount = 0;
    return 0;
  }

  // Everything from the pixel offset to the end of the file is loaded, so the converters below can
  // index rows directly.
  uint8_t* data = static_cast<uint8_t*>(QV_ALLOC(dataSize));
  if (!data) return -1;
  if (!ReadExact(s, data, dataSize)) {
    QV_FREE(data);
    return -1;
  }

  int result = -1;
  // Index rows are the width rounded up to a multiple of 4, so width 5 gives 8.
  const size_t indexPitch = (size_t(h.width) + 3) & ~size_t(3);
  if (rle) {
    size_t bytes = 0;
    BlockSize(indexPitch, uint64_t(rows), &bytes);
    // Zero-filled, so pixels that deltas skip or that an early end leaves untouched read as index
    // 0.
    uint8_t* pixels = static_cast<uint8_t*>(QV_ALLOC_ZERO(bytes ? bytes : 1));
    if (pixels) {
      DecodeBmpRle(data, dataSize, h.width, rows, bottomUp, h.compression == BI_RLE4_, pixels,
                   int(indexPitch));
      SetPal8ColorFormat(&out->format);
      std::memset(out->format.palette, 0, sizeof(out->format.palette));
      // RLE4 indices only reach 15, so only 16 palette entries are copied.
      CopyPalette(out, palette, h.compression == BI_RLE4_ ? 16 : 256);
      out->pixels = pixels;
      out->pitch = int(indexPitch);
      result = 0;
    }
  } else if (h.bits == 4 && h.compression == BI_RGB_) {
    size_t bytes = 0;
    BlockSize(indexPitch, uint64_t(rows), &bytes);
    uint8_t* pixels = static_cast<uint8_t*>(QV_ALLOC_ZERO(bytes ? bytes : 1));
    if (pixels) {
      for (int y = 0; y < rows; ++y) {
        // The stride is the file's 4-bit row size. The high nibble is the left pixel.
        const uint8_t* src = data + size_t(bottomUp ? rows - 1 - y : y) * stride;
        uint8_t* dst = pixels + size_t(y) * indexPitch;
        for (int x = 0; x < h.width; ++x) {
          size_t at = size_t(x) / 2;
          // Bytes past the end of the loaded data read as 0, which covers a short last row.
          uint8_t b = at < dataSize - size_t(src - data) ? src[at] : 0;
          dst[x] = (x & 1) ? (b & 15) : (b >> 4);
        }
      }
      SetPal8ColorFormat(&out->format);
      std::memset(out->format.palette, 0, sizeof(out->format.palette));
      CopyPalette(out, palette, 16);
      out->pixels = pixels;
      out->pitch = int(indexPitch);
      result = 0;
    }
  } else if (h.compression == BI_BITFIELDS_ && h.masks[3] != 0) {
    // Bit fields with an alpha mask keep their alpha.
    uint8_t* pixels = BitFieldsToARGB8(h, data, rows, stride);
    if (pixels) {
      SetARGB8ColorFormat(&out->format);
      out->pixels = pixels;
      out->pitch = h.width * 4;
      result = 0;
    }
  } else {
    // 1-, 2- and 16-bit and bit-field bitmaps become R8G8B8.
    BitmapInfo bi;
    std::memset(&bi, 0, sizeof(bi));
    std::memcpy(&bi.header, h.info, 40);
    if (h.compression == BI_BITFIELDS_) {
      bi.colors[0] = h.masks[0];
      bi.colors[1] = h.masks[1];
      bi.colors[2] = h.masks[2];
    } else if (h.bits <= 8) {
      // The copy is 4 << bits bytes: 8 for 1-bit and 16 for 2-bit images.
      std::memcpy(bi.colors, palette, size_t(4) << h.bits);
    }
    int pitch = 0;
    void* pixels = ConvertDibToRGB8(&bi, data, dataSize, &pitch);
    if (pixels) {
      SetRGB8ColorFormat(&out->format);
      out->pixels = pixels;
      out->pitch = pitch;
      result = 0;
    } else {
      LogWrite("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    }
  }
  // The loaded data is freed whether or not the conversion produced pixels.
  if (data) QV_FREE(data);
  if (result != 0) return -1;
  // Shared tail for the non-direct branches. Each of them has already set format, pixels and
  // pitch.
  out->width = h.width;
  out->height = rows;
  out->mipCount = 0;
  return 0;
}
