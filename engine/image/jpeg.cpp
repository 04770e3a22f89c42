// JPEG through libjpeg(-turbo): a source manager over the engine stream, an
// error manager that jumps back here, rows decoded one at a time straight
// into an engine block (blue, green, red for colour images).
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "engine/image/decode_util.h"

using namespace qvimage;

namespace {

constexpr size_t BUFFER_BYTES = 4096;
const JOCTET FAKE_EOI[2] = {0xFF, JPEG_EOI};

struct StreamSource {
  jpeg_source_mgr pub;
  StreamData* stream;
  int64_t remaining;
  bool started;
  JOCTET buffer[BUFFER_BYTES];
};

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// Everything a jump back must release; it lives on the heap so that its
// fields survive longjmp.
struct JpegWork {
  ErrorManager error;
  StreamSource source;
  jpeg_decompress_struct info;
  bool created;
  uint8_t* pixels;
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  StreamSource* src = reinterpret_cast<StreamSource*>(cinfo->src);
  size_t n = src->remaining < int64_t(BUFFER_BYTES) ? size_t(src->remaining) : BUFFER_BYTES;
  if (n > 0) n = src->stream->ops.Read(src->buffer, 1, n, src->stream->data);
  if (n == 0) {
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A truncated file ends here: an end-of-image marker lets the library finish.
    src->pub.next_input_byte = FAKE_EOI;
    src->pub.bytes_in_buffer = 2;
    src->remaining = 0;
    return TRUE;
  }
  src->remaining -= int64_t(n);
  src->started = true;
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  StreamSource* src = reinterpret_cast<StreamSource*>(cinfo->src);
  if (count <= 0) return;
  while (count > long(src->pub.bytes_in_buffer)) {
    count -= long(src->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

void ErrorExit(j_common_ptr cinfo) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  longjmp(err->jump, 1);
}

// The engine keeps the library quiet; a failed file is reported by the caller.
void OutputMessage(j_common_ptr) {}

void ReleaseWork(JpegWork* w) {
  if (w->created) jpeg_destroy_decompress(&w->info);
  if (w->pixels) QV_FREE(w->pixels);
  QV_FREE(w);
}

}  // namespace

int DecodeJpeg(StreamData* s, BASEIMAGE* out) {
  uint8_t soi[3];
  const int64_t size = StreamRemaining(s);
  // Not a JPEG unless it starts with a start-of-image marker; saves the
  // library's set-up for every other format of the chain.
  if (size < 3 || !ReadExact(s, soi, 3) || soi[0] != 0xFF || soi[1] != 0xD8 || soi[2] != 0xFF)
    return -1;
  if (!SeekTo(s, 0)) return -1;

  void* block = QV_ALLOC_ZERO(sizeof(JpegWork));
  if (!block) return -1;
  JpegWork* const w = new (block) JpegWork;
  w->info.err = jpeg_std_error(&w->error.pub);
  w->error.pub.error_exit = ErrorExit;
  w->error.pub.output_message = OutputMessage;
  if (setjmp(w->error.jump)) {
    ReleaseWork(w);
    return -1;
  }
  jpeg_create_decompress(&w->info);
  w->created = true;
  w->source.stream = s;
  w->source.remaining = size;
  w->source.pub.init_source = InitSource;
  w->source.pub.fill_input_buffer = FillInputBuffer;
  w->source.pub.skip_input_data = SkipInputData;
  w->source.pub.resync_to_restart = jpeg_resync_to_restart;
  w->source.pub.term_source = TermSource;
  w->info.src = &w->source.pub;

  jpeg_read_header(&w->info, TRUE);
  // Colour comes out as blue, green, red directly: the same values as the
  // library's default RGB with the bytes swapped.
  if (w->info.out_color_space == JCS_RGB) w->info.out_color_space = JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&w->info);
  const int components = w->info.output_components;
  size_t bytes;
  const uint64_t stride = uint64_t(w->info.output_width) * uint64_t(components);
  if ((components != 1 && components != 3) || w->info.output_width == 0 ||
      w->info.output_height == 0 || !BlockSize(stride, w->info.output_height, &bytes) ||
      !PlausibleFromData(bytes, uint64_t(size), 2048)) {
    ReleaseWork(w);
    return -1;
  }
  jpeg_start_decompress(&w->info);
  w->pixels = static_cast<uint8_t*>(QV_ALLOC(bytes));
  if (!w->pixels) {
    ReleaseWork(w);
    return -1;
  }
  while (w->info.output_scanline < w->info.output_height) {
    JSAMPROW row = w->pixels + size_t(w->info.output_scanline) * stride;
    jpeg_read_scanlines(&w->info, &row, 1);
  }
  jpeg_finish_decompress(&w->info);

  if (components == 1)
    SetGrey8ColorFormat(&out->format);
  else
    SetRGB8ColorFormat(&out->format);
  out->width = int(w->info.output_width);
  out->height = int(w->info.output_height);
  out->pitch = int(stride);
  out->pixels = w->pixels;
  out->mipCount = 0;
  w->pixels = nullptr;   // now the image's
  ReleaseWork(w);
  return 0;
}
