// MPEG audio over libmpg123, fed one whole frame at a time so that what a
// conversion consumed is exactly what it delivered. Gapless trimming is off
// and an encoder's Info frame is decoded like any other frame (it is
// silent), so the output length follows the frame count.
#include <mpg123.h>

#include <cstring>
#include <mutex>

#include "platform/codecs/codec_internal.h"

namespace {

struct MpegState {
  mpg123_handle* handle;
};

// Frame length in bytes, 0 when the bytes are not a usable frame header.
uint32_t FrameLength(const uint8_t* b, uint32_t* samples, uint32_t* rateOut) {
  static const uint16_t kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const uint32_t kRates[3][3] = {
      {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  // An 11-bit sync; version bits 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved.
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return 0;
  int bits = (b[1] >> 3) & 3;
  if (bits == 1) return 0;
  int rateRow = bits == 3 ? 0 : bits == 2 ? 1 : 2;
  int v = rateRow == 0 ? 0 : 1;   // MPEG-2.5 shares MPEG-2's bit rates
  int layer = 3 - ((b[1] >> 1) & 3);
  int bi = b[2] >> 4, ri = (b[2] >> 2) & 3, pad = (b[2] >> 1) & 1;
  if (layer == 3 || bi == 0 || bi == 15 || ri == 3) return 0;
  uint32_t bps = kBitrates[v][layer][bi] * 1000u;
  uint32_t rate = kRates[rateRow][ri];
  *rateOut = rate;
  if (layer == 0) {
    *samples = 384;
    return (12 * bps / rate + pad) * 4;
  }
  if (layer == 2 && v == 1) {
    *samples = 576;
    return 72 * bps / rate + pad;
  }
  *samples = 1152;
  return 144 * bps / rate + pad;
}

int MpegOpen(CodecStream* s, const WAVEFORMATEX* src) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  if (src->channels > 2) return CODEC_ERR_UNSUPPORTED;
  int err = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return CODEC_ERR_NOMEM;
  long flags = MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_READAHEAD;
  if (mpg123_param(h, MPG123_FLAGS, flags, 0) != MPG123_OK ||
      mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) != MPG123_OK ||
      mpg123_format_none(h) != MPG123_OK ||
      mpg123_format(h, long(src->samplesPerSec), src->channels == 1 ? MPG123_MONO : MPG123_STEREO,
                    MPG123_ENC_SIGNED_16) != MPG123_OK ||
      mpg123_open_feed(h) != MPG123_OK) {
    mpg123_delete(h);
    return CODEC_ERR_UNSUPPORTED;
  }
  auto* st = new (std::nothrow) MpegState{h};
  if (!st) {
    mpg123_delete(h);
    return CODEC_ERR_NOMEM;
  }
  s->state = st;
  s->blockBytes = 1;
  s->blockOutput = 0;
  return CODEC_OK;
}

void MpegClose(CodecStream* s) {
  auto* st = static_cast<MpegState*>(s->state);
  if (!st) return;
  mpg123_delete(st->handle);
  delete st;
  s->state = nullptr;
}

int MpegConvert(CodecStream* s, const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed,
                uint8_t* dst, uint32_t dstLength, uint32_t* dstUsed) {
  auto* st = static_cast<MpegState*>(s->state);
  uint32_t pos = 0, out = 0;
  // Room for the largest frame in the output layout.
  const uint32_t frameRoom = 1152u * s->output.blockAlign;
  while (pos + 4 <= srcLength) {
    uint32_t samples = 0, rate = 0;
    uint32_t len = FrameLength(src + pos, &samples, &rate);
    if (len == 0 || rate != s->source.samplesPerSec) {
      pos++;   // no frame of this stream here: skip to the next sync
      continue;
    }
    if (pos + len > srcLength) break;              // the rest comes with the next call
    if (out + frameRoom > dstLength) break;        // no room for what it decodes to
    if (mpg123_feed(st->handle, src + pos, len) != MPG123_OK) break;
    pos += len;
    for (;;) {
      off_t num;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      int rc = mpg123_decode_frame(st->handle, &num, &audio, &bytes);
      if (rc == MPG123_NEW_FORMAT) continue;
      if (rc != MPG123_OK) break;
      if (bytes > dstLength - out) bytes = dstLength - out;
      if (audio && bytes) std::memcpy(dst + out, audio, bytes);
      out += uint32_t(bytes);
    }
  }
  *srcUsed = pos;
  *dstUsed = out;
  return CODEC_OK;
}

uint64_t MpegSize(const CodecStream* s, uint64_t sourceBytes) {
  // An estimate from the nominal bit rate of the first frame.
  if (s->source.avgBytesPerSec == 0) return 0;
  return sourceBytes * s->output.avgBytesPerSec / s->source.avgBytesPerSec;
}

}  // namespace

const CodecKind kMpegCodec = {WAVE_FORMAT_MPEGLAYER3, MpegOpen, MpegClose, MpegConvert, MpegSize};
