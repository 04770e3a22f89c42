// DirectDraw Surface files: numeric format codes, DXT1-DXT5 and RGB masks,
// with mipmap chains kept one level after another.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "engine/image/decode_util.h"

using namespace qvimage;

namespace {

struct NumericFormat {
  uint32_t code;
  int bits;
  uint32_t red, green, blue, alpha;
};

const NumericFormat NUMERIC_FORMATS[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {23, 16, 0xF800, 0x07E0, 0x001F, 0},
    {24, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {27, 8, 0xE0, 0x1C, 0x03, 0},
    {29, 16, 0xE0, 0x1C, 0x03, 0xFF00},
    {30, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
};

constexpr uint32_t FOURCC_FLAG = 0x4, RGB_FLAG = 0x40;
constexpr uint32_t PITCH_FLAG = 0x8, MIP_COUNT_FLAG = 0x20000;
constexpr uint32_t CAPS_COMPLEX = 0x8, CAPS_MIPMAP = 0x400000;

uint32_t FourCC(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace

int DecodeDds(StreamData* s, BASEIMAGE* out) {
  const int64_t fileSize = StreamRemaining(s);
  uint8_t magic[4], h[124];
  if (fileSize < 128 || !ReadExact(s, magic, 4) || std::memcmp(magic, "DDS", 3) != 0) return -1;
  if (!ReadExact(s, h, 124)) return -1;
  const uint32_t flags = Le32(h + 4);
  const int32_t height = int32_t(Le32(h + 8)), width = int32_t(Le32(h + 12));
  const uint32_t headerPitch = Le32(h + 16), headerMips = Le32(h + 24);
  const uint32_t pfFlags = Le32(h + 76), fourCC = Le32(h + 80), rgbBits = Le32(h + 84);
  const uint32_t masks[4] = {Le32(h + 88), Le32(h + 92), Le32(h + 96), Le32(h + 100)};
  const uint32_t caps = Le32(h + 104);
  if (width <= 0 || height <= 0) return -1;

  COLORFORMAT& f = out->format;
  bool described = false;
  int dxt = 0;
  if (pfFlags == FOURCC_FLAG) {
    for (const NumericFormat& n : NUMERIC_FORMATS) {
      if (n.code != fourCC) continue;
      MakeColorFormat(&f, n.bits, n.red, n.green, n.blue, n.alpha, 0, 0, 0);
      described = true;
      break;
    }
  }
  if (!described && (pfFlags & FOURCC_FLAG)) {
    std::memset(&f, 0, sizeof(f));
    const char* names[5] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
    for (int i = 0; i < 5; ++i)
      if (fourCC == FourCC(names[i])) dxt = i + 1;
    if (dxt == 0) return -1;
  } else if (!described) {
    if (!(pfFlags & RGB_FLAG)) return -1;
    if (rgbBits != 8 && rgbBits != 16 && rgbBits != 24 && rgbBits != 32) return -1;
    MakeColorFormat(&f, int(rgbBits), masks[0], masks[1], masks[2], masks[3], 0, 0, 0);
  }

  int mipCount = 0;
  if ((flags & MIP_COUNT_FLAG) && (caps & CAPS_COMPLEX) && (caps & CAPS_MIPMAP)) {
    // A level count beyond 32 cannot halve a 32-bit size any further.
    if (headerMips > 32) return -1;
    mipCount = int(headerMips);
  }

  uint64_t level, total;
  uint64_t pitch = 0;
  if (dxt != 0) {
    MakeColorFormat(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0);
    f.colorBits = dxt == 1 ? 4 : 8;
    f.compression = uint8_t(dxt);
    level = uint64_t(dxt == 1 ? 8 : 16) * uint64_t(width / 4) * uint64_t(height / 4);
    // Decoding makes width x height x 4 bytes; a header claiming far more
    // than its blocks could fill (a 3-pixel-high strip of huge width has no
    // blocks at all) is refused before anything that size is allocated.
    size_t decoded;
    if (!BlockSize(uint64_t(width) * 4, uint64_t(height), &decoded) ||
        !PlausibleFromData(decoded, level, 8))
      return -1;
    total = level;
    for (int i = 1; i < mipCount; ++i) total += uint64_t(DxtLevelBytes(dxt, width, height, i));
  } else {
    const uint64_t rowBytes = uint64_t(f.pixelBytes) * uint64_t(width);
    pitch = (flags & PITCH_FLAG) ? headerPitch : rowBytes;
    // Rows shorter than their pixels would send every reader past the block.
    if (pitch < rowBytes || pitch > 0x7FFFFFFF) return -1;
    level = uint64_t(height) * pitch;
    total = level;
    for (int i = 1; i < mipCount; ++i) {
      level /= 4;
      total += level;
    }
  }
  if (total > MAX_IMAGE_BYTES) return -1;
  if (total > uint64_t(fileSize - 128)) return -1;   // the file cannot hold it
  // Small plain levels count at least 8 bytes in the image's data size, so the
  // block is that large; the part the file does not supply stays zero.
  uint64_t blockBytes = total;
  if (dxt == 0 && mipCount > 1) {
    uint64_t lv = uint64_t(height) * pitch, sized = lv;
    for (int i = 1; i < mipCount; ++i) {
      lv /= 4;
      sized += lv < 8 ? 8 : lv;
    }
    if (sized > blockBytes) blockBytes = sized;
  }
  if (blockBytes > MAX_IMAGE_BYTES) return -1;
  void* pixels = QV_ALLOC_ZERO(blockBytes ? size_t(blockBytes) : 1);
  if (!pixels) return -1;
  if (!ReadExact(s, pixels, size_t(total))) {
    QV_FREE(pixels);
    return -1;
  }
  out->width = width;
  out->height = height;
  out->pitch = int(pitch);
  out->pixels = pixels;
  out->mipCount = mipCount;
  return 0;
}
