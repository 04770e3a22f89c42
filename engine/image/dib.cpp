// The bridge between base images and device-independent bitmaps held in
// memory (our own BitmapInfo records), and the conversion of any BMP-shaped
// bitmap into top-down R8G8B8 rows.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "engine/image/bmp_internal.h"
#include "engine/image/decode_util.h"

using namespace qvimage;

namespace {

// Only the low 8 bits of the index pick the entry, so indexes never reach past entry 255. The
// entry's low byte goes out first, which is the same byte order that the 24-bit branch copies
// straight from the file.
void PaletteToRGB(const uint32_t* colors, uint32_t index, uint8_t* out) {
  uint32_t c = colors[index & 0xFF];
  out[0] = uint8_t(c);
  out[1] = uint8_t(c >> 8);
  out[2] = uint8_t(c >> 16);
}

// Bitfield bitmaps take their masks from the first three colour entries. Other 16-bit bitmaps get
// 5-5-5 masks, and everything else gets 8-8-8. The result is always true.
bool MasksOf(const BitmapInfo* info, uint32_t masks[3]) {
  const BitmapInfoHeader& h = info->header;
  if (h.compression == BI_BITFIELDS_) {
    masks[0] = info->colors[0];
    masks[1] = info->colors[1];
    masks[2] = info->colors[2];
  } else if (h.bitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  return true;
}

}  // namespace

// Returns a newly allocated block of top-down rows with 3 bytes per pixel, and stores its pitch in
// pitchOut. It returns nullptr for unsupported headers, short data, sizes over the cap or a failed
// allocation.
void* ConvertDibToRGB8(const BitmapInfo* info, const void* bitsIn, size_t bitsSize, int* pitchOut) {
  const BitmapInfoHeader& h = info->header;
  const uint8_t* bits = static_cast<const uint8_t*>(bitsIn);
  // INT32_MIN is refused because negating it to get the row count would overflow.
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return nullptr;
  // A positive height means the rows are stored bottom-up, and a negative one means top-down.
  const int w = h.width, rows = h.height > 0 ? h.height : -h.height;
  const bool bottomUp = h.height > 0;
  const int bpp = h.bitCount;
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return nullptr;
  const bool rle = h.compression == BI_RLE8_ || h.compression == BI_RLE4_;
  // RLE8 must use 8 bits per pixel and RLE4 must use 4.
  if (rle && (bpp != (h.compression == BI_RLE8_ ? 8 : 4))) return nullptr;
  if (!rle && h.compression != BI_RGB_ && h.compression != BI_BITFIELDS_) return nullptr;
  if (h.compression == BI_BITFIELDS_ && bpp != 16 && bpp != 32) return nullptr;

  size_t outBytes;
  // Rows are 3 bytes per pixel rounded up to a multiple of 4. For example, a width of 5 needs 15
  // bytes and gets a pitch of 16.
  const uint64_t pitch = (uint64_t(w) * 3 + 3) & ~uint64_t(3);
  if (!BlockSize(pitch, uint64_t(rows), &outBytes)) return nullptr;
  const uint64_t stride = BmpRowBytes(bpp, w);
  size_t inBytes;
  if (!BlockSize(stride, uint64_t(rows), &inBytes)) return nullptr;
  // Only the last row may be unpadded. Every earlier row needs a full stride, and the last one
  // needs (bpp*w+7)/8 bytes. At 24 bpp with a width of 5, that last row needs 15 bytes.
  if (!rle && bitsSize < inBytes - stride + (uint64_t(bpp) * uint64_t(w) + 7) / 8) return nullptr;
  // Compressed data gets no exact size check. Past 16 MiB of output, each input byte may stand for
  // at most 6144 output bytes, or the bitmap is refused.
  if (rle && !PlausibleFromData(outBytes, bitsSize, 2048 * 3)) return nullptr;

  uint8_t* out = static_cast<uint8_t*>(QV_ALLOC_ZERO(outBytes ? outBytes : 1));
  if (!out) return nullptr;

  if (rle) {
    // The decoder writes one palette index per pixel into rows padded to 4 bytes, and the buffer
    // has one spare byte at the end. The indexes are then read back row by row, in the same order
    // as the output.
    const size_t indexPitch = (size_t(w) + 3) & ~size_t(3);
    uint8_t* index = static_cast<uint8_t*>(QV_ALLOC_ZERO(indexPitch * size_t(rows) + 1));
    if (!index) {
      QV_FREE(out);
      return nullptr;
    }
    DecodeBmpRle(bits, bitsSize, w, rows, bottomUp, h.compression == BI_RLE4_, index,
                 int(indexPitch));
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < w; ++x)
        PaletteToRGB(info->colors, index[size_t(y) * indexPitch + x], out + y * pitch + size_t(x) * 3);
    QV_FREE(index);
  } else if (bpp <= 8) {
    // For example, 2 bpp packs 4 pixels in each byte, and each index is read with mask 3.
    const uint32_t perByte = 8 / uint32_t(bpp);
    const uint32_t mask = (1u << bpp) - 1;
    for (int y = 0; y < rows; ++y) {
      // For bottom-up data, output row y comes from stored row rows-1-y.
      const uint8_t* src = bits + size_t(bottomUp ? rows - 1 - y : y) * stride;
      uint8_t* dst = out + size_t(y) * pitch;
      for (int x = 0; x < w; ++x) {
        // The leftmost pixel sits in the highest bits of its byte.
        uint32_t shift = uint32_t(bpp) * (perByte - 1 - uint32_t(x) % perByte);
        uint32_t idx = (src[uint32_t(x) / perByte] >> shift) & mask;
        PaletteToRGB(info->colors, idx, dst + size_t(x) * 3);
      }
    }
  } else if (bpp == 24) {
    for (int y = 0; y < rows; ++y)
      std::memcpy(out + size_t(y) * pitch, bits + size_t(bottomUp ? rows - 1 - y : y) * stride,
                  size_t(w) * 3);
  } else {
    // 16- and 32-bit pixels go through ConvertPixels one row at a time, with a rectangle of width
    // w and height 1. No alpha mask is given.
    uint32_t masks[3];
    MasksOf(info, masks);
    COLORFORMAT src, dst;
    MakeColorFormat(&src, bpp, masks[0], masks[1], masks[2], 0, 0, 0, 0);
    SetRGB8ColorFormat(&dst);
    PixelRect r = {0, 0, w, 1};
    for (int y = 0; y < rows; ++y)
      ConvertPixels(out + size_t(y) * pitch, int(pitch), &dst,
                    bits + size_t(bottomUp ? rows - 1 - y : y) * stride, int(stride), &src,
                    nullptr, 0, nullptr, 0, 0, &r, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  *pitchOut = int(pitch);
  return out;
}

// Returns 0 when out borrows the caller's bits and 1 when out owns a new block. It returns -1 on
// failure. Only top-down 16-, 24- or 32-bit rows without RLE can be used in place. Every other
// bitmap is converted to RGB8 rows.
int BitmapInfoToBaseImage(const BitmapInfo* info, const void* bits, BASEIMAGE* out, int copyBits) {
  const BitmapInfoHeader& h = info->header;
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return -1;
  const int rows = h.height > 0 ? h.height : -h.height;
  const uint64_t stride = BmpRowBytes(h.bitCount, h.width);
  size_t inBytes;
  if (!BlockSize(stride, uint64_t(rows), &inBytes)) return -1;
  std::memset(out, 0, sizeof(*out));
  const bool direct = h.height < 0 && (h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32) &&
                      (h.compression == BI_RGB_ || h.compression == BI_BITFIELDS_);
  if (direct) {
    if (h.compression == BI_BITFIELDS_) {
      MakeColorFormat(&out->format, h.bitCount, info->colors[0], info->colors[1], info->colors[2],
                      0, 0, 0, 0);
    } else if (h.bitCount == 16) {
      MakeColorFormat(&out->format, 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0);
    } else if (h.bitCount == 24) {
      SetRGB8ColorFormat(&out->format);
    } else {
      return -1;   // 32-bit rows without masks say nothing about their layout
    }
    FixColorFormatSpareMask(&out->format);
    out->width = h.width;
    out->height = rows;
    out->pitch = int(stride);
    // Any copyBits value other than 1 leaves the pixels pointing into the caller's block.
    if (copyBits == 1) {
      void* p = QV_ALLOC(inBytes ? inBytes : 1);
      if (!p) return -1;
      std::memcpy(p, bits, inBytes);
      out->pixels = p;
      return 1;
    }
    out->pixels = const_cast<void*>(bits);
    return 0;
  }
  // The caller's block is trusted to hold what its header describes.
  size_t available = (h.compression == BI_RLE8_ || h.compression == BI_RLE4_) ? h.sizeImage : inBytes;
  int pitch = 0;
  // Bottom-up, palette and RLE bitmaps all go through this conversion. The log line below is
  // written for any refusal, not only for a failed allocation.
  void* pixels = ConvertDibToRGB8(info, bits, available, &pitch);
  if (!pixels) {
    LogWrite("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    return -1;
  }
  SetRGB8ColorFormat(&out->format);
  out->width = h.width;
  out->height = rows;
  out->pitch = pitch;
  out->pixels = pixels;
  return 1;
}

// Builds a top-down header (negative height) for the image. The result is 0 when bitsOut points at
// the image's own pixels and 1 when it is a new block the caller must free. It is -1 for
// compressed images, empty sizes or failure.
int BaseImageToBitmapInfo(const BASEIMAGE* image, BitmapInfo* out, void** bitsOut, int forceCopy,
                          int forceTrueColor) {
  if (image->format.compression != 0 || image->width <= 0 || image->height <= 0) return -1;
  std::memset(out, 0, sizeof(*out));
  BitmapInfoHeader& h = out->header;
  h.size = 40;
  h.width = image->width;
  h.height = -image->height;
  h.planes = 1;
  h.compression = BI_RGB_;
  const int w = image->width, rows = image->height;
  // One-byte pixels keep an 8-bit palette unless forceTrueColor is set. Each palette entry packs
  // byte 0 into the low byte.
  if (image->format.pixelBytes == 1 && !forceTrueColor) {
    h.bitCount = 8;
    h.colorsUsed = 256;
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = image->format.palette[i];
      out->colors[i] = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
    }
    const size_t pitch = (size_t(w) + 3) & ~size_t(3);
    h.sizeImage = uint32_t(pitch * rows);
    // The pixels can be shared only when the image pitch already equals the 4-byte-aligned pitch.
    // Here forceCopy is 0, so 0 is returned.
    if (size_t(image->pitch) == pitch && !forceCopy) {
      *bitsOut = image->pixels;
      return forceCopy;
    }
    uint8_t* block = static_cast<uint8_t*>(QV_ALLOC_ZERO(pitch * rows));
    if (!block) return -1;
    for (int y = 0; y < rows; ++y)
      std::memcpy(block + y * pitch, static_cast<const uint8_t*>(image->pixels) + size_t(y) * image->pitch,
                  size_t(w));
    *bitsOut = block;
    return 1;
  }
  h.bitCount = 24;
  COLORFORMAT rgb;
  SetRGB8ColorFormat(&rgb);
  // A matching RGB8 layout is copied row by row. Any other layout is converted in a single
  // ConvertPixels call.
  const bool isRgb = SameColorLayout(image->format, rgb);
  const size_t pitch = (size_t(w) * 3 + 3) & ~size_t(3);
  h.sizeImage = uint32_t(pitch * rows);
  if (isRgb && !forceCopy && size_t(image->pitch) == pitch) {
    *bitsOut = image->pixels;
    return forceCopy;
  }
  uint8_t* block = static_cast<uint8_t*>(QV_ALLOC_ZERO(pitch * rows));
  if (!block) return -1;
  if (isRgb) {
    for (int y = 0; y < rows; ++y)
      std::memcpy(block + y * pitch, static_cast<const uint8_t*>(image->pixels) + size_t(y) * image->pitch,
                  size_t(w) * 3);
  } else {
    PixelRect r = {0, 0, w, rows};
    if (ConvertPixels(block, int(pitch), &rgb, image->pixels, image->pitch, &image->format, nullptr,
                      0, nullptr, 0, 0, &r, 0, 0, 0, 0, 0, 0, 0, 0) < 0) {
      QV_FREE(block);
      return -1;
    }
  }
  *bitsOut = block;
  return 1;
}

namespace {

// Decodes DXT data in the image first, then gets 8-bit or 24-bit rows from BaseImageToBitmapInfo.
// It picks the section format from the target and converts the rows into a new section. The rows
// are freed here only when that call reported a copy (made == 1).
DibSection* BuildDib(BASEIMAGE* image, int reverse, const COLORFORMAT* target) {
  if (DecodeBaseImageDxt(image) != 0) return nullptr;
  BitmapInfo rowsInfo;
  void* rows = nullptr;
  int made = BaseImageToBitmapInfo(image, &rowsInfo, &rows, 0, 0);
  if (made < 0) return nullptr;
  const int w = image->width, h = image->height;
  COLORFORMAT rowFormat;
  if (rowsInfo.header.bitCount == 8) {
    SetPal8ColorFormat(&rowFormat);
    std::memcpy(rowFormat.palette, image->format.palette, sizeof(rowFormat.palette));
  } else {
    SetRGB8ColorFormat(&rowFormat);
  }
  // This must match the pitch that BaseImageToBitmapInfo used for the same bit count.
  const int rowPitch = rowsInfo.header.bitCount == 8 ? (w + 3) & ~3 : (w * 3 + 3) & ~3;

  COLORFORMAT sectionFormat = rowFormat;
  bool bitfields = false;
  if (target) {
    const int rowBits = rowsInfo.header.bitCount;
    // A 16-bit target, or a target above 24 bits whose source rows are 8-bit, gets masked
    // bitfields. A 32-bit target over 24-bit rows stays 24-bit RGB8. An 8-bit target is copied
    // whole, palette included. A null target keeps the rows' own format.
    if (target->colorBits == 16 || (target->colorBits > 24 && rowBits != 24)) {
      MakeColorFormat(&sectionFormat, target->colorBits, target->redMask, target->greenMask,
                      target->blueMask, 0, 0, 0, 0);
      bitfields = true;
    } else if (target->colorBits == 32 && rowBits == 24) {
      SetRGB8ColorFormat(&sectionFormat);
    } else if (target->colorBits == 8) {
      sectionFormat = *target;
    } else {
      SetRGB8ColorFormat(&sectionFormat);
    }
  }
  DibSection* dib = static_cast<DibSection*>(QV_ALLOC_ZERO(sizeof(DibSection)));
  if (!dib) {
    LogWrite("メモリの確保に失敗しました in CreateDIBGraph \n");
    if (made == 1) QV_FREE(rows);
    return nullptr;
  }
  BitmapInfoHeader& hd = dib->info.header;
  hd.size = 40;
  hd.width = w;
  hd.height = -h;
  hd.planes = 1;
  hd.bitCount = uint16_t(sectionFormat.colorBits);
  hd.compression = bitfields ? BI_BITFIELDS_ : BI_RGB_;
  if (bitfields) {
    dib->info.colors[0] = sectionFormat.redMask;
    dib->info.colors[1] = sectionFormat.greenMask;
    dib->info.colors[2] = sectionFormat.blueMask;
  } else if (sectionFormat.pixelBytes == 1) {
    // The row header's colour count is kept, and 256 is used when it is zero.
    hd.colorsUsed = rowsInfo.header.colorsUsed ? rowsInfo.header.colorsUsed : 256;
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = sectionFormat.palette[i];
      dib->info.colors[i] = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
    }
  }
  // The section's pitch comes from its own bit count, so it can differ from rowPitch.
  dib->pitch = int(BmpRowBytes(hd.bitCount, w));
  size_t bytes;
  if (!BlockSize(uint64_t(dib->pitch), uint64_t(h), &bytes) ||
      (dib->bits = QV_ALLOC_ZERO(bytes ? bytes : 1)) == nullptr) {
    LogWrite("ＤＩＢの作成に失敗しました2\n");
    QV_FREE(dib);
    if (made == 1) QV_FREE(rows);
    return nullptr;
  }
  hd.sizeImage = uint32_t(bytes);
  PixelRect r = {0, 0, w, h};
  int result = ConvertPixels(dib->bits, dib->pitch, &sectionFormat, rows, rowPitch, &rowFormat,
                             nullptr, 0, nullptr, 0, 0, &r, reverse ? 1 : 0, 0, 0, 0, 0, 0, 0, 1);
  // The temporary rows are released before the result is checked, because the section holds its
  // own converted copy.
  if (made == 1) QV_FREE(rows);
  if (result < 0) {
    LogWrite("ＤＩＢの作成に失敗しました3\n");
    // Frees both the bits and the section itself.
    DeleteDIBGraph(dib);
    return nullptr;
  }
  return dib;
}

}  // namespace

// Loads the file, builds the section and then releases the image whether or not the build worked.
// The section never points into the image.
DibSection* CreateDIBGraph(const char* path, int reverse, const COLORFORMAT* format) {
  BASEIMAGE image;
  if (ReadBaseImageFile(path, &image, 0) != 0) return nullptr;
  DibSection* dib = BuildDib(&image, reverse, format);
  ReleaseBaseImage(&image);
  return dib;
}

// Same as the file version, but the image is read from a block in memory.
DibSection* CreateDIBGraph(const void* data, int size, int reverse, const COLORFORMAT* format) {
  BASEIMAGE image;
  if (ReadBaseImageMem(data, size, &image, 0) != 0) return nullptr;
  DibSection* dib = BuildDib(&image, reverse, format);
  ReleaseBaseImage(&image);
  return dib;
}

// A null section is accepted and ignored.
void DeleteDIBGraph(DibSection* dib) {
  if (!dib) return;
  if (dib->bits) QV_FREE(dib->bits);
  QV_FREE(dib);
}
