// Codecs that work in fixed source blocks: PCM passed through, IMA ADPCM,
// Microsoft ADPCM, A-law and µ-law, all to 16-bit PCM (PCM keeps its width).
#include <cstring>

#include "platform/codecs/codec_internal.h"

namespace {

// Saturates to the signed 16-bit range; the IMA and Microsoft ADPCM decoders run every
// reconstructed sample through it so a damaged stream cannot wrap around.
int16_t Clamp16(int v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Whole blocks that fit both the source and the destination.
int BlockConvert(CodecStream* s, const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed,
                 uint8_t* dst, uint32_t dstLength, uint32_t* dstUsed,
                 int (*decode)(CodecStream*, const uint8_t*, uint8_t*)) {
  // Only whole blocks are decoded, limited by both buffers: 1000 source bytes of 256-byte blocks
  // give 3 blocks, but if the destination holds only 2000 bytes and each block yields 1010, room
  // is 1, so one block is converted.
  uint32_t blocks = srcLength / s->blockBytes;
  uint32_t room = dstLength / s->blockOutput;
  if (room < blocks) blocks = room;
  uint32_t out = 0;
  // The decoder's return value, not blockOutput, advances the output, so a block that decodes
  // short (it returns 0 on a bad header) adds only what it wrote.
  for (uint32_t i = 0; i < blocks; i++) out += decode(s, src + i * s->blockBytes, dst + out);
  *srcUsed = blocks * s->blockBytes;
  *dstUsed = out;
  // Running out of room or source is not an error; the caller learns the progress from srcUsed and
  // dstUsed.
  return CODEC_OK;
}

// Shared size rule for every codec here: a trailing partial block yields nothing, e.g. 1000 bytes
// of 256-byte blocks at 1010 output bytes each give 3 * 1010 = 3030.
uint64_t BlockSize(const CodecStream* s, uint64_t sourceBytes) {
  return sourceBytes / s->blockBytes * s->blockOutput;
}

// --- PCM -------------------------------------------------------------------

int PcmOpen(CodecStream* s, const PLAT_WAVEFORMATEX* src) {
  // Pass-through works only when source and destination frames have the same width, which the
  // blockAlign check enforces.
  if (src->bitsPerSample != 8 && src->bitsPerSample != 16) return CODEC_ERR_UNSUPPORTED;
  if (src->blockAlign != s->output.blockAlign) return CODEC_ERR_UNSUPPORTED;
  s->blockBytes = src->blockAlign;
  s->blockOutput = src->blockAlign;
  return CODEC_OK;
}

int PcmConvert(CodecStream* s, const uint8_t* src, uint32_t sl, uint32_t* su, uint8_t* dst,
               uint32_t dl, uint32_t* du) {
  // Copies the smaller of the two lengths, rounded down to whole frames: 1001 source and 2000
  // destination bytes with 4-byte frames copy 1000.
  uint32_t n = sl < dl ? sl : dl;
  n -= n % s->blockBytes;
  std::memcpy(dst, src, n);
  *su = n;
  *du = n;
  return CODEC_OK;
}

// --- IMA ADPCM ---------------------------------------------------------------

const int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int kImaIndexShift[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int predictor;
  int index;
};

// Applies one 4-bit code: bits 2, 1 and 0 add step, step/2 and step/4 to a base of step/8, and bit
// 3 makes the difference negative. At index 0 (step 7), nibble 5 adds 0 + 7 + 1 = 8, then moves
// the index by kImaIndexShift[5] = 4.
int16_t ImaNibble(ImaChannel* c, int nibble) {
  int step = kImaSteps[c->index];
  int diff = step >> 3;
  if (nibble & 4) diff += step;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 1) diff += step >> 2;
  c->predictor = Clamp16((nibble & 8) ? c->predictor - diff : c->predictor + diff);
  c->index += kImaIndexShift[nibble];
  // The index stays within the 89-entry step table whatever nibbles arrive.
  if (c->index < 0) c->index = 0;
  if (c->index > 88) c->index = 88;
  return int16_t(c->predictor);
}

// Each channel's 4-byte header carries one sample and each following byte two; a mono 256-byte
// block holds (256 - 4) * 2 + 1 = 505 samples.
uint32_t ImaMaxSamples(uint32_t blockBytes, int channels) {
  return (blockBytes - 4u * channels) * 2 / channels + 1;
}

// Reads the little-endian samples-per-block word right after the 18-byte record; callers check
// extraSize first.
uint32_t ReadSpb(const PLAT_WAVEFORMATEX* src) {
  const uint8_t* extra = reinterpret_cast<const uint8_t*>(src) + PLAT_WAVEFORMATEX_SIZE;
  return uint32_t(extra[0] | extra[1] << 8);
}

int ImaOpen(CodecStream* s, const PLAT_WAVEFORMATEX* src) {
  int ch = src->channels;
  // A block must hold at least one 4-byte header and one 4-byte data group per channel, and be a
  // whole number of such groups.
  if (src->bitsPerSample != 4 || src->blockAlign < 4u * ch + 4u * ch || src->blockAlign % (4 * ch))
    return CODEC_ERR_UNSUPPORTED;
  uint32_t most = ImaMaxSamples(src->blockAlign, ch);
  uint32_t spb = src->extraSize >= 2 ? ReadSpb(src) : most;
  // A missing, zero or too-large count from the format falls back to what the block can hold.
  if (spb == 0 || spb > most) spb = most;
  s->blockBytes = src->blockAlign;
  s->samplesPerBlock = spb;
  // Output per block is every sample as 16 bits for each channel.
  s->blockOutput = spb * ch * 2;
  return CODEC_OK;
}

int ImaBlock(CodecStream* s, const uint8_t* in, uint8_t* out) {
  int frames = DecodeImaAdpcmBlock(in, s->blockBytes, s->source.channels, s->samplesPerBlock,
                                   reinterpret_cast<int16_t*>(out));
  return frames * s->source.channels * 2;
}

int ImaConvert(CodecStream* s, const uint8_t* src, uint32_t sl, uint32_t* su, uint8_t* dst,
               uint32_t dl, uint32_t* du) {
  return BlockConvert(s, src, sl, su, dst, dl, du, ImaBlock);
}

// --- Microsoft ADPCM -----------------------------------------------------------

const int kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                          768, 614, 512, 409, 307, 230, 230, 230};
const int16_t kMsStandardCoef[7][2] = {{256, 0},   {512, -256}, {0, 0},     {192, 64},
                                       {240, 0},   {460, -208}, {392, -232}};

int MsOpen(CodecStream* s, const PLAT_WAVEFORMATEX* src) {
  int ch = src->channels;
  if (src->bitsPerSample != 4 || ch > 2 || src->blockAlign < 7u * ch) return CODEC_ERR_UNSUPPORTED;
  // After a 7-byte header per channel, each byte holds two nibbles and the header supplies two
  // samples: a mono 256-byte block gives (256 - 7) * 2 + 2 = 500.
  uint32_t most = (src->blockAlign - 7u * ch) * 2 / ch + 2;
  const uint8_t* extra = reinterpret_cast<const uint8_t*>(src) + PLAT_WAVEFORMATEX_SIZE;
  uint32_t spb = most;
  s->coefCount = 0;
  if (src->extraSize >= 4) {
    spb = uint32_t(extra[0] | extra[1] << 8);
    int count = extra[2] | extra[3] << 8;
    if (count > 256) count = 256;
    // Coefficient pairs are read only as far as extraSize covers them, at 4 bytes a pair.
    if (4 + count * 4 > src->extraSize) count = (src->extraSize - 4) / 4;
    for (int i = 0; i < count; i++) {
      const uint8_t* p = extra + 4 + i * 4;
      s->coef[i][0] = int16_t(p[0] | p[1] << 8);
      s->coef[i][1] = int16_t(p[2] | p[3] << 8);
    }
    s->coefCount = count;
  }
  // Without coefficients in the format, the seven-pair table is copied in.
  if (s->coefCount == 0) {
    std::memcpy(s->coef, kMsStandardCoef, sizeof kMsStandardCoef);
    s->coefCount = 7;
  }
  // Fewer than the two header samples, or more than fit, falls back to the block's capacity.
  if (spb < 2 || spb > most) spb = most;
  s->blockBytes = src->blockAlign;
  s->samplesPerBlock = spb;
  s->blockOutput = spb * ch * 2;
  return CODEC_OK;
}

int MsBlock(CodecStream* s, const uint8_t* in, uint8_t* out) {
  int frames = DecodeMsAdpcmBlock(in, s->blockBytes, s->source.channels, s->samplesPerBlock,
                                  s->coef, s->coefCount, reinterpret_cast<int16_t*>(out));
  return frames * s->source.channels * 2;
}

int MsConvert(CodecStream* s, const uint8_t* src, uint32_t sl, uint32_t* su, uint8_t* dst,
              uint32_t dl, uint32_t* du) {
  return BlockConvert(s, src, sl, su, dst, dl, du, MsBlock);
}

// --- G.711 -------------------------------------------------------------------

int G711Open(CodecStream* s, const PLAT_WAVEFORMATEX* src) {
  if (src->bitsPerSample != 8 || src->blockAlign != src->channels) return CODEC_ERR_UNSUPPORTED;
  s->blockBytes = src->blockAlign;
  s->blockOutput = src->blockAlign * 2u;
  return CODEC_OK;
}

// Each expansion function gets its own instantiation. Every source byte becomes two output bytes,
// so 100 source bytes into a 150-byte buffer convert 75.
template <int16_t (*Expand)(uint8_t)>
int G711Convert(CodecStream*, const uint8_t* src, uint32_t sl, uint32_t* su, uint8_t* dst,
                uint32_t dl, uint32_t* du) {
  uint32_t n = sl < dl / 2 ? sl : dl / 2;
  for (uint32_t i = 0; i < n; i++) {
    int16_t v = Expand(src[i]);
    std::memcpy(dst + i * 2, &v, 2);
  }
  *su = n;
  *du = n * 2;
  return CODEC_OK;
}

}  // namespace


int DecodeImaAdpcmBlock(const uint8_t* block, uint32_t blockBytes, int channels,
                        uint32_t samplesPerBlock, int16_t* out) {
  // Eight bytes per channel is the smallest block with a header and one data group; anything less
  // decodes to nothing.
  if (channels <= 0 || channels > 8 || blockBytes < 8u * channels) return 0;
  uint32_t most = ImaMaxSamples(blockBytes, channels);
  if (samplesPerBlock > most) samplesPerBlock = most;
  ImaChannel st[8];
  for (int c = 0; c < channels; c++) {
    const uint8_t* h = block + 4 * c;
    st[c].predictor = int16_t(h[0] | h[1] << 8);
    // A header index past the table is pinned to its last entry.
    st[c].index = h[2] > 88 ? 88 : h[2];
    // The header's own sample is output frame 0, so nibble decoding starts at frame 1.
    out[c] = int16_t(st[c].predictor);
  }
  // After the headers: for each channel in turn, 4 bytes = 8 samples, low nibble first.
  const uint8_t* data = block + 4 * channels;
  // Groups of 8 samples per channel cover the samples after the header sample, rounded up, and are
  // cut to the groups the block really holds: 505 samples need 63 groups, and a mono 256-byte
  // block has (256 - 4) / 4 = 63.
  uint32_t groups = (samplesPerBlock - 1 + 7) / 8;
  uint32_t whole = (blockBytes - 4u * channels) / (4u * channels);
  if (groups > whole) groups = whole;
  for (uint32_t g = 0; g < groups; g++) {
    for (int c = 0; c < channels; c++) {
      const uint8_t* p = data + (g * channels + c) * 4;
      for (int k = 0; k < 8; k++) {
        uint32_t n = 1 + g * 8 + k;
        // The last group may be partial; samples past samplesPerBlock are not written.
        if (n >= samplesPerBlock) break;
        int nibble = (p[k / 2] >> ((k & 1) * 4)) & 15;
        out[n * channels + c] = ImaNibble(&st[c], nibble);
      }
    }
  }
  return int(samplesPerBlock);
}

int DecodeMsAdpcmBlock(const uint8_t* block, uint32_t blockBytes, int channels,
                       uint32_t samplesPerBlock, const int16_t (*coef)[2], int coefCount,
                       int16_t* out) {
  // Only mono and stereo are decoded, and a block must at least hold each channel's 7-byte header.
  if (channels < 1 || channels > 2 || blockBytes < 7u * channels || coefCount <= 0) return 0;
  uint32_t most = (blockBytes - 7u * channels) * 2 / channels + 2;
  if (samplesPerBlock > most) samplesPerBlock = most;
  if (samplesPerBlock < 2) return 0;
  int c1[2], c2[2], delta[2], s1[2], s2[2];
  const uint8_t* p = block;
  for (int c = 0; c < channels; c++) {
    int pi = p[c];
    // A predictor index past the coefficient count selects pair 0.
    if (pi >= coefCount) pi = 0;
    c1[c] = coef[pi][0];
    c2[c] = coef[pi][1];
  }
  p += channels;
  for (int c = 0; c < channels; c++) delta[c] = int16_t(p[2 * c] | p[2 * c + 1] << 8);
  p += 2 * channels;
  for (int c = 0; c < channels; c++) s1[c] = int16_t(p[2 * c] | p[2 * c + 1] << 8);
  p += 2 * channels;
  for (int c = 0; c < channels; c++) s2[c] = int16_t(p[2 * c] | p[2 * c + 1] << 8);
  p += 2 * channels;
  for (int c = 0; c < channels; c++) {
    // The header stores the newer sample first, but the older one (s2) is output first, then s1.
    out[c] = int16_t(s2[c]);
    out[channels + c] = int16_t(s1[c]);
  }
  // Nibbles, high first, channels interleaved nibble by nibble.
  uint32_t total = (samplesPerBlock - 2) * channels;
  for (uint32_t i = 0; i < total; i++) {
    // In stereo the channel alternates with every nibble; even positions take a byte's high
    // nibble.
    int c = channels == 2 ? int(i & 1) : 0;
    int nibble = (p[i / 2] >> ((i & 1) ? 0 : 4)) & 15;
    int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
    // An arithmetic shift, as the reference coder does (it rounds toward minus infinity).
    int predicted = (s1[c] * c1[c] + s2[c] * c2[c]) >> 8;
    // The new sample is the coefficient-weighted prediction from the last two samples plus the
    // signed nibble times the current step.
    int sample = Clamp16(predicted + signedNibble * delta[c]);
    s2[c] = s1[c];
    s1[c] = sample;
    // Real streams keep the step within 16 bits; damaged ones must not overflow.
    int64_t next = (int64_t(kMsAdapt[nibble]) * delta[c]) >> 8;
    delta[c] = next < 16 ? 16 : next > (1 << 24) ? (1 << 24) : int(next);
    out[2 * channels + i] = int16_t(sample);
  }
  return int(samplesPerBlock);
}

// Expands one µ-law byte; the byte is inverted first, and bit 7 of the inverted byte selects the
// negative result.
int16_t MulawToPcm16(uint8_t u) {
  u = uint8_t(~u);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return int16_t((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// Expands one A-law byte after XOR with 0x55; segment 0 is linear and the others shift by seg - 1,
// and bit 7 set gives a positive result.
int16_t AlawToPcm16(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  int seg = (a & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    t += 0x108;
    t <<= seg - 1;
  }
  return int16_t((a & 0x80) ? t : -t);
}

// Each table binds a format tag to its open, convert and size functions; all five use the
// whole-block size rule.
const CodecKind kPcmCodec = {PLAT_WAVE_FORMAT_PCM, PcmOpen, nullptr, PcmConvert, BlockSize};
const CodecKind kImaAdpcmCodec = {PLAT_WAVE_FORMAT_IMA_ADPCM, ImaOpen, nullptr, ImaConvert, BlockSize};
const CodecKind kMsAdpcmCodec = {PLAT_WAVE_FORMAT_ADPCM, MsOpen, nullptr, MsConvert, BlockSize};
const CodecKind kAlawCodec = {PLAT_WAVE_FORMAT_ALAW, G711Open, nullptr, G711Convert<AlawToPcm16>,
                              BlockSize};
const CodecKind kMulawCodec = {PLAT_WAVE_FORMAT_MULAW, G711Open, nullptr, G711Convert<MulawToPcm16>,
                               BlockSize};
