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

int MpegOpen(CodecStream* s, const PLAT_WAVEFORMATEX* src) {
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
    Mp3FrameHeader h;
    if (ParseMp3FrameHeader(src + pos, &h) != 0 || h.frameLength <= 0 ||
        uint32_t(h.sampleRate) != s->source.samplesPerSec) {
      pos++;   // no frame of this stream here: skip to the next sync
      continue;
    }
    uint32_t len = uint32_t(h.frameLength);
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

// kbit/s by [version 0: MPEG-1, 1: MPEG-2][layer][index]; index 0 is free format.
const int BITRATES[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
// Hz by [version - 1][index]: MPEG-1, MPEG-2, MPEG-2.5.
const int SAMPLE_RATES[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

}  // namespace

// The frame header is read here for the codec's own frame split and for the
// engine's MP3 frame scan alike.

int ParseMp3FrameHeader(const uint8_t b[4], Mp3FrameHeader* h) {
  // An 11-bit sync: MPEG-2.5 (the low rates) clears the twelfth bit.
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return -2;
  std::memset(h, 0, sizeof *h);
  switch ((b[1] >> 3) & 3) {
    case 3: h->version = 1; break;
    case 2: h->version = 2; break;
    case 0: h->version = 3; break;
    default: return -1;   // reserved
  }
  h->layer = 3 - ((b[1] >> 1) & 3);
  if (h->layer == 3) return -1;
  h->bitrateIndex = b[2] >> 4;
  if (h->bitrateIndex == 15 || h->bitrateIndex == 0) return -1;
  h->sampleRateIndex = (b[2] >> 2) & 3;
  if (h->sampleRateIndex == 3) return -1;
  h->padding = (b[2] >> 1) & 1;
  h->channels = (b[3] >> 6) == 3 ? 1 : 2;
  // MPEG-2.5 shares MPEG-2's bit rates.
  h->bitrate = BITRATES[h->version == 1 ? 0 : 1][h->layer][h->bitrateIndex];
  h->sampleRate = SAMPLE_RATES[h->version - 1][h->sampleRateIndex];
  int bps = h->bitrate * 1000;
  switch (h->layer) {
    case 0:
      h->frameLength = (12 * bps / h->sampleRate + h->padding) * 4;
      h->samplesPerFrame = 384;
      break;
    case 1:
      h->frameLength = 144 * bps / h->sampleRate + h->padding;
      h->samplesPerFrame = 1152;
      break;
    default:
      if (h->version == 1) {
        h->frameLength = 144 * bps / h->sampleRate + h->padding;
        h->samplesPerFrame = 1152;
      } else {
        h->frameLength = 72 * bps / h->sampleRate + h->padding;
        h->samplesPerFrame = 576;
      }
      break;
  }
  return 0;
}

const CodecKind kMpegCodec = {PLAT_WAVE_FORMAT_MPEGLAYER3, MpegOpen, MpegClose, MpegConvert, MpegSize};
