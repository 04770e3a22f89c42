// The codec service: finds the kind for a source format, opens streams and
// runs conversions in whole source blocks.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/codecs/codec_internal.h"

namespace {

// FindKind searches this table in order, so if two kinds shared a format tag the earlier one would
// always win.
const CodecKind* const kKinds[] = {&kPcmCodec,  &kImaAdpcmCodec, &kMsAdpcmCodec,
                                   &kAlawCodec, &kMulawCodec,    &kMpegCodec};

// Linear search by format tag. It returns nullptr when no kind matches, and each caller turns that
// into CODEC_ERR_UNSUPPORTED.
const CodecKind* FindKind(uint16_t tag) {
  for (const CodecKind* k : kKinds)
    if (k->formatTag == tag) return k;
  return nullptr;
}

// Refuses a null record, 0 or more than 8 channels, a rate of 0 or above 768000 Hz, and a zero
// blockAlign before any kind sees the source.
bool SaneSource(const PLAT_WAVEFORMATEX* src) {
  return src && src->channels > 0 && src->channels <= 8 && src->samplesPerSec > 0 &&
         src->samplesPerSec <= 768000 && src->blockAlign > 0;
}

// The PCM a source decodes to: its own layout for PCM, 16-bit otherwise.
void PcmFor(const PLAT_WAVEFORMATEX* src, PLAT_WAVEFORMATEX* out) {
  // Zeroed first so every field not set below, such as any extra-size field, reads 0.
  std::memset(out, 0, sizeof *out);
  out->formatTag = PLAT_WAVE_FORMAT_PCM;
  out->channels = src->channels;
  out->samplesPerSec = src->samplesPerSec;
  out->bitsPerSample = src->formatTag == PLAT_WAVE_FORMAT_PCM ? src->bitsPerSample : 16;
  // Bytes per sample are rounded up to whole bytes. For example, stereo 16-bit gives 2 * ((16 + 7)
  // / 8) = 4 bytes per frame, and at 44100 Hz that is 176400 bytes per second.
  out->blockAlign = uint16_t(out->channels * ((out->bitsPerSample + 7) / 8));
  out->avgBytesPerSec = out->blockAlign * out->samplesPerSec;
}

// The only status bit this service sets or clears. Prepare and unprepare leave all other bits of a
// header's status untouched.
constexpr uint32_t kPrepared = 0x00020000;

}  // namespace

int CodecMetrics(int metric, uint32_t* value) {
  if (!value) return CODEC_ERR_INVALID;
  // Only the largest-format metric is answered. Any other metric is unsupported, and *value is
  // left unchanged.
  if (metric != CODEC_METRIC_MAX_SIZE_FORMAT) return CODEC_ERR_UNSUPPORTED;
  // Microsoft ADPCM with its seven standard coefficient pairs is the largest.
  *value = PLAT_WAVEFORMATEX_SIZE + 4 + 7 * 4;
  return CODEC_OK;
}

int CodecFormatSuggest(const PLAT_WAVEFORMATEX* src, PLAT_WAVEFORMATEX* dst, int dstSize, uint32_t flags) {
  if (!SaneSource(src) || !dst || dstSize < PLAT_WAVEFORMAT_PCM_SIZE) return CODEC_ERR_INVALID;
  // With this flag, the caller has already fixed dst's format tag, and only PCM can be suggested.
  if ((flags & CODEC_SUGGESTF_WFORMATTAG) && dst->formatTag != PLAT_WAVE_FORMAT_PCM)
    return CODEC_ERR_UNSUPPORTED;
  if (!FindKind(src->formatTag)) return CODEC_ERR_UNSUPPORTED;
  PLAT_WAVEFORMATEX pcm;
  PcmFor(src, &pcm);
  // Only 8- and 16-bit PCM is suggested. A 24-bit PCM source keeps 24 bits in PcmFor and is
  // refused here.
  if (pcm.bitsPerSample != 8 && pcm.bitsPerSample != 16) return CODEC_ERR_UNSUPPORTED;
  // The copy is clipped to dstSize, so a buffer shorter than the full record receives only its
  // leading part.
  std::memcpy(dst, &pcm, dstSize < PLAT_WAVEFORMATEX_SIZE ? dstSize : PLAT_WAVEFORMATEX_SIZE);
  return CODEC_OK;
}

int CodecStreamOpen(CodecStream** out, const PLAT_WAVEFORMATEX* src, const PLAT_WAVEFORMATEX* dst,
                    uint32_t) {
  // Cleared before any check so every failure leaves the caller with null.
  if (!out) return CODEC_ERR_INVALID;
  *out = nullptr;
  if (!SaneSource(src) || !dst) return CODEC_ERR_INVALID;
  const CodecKind* kind = FindKind(src->formatTag);
  if (!kind) return CODEC_ERR_UNSUPPORTED;
  PLAT_WAVEFORMATEX pcm;
  PcmFor(src, &pcm);
  // The destination must be exactly the PCM that PcmFor derives. No rate, channel or sample-size
  // change is offered.
  if (dst->formatTag != PLAT_WAVE_FORMAT_PCM || dst->channels != pcm.channels ||
      dst->samplesPerSec != pcm.samplesPerSec || dst->bitsPerSample != pcm.bitsPerSample ||
      dst->blockAlign != pcm.blockAlign)
    return CODEC_ERR_UNSUPPORTED;
  // calloc zeroes the block figures, coefficients and state, so each kind's open starts from zeros
  // and fills in only what it needs.
  auto* s = static_cast<CodecStream*>(std::calloc(1, sizeof(CodecStream)));
  if (!s) return CODEC_ERR_NOMEM;
  s->kind = kind;
  s->source = *src;
  s->output = pcm;
  int rc = kind->open(s, src);
  // A failing open is not followed by the kind's close; only the stream record itself is freed.
  if (rc != CODEC_OK) {
    std::free(s);
    return rc;
  }
  *out = s;
  return CODEC_OK;
}

int CodecStreamClose(CodecStream* s) {
  if (!s) return CODEC_ERR_INVALID;
  // The close hook is optional per kind. After this call the stream pointer must not be used
  // again.
  if (s->kind->close) s->kind->close(s);
  std::free(s);
  return CODEC_OK;
}

int CodecStreamSize(CodecStream* s, uint32_t input, uint32_t* output, uint32_t flags) {
  if (!s || !output) return CODEC_ERR_INVALID;
  // Flags are compared for equality, not tested as bits, so a combination of flags is unsupported.
  if (flags == CODEC_SIZEF_SOURCE) {
    uint64_t n = s->kind->size(s, input);
    *output = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
    return CODEC_OK;
  }
  if (flags == CODEC_SIZEF_DESTINATION && s->blockOutput) {
    // This gives the source bytes needed to yield `input` output bytes, in whole blocks rounded
    // up. For example, blockOutput 2036 and blockBytes 512 with input 5000 gives 3 blocks, which
    // is 1536 bytes. Kinds with blockOutput 0 fall through as unsupported.
    uint64_t blocks = (uint64_t(input) + s->blockOutput - 1) / s->blockOutput;
    uint64_t n = blocks * s->blockBytes;
    *output = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
    return CODEC_OK;
  }
  return CODEC_ERR_UNSUPPORTED;
}

int CodecStreamPrepareHeader(CodecStream* s, CodecStreamHeader* h, uint32_t) {
  // The header's size must match this build's struct, and a null buffer is allowed only with a
  // zero length.
  if (!s || !h || h->cbStruct != sizeof(CodecStreamHeader) || (!h->src && h->srcLength) ||
      (!h->dst && h->dstLength))
    return CODEC_ERR_INVALID;
  // Preparing an already prepared header fails as busy and changes nothing.
  if (h->status & kPrepared) return CODEC_ERR_BUSY;
  h->status |= kPrepared;
  return CODEC_OK;
}

int CodecStreamUnprepareHeader(CodecStream* s, CodecStreamHeader* h, uint32_t) {
  if (!s || !h) return CODEC_ERR_INVALID;
  // Unpreparing a header that was never prepared is refused.
  if (!(h->status & kPrepared)) return CODEC_ERR_UNPREPARED;
  h->status &= ~kPrepared;
  return CODEC_OK;
}

int CodecStreamConvert(CodecStream* s, CodecStreamHeader* h, uint32_t) {
  if (!s || !h) return CODEC_ERR_INVALID;
  if (!(h->status & kPrepared)) return CODEC_ERR_UNPREPARED;
  // The used counts are reset first so a kind that returns early still reports zero bytes consumed
  // and written.
  h->srcLengthUsed = 0;
  h->dstLengthUsed = 0;
  // Partial blocks are never converted: the caller offers them again with
  // the bytes that complete them.
  return s->kind->convert(s, h->src, h->srcLength, &h->srcLengthUsed, h->dst, h->dstLength,
                          &h->dstLengthUsed);
}
