// PNG through libpng: every colour type and depth is brought to 8-bit
// channels in blue, green, red(, alpha) order and decoded straight into an
// engine block. libpng errors jump back here and everything is freed.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "engine/image/decode_util.h"

using namespace qvimage;

namespace {

struct PngSource {
  StreamData* stream;
  int64_t remaining;
};

void ReadCallback(png_structp png, png_bytep data, size_t length) {
  PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (int64_t(length) > src->remaining) png_error(png, "Read Error");
  if (src->stream->ops.Read(data, 1, length, src->stream->data) != length)
    png_error(png, "Read Error");
  src->remaining -= int64_t(length);
}

// The engine keeps libpng quiet: a failed file is reported by the caller.
void ErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningCallback(png_structp, png_const_charp) {}

// Everything that must be released on the way out, whichever way that is.
struct PngWork {
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
};

void ReleaseWork(PngWork* w) {
  if (w->png) png_destroy_read_struct(&w->png, w->info ? &w->info : nullptr, nullptr);
  if (w->rows) QV_FREE(w->rows);
  if (w->pixels) QV_FREE(w->pixels);
  w->png = nullptr;
  w->info = nullptr;
  w->rows = nullptr;
  w->pixels = nullptr;
}

}  // namespace

// The library's own blocks (row buffers, chunk data, inflate state) are
// capped: chunk lengths come from the file, and a few bytes claiming a huge
// chunk must not make it allocate gigabytes. The picture itself is an engine
// block sized after its plausibility check.
namespace {

constexpr size_t PNG_LIBRARY_BLOCK_MAX = 64u << 20;

png_voidp CappedMalloc(png_structp, png_alloc_size_t size) {
  return size <= PNG_LIBRARY_BLOCK_MAX ? std::malloc(size) : nullptr;
}

void CappedFree(png_structp, png_voidp block) { std::free(block); }

}  // namespace

int DecodePng(StreamData* s, BASEIMAGE* out) {
  uint8_t signature[8];
  const int64_t size = StreamRemaining(s);
  if (size < 8 || !ReadExact(s, signature, 8) || png_sig_cmp(signature, 0, 8) != 0) return -1;
  if (!SeekTo(s, 0)) return -1;

  PngSource source = {s, size};
  // The work record lives on the heap: automatic variables changed after
  // setjmp would be indeterminate once libpng jumps back.
  void* workBlock = QV_ALLOC_ZERO(sizeof(PngWork));
  if (!workBlock) return -1;
  PngWork* const w = new (workBlock) PngWork;
  PngWork& work = *w;
  work.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback,
                                      WarningCallback, nullptr, CappedMalloc, CappedFree);
  if (!work.png) {
    QV_FREE(w);
    return -1;
  }
  work.info = png_create_info_struct(work.png);
  if (!work.info) {
    ReleaseWork(w);
    QV_FREE(w);
    return -1;
  }
  if (setjmp(png_jmpbuf(work.png))) {
    ReleaseWork(w);
    QV_FREE(w);
    return -1;
  }
  png_set_read_fn(work.png, &source, ReadCallback);
  png_set_sig_bytes(work.png, 0);
  png_set_chunk_malloc_max(work.png, 8u << 20);
  png_set_chunk_cache_max(work.png, 1000);
  png_read_info(work.png, work.info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(work.png, work.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
               nullptr);
  png_set_strip_16(work.png);
  png_set_packing(work.png);
  png_set_packswap(work.png);
  const bool grey = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
  const bool hasTrns = png_get_valid(work.png, work.info, PNG_INFO_tRNS) != 0;
  const bool expanded = (colorType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) || hasTrns;
  if (expanded) png_set_expand(work.png);
  png_set_bgr(work.png);
  png_set_interlace_handling(work.png);
  png_read_update_info(work.png, work.info);
  const size_t rowBytes = png_get_rowbytes(work.png, work.info);
  const int channels = png_get_channels(work.png, work.info);

  size_t bytes;
  if (width == 0 || height == 0 || rowBytes > 0x7FFFFFFF ||
      !BlockSize(rowBytes, height, &bytes) || !PlausibleFromData(bytes, uint64_t(size), 1100)) {
    ReleaseWork(w);
    QV_FREE(w);
    return -1;
  }
  work.pixels = static_cast<uint8_t*>(QV_ALLOC(bytes));
  work.rows = static_cast<png_bytep*>(QV_ALLOC(sizeof(png_bytep) * height));
  if (!work.pixels || !work.rows) {
    ReleaseWork(w);
    QV_FREE(w);
    return -1;
  }
  for (png_uint_32 y = 0; y < height; ++y) work.rows[y] = work.pixels + size_t(y) * rowBytes;
  png_read_image(work.png, work.rows);
  png_read_end(work.png, nullptr);

  COLORFORMAT& f = out->format;
  if (colorType == PNG_COLOR_TYPE_PALETTE && !expanded) {
    SetPal8ColorFormat(&f);
    std::memset(f.palette, 0, sizeof(f.palette));
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(work.png, work.info, &palette, &count) == PNG_INFO_PLTE) {
      for (int i = 0; i < count && i < 256; ++i) {
        f.palette[i][0] = palette[i].blue;
        f.palette[i][1] = palette[i].green;
        f.palette[i][2] = palette[i].red;
        f.palette[i][3] = 0;
      }
    }
  } else if (!grey) {
    if (channels == 4)
      SetARGB8ColorFormat(&f);
    else
      SetRGB8ColorFormat(&f);
  } else if (rowBytes / 2 < width) {
    SetGrey8ColorFormat(&f);
  } else {
    // Grey with alpha: the grey byte serves as red, green and blue, the
    // second byte is the alpha.
    MakeColorFormat(&f, 16, 0xFF, 0xFF, 0xFF, 0xFF00, 0, 0, 0);
  }
  out->width = int(width);
  out->height = int(height);
  out->pitch = int(rowBytes);
  out->pixels = work.pixels;
  out->mipCount = 0;
  work.pixels = nullptr;   // now the image's
  ReleaseWork(w);
  QV_FREE(w);
  return 0;
}
