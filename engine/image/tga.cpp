// Truevision TGA: colour-mapped and true-colour images, plain or run-length
// encoded, with or without the version 2 footer, any row order.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "engine/image/decode_util.h"

using namespace qvimage;

namespace {

// The footer is 26 bytes long, and its signature lies 16 bytes in from offset 8.
constexpr int FOOTER_BYTES = 26;
constexpr int MAX_SIDE = 8192;

struct TgaHeader {
  int idLength, mapType, imageType;
  int mapFirst, mapLength, mapEntryBits;
  int xOrigin, yOrigin, width, height;
  int pixelBits, descriptor;
};

// Expands RLE packets of `bytes`-byte values into out (count values).
bool DecodeRle(const uint8_t* in, size_t inSize, int bytes, uint8_t* out, size_t count) {
  size_t pos = 0, written = 0;
  while (written < count) {
    if (pos >= inSize) return false;
    uint8_t h = in[pos++];
    size_t n = size_t(h & 0x7F) + 1;
    if (n > count - written) n = count - written;
    if (h & 0x80) {
      if (pos + size_t(bytes) > inSize) return false;
      for (size_t i = 0; i < n; ++i) std::memcpy(out + (written + i) * bytes, in + pos, size_t(bytes));
      pos += size_t(bytes);
    } else {
      if (pos + n * bytes > inSize) return false;
      std::memcpy(out + written * bytes, in + pos, n * bytes);
      pos += n * bytes;
    }
    written += n;
  }
  return true;
}

}  // namespace

int DecodeTga(StreamData* s, BASEIMAGE* out) {
  const int64_t fileSize = StreamRemaining(s);
  if (fileSize < 18) return -1;
  bool footer = false;
  if (fileSize >= 18 + FOOTER_BYTES) {
    uint8_t f[FOOTER_BYTES];
    if (!SeekTo(s, fileSize - FOOTER_BYTES) || !ReadExact(s, f, FOOTER_BYTES)) return -1;
    // The footer counts only when the signature matches and its first four bytes read zero. It is
    // then kept out of the pixel data.
    footer = std::memcmp(f + 8, "TRUEVISION-XFILE", 16) == 0 && Le32(f) == 0;
  }
  uint8_t hb[18];
  if (!SeekTo(s, 0) || !ReadExact(s, hb, 18)) return -1;
  TgaHeader h = {hb[0], hb[1], hb[2], Le16(hb + 3), Le16(hb + 5), hb[7], Le16(hb + 8),
                 Le16(hb + 10), Le16(hb + 12), Le16(hb + 14), hb[16], hb[17]};
  const bool mapped = h.imageType == 1 || h.imageType == 9;
  const bool rle = h.imageType == 9 || h.imageType == 10;
  if (h.imageType != 1 && h.imageType != 2 && h.imageType != 9 && h.imageType != 10) return -1;
  if (h.xOrigin != 0 || h.yOrigin != 0) return -1;
  if (h.width <= 0 || h.height <= 0 || h.width > MAX_SIDE || h.height > MAX_SIDE) return -1;
  // Colour-mapped images take their colour depth from the map entries, with one 8-bit index per
  // pixel.
  const int depth = mapped ? h.mapEntryBits : h.pixelBits;
  if (depth != 16 && depth != 24 && depth != 32) return -1;
  if (mapped && (h.mapType != 1 || h.pixelBits != 8)) return -1;
  const int bytes = depth / 8;
  const int valueBytes = mapped ? 1 : bytes;
  // Descriptor bit 4 set means right to left; bit 5 clear means the bottom row comes first.
  const bool rightToLeft = (h.descriptor & 0x10) != 0;
  const bool bottomUp = (h.descriptor & 0x20) == 0;

  int64_t pos = 18 + h.idLength;
  // Holds 256 entries of up to 4 bytes, zeroed, so an index with no map entry reads as 0.
  uint8_t map[256 * 4] = {};
  if (h.mapType == 1) {
    // The entry size rounds up, so a 15-bit map in a true-colour file still skips 2 bytes per
    // entry.
    const int entryBytes = (h.mapEntryBits + 7) / 8;
    const int64_t mapBytes = int64_t(h.mapLength) * entryBytes;
    if (pos + mapBytes > fileSize) return -1;
    if (mapped) {
      // Only the entries that fall inside the 256-entry map are kept.
      uint8_t* fileMap = static_cast<uint8_t*>(QV_ALLOC(size_t(mapBytes) + 1));
      if (!fileMap) return -1;
      if (!SeekTo(s, pos) || !ReadExact(s, fileMap, size_t(mapBytes))) {
        QV_FREE(fileMap);
        return -1;
      }
      // Entries go in from mapFirst; with mapFirst 250 and 10 entries, only 6 are kept.
      for (int i = 0; i < h.mapLength && h.mapFirst + i < 256; ++i)
        std::memcpy(map + (h.mapFirst + i) * bytes, fileMap + size_t(i) * entryBytes, size_t(bytes));
      QV_FREE(fileMap);
    }
    pos += mapBytes;   // a true-colour file may carry a map it does not use
  }

  const size_t count = size_t(h.width) * size_t(h.height);
  size_t valuesBytes, outBytes;
  if (!BlockSize(uint64_t(h.width) * valueBytes, uint64_t(h.height), &valuesBytes)) return -1;
  if (!BlockSize(uint64_t(h.width) * bytes, uint64_t(h.height), &outBytes)) return -1;
  // Pixel data runs up to the footer, or to the end of the file without one. Uncompressed data
  // must cover every value, and bytes beyond that are ignored.
  const int64_t dataEnd = footer ? fileSize - FOOTER_BYTES : fileSize;
  if (pos > dataEnd) return -1;
  const size_t dataBytes = size_t(dataEnd - pos);
  if (!rle && dataBytes < valuesBytes) return -1;
  if (rle && !PlausibleFromData(valuesBytes, dataBytes, 128 * 4)) return -1;

  uint8_t* values = static_cast<uint8_t*>(QV_ALLOC(valuesBytes));
  if (!values) return -1;
  bool ok = SeekTo(s, pos);
  if (ok && !rle) {
    ok = ReadExact(s, values, valuesBytes);
  } else if (ok) {
    // The rest of the data is read at once and expanded into values.
    uint8_t* packed = static_cast<uint8_t*>(QV_ALLOC(dataBytes ? dataBytes : 1));
    ok = packed && ReadExact(s, packed, dataBytes) &&
         DecodeRle(packed, dataBytes, valueBytes, values, count);
    if (packed) QV_FREE(packed);
  }
  if (!ok) {
    QV_FREE(values);
    return -1;
  }

  uint8_t* pixels = values;
  // Without a map, and already top-down and left to right, the values read are the pixels
  // themselves and no copy is made.
  if (mapped || rightToLeft || bottomUp) {
    pixels = static_cast<uint8_t*>(QV_ALLOC(outBytes));
    if (!pixels) {
      QV_FREE(values);
      return -1;
    }
    const size_t pitch = size_t(h.width) * bytes;
    for (int y = 0; y < h.height; ++y) {
      // Bottom-up: with height 4, output row 0 comes from file row 3.
      const uint8_t* src = values + size_t(bottomUp ? h.height - 1 - y : y) * h.width * valueBytes;
      uint8_t* dst = pixels + size_t(y) * pitch;
      for (int x = 0; x < h.width; ++x) {
        const uint8_t* v = src + size_t(rightToLeft ? h.width - 1 - x : x) * valueBytes;
        // Mapped pixels copy the map entry at their index.
        std::memcpy(dst + size_t(x) * bytes, mapped ? map + size_t(*v) * bytes : v, size_t(bytes));
      }
    }
    QV_FREE(values);
  }

  // 16-bit pixels take 5:5:5 colour masks with the top bit unused; 32-bit pixels are A8R8G8B8.
  if (depth == 16)
    MakeColorFormat(&out->format, 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0);
  else if (depth == 24)
    SetRGB8ColorFormat(&out->format);
  else
    SetARGB8ColorFormat(&out->format);
  out->width = h.width;
  out->height = h.height;
  // Rows are packed with no padding.
  out->pitch = h.width * bytes;
  out->pixels = pixels;
  out->mipCount = 0;
  return 0;
}
