// Plain WAVE: the chunk walk, PCM copied unit by unit, 32-bit float turned
// into 16-bit PCM.
#include <climits>
#include <cmath>

#include "engine/core/memory.h"
#include "engine/sound/decode/decode_internal.h"
#include "engine/sound/decode/wavechunks.h"

int StreamReadBytes(const StreamData* s, void* buffer, int size) {
  if (size <= 0) return 0;
  size_t got = s->ops.Read(buffer, 1, static_cast<size_t>(size), s->data);
  return got > static_cast<size_t>(size) ? size : static_cast<int>(got);
}

int StreamSeekTo(const StreamData* s, int64_t position) {
  if (position < 0 || position > INT32_MAX) return -1;
  return s->ops.Seek(s->data, static_cast<int32_t>(position), STREAM_SEEK_SET) == 0 ? 0 : -1;
}

int64_t StreamLength(const StreamData* s) {
  if (s->ops.Seek(s->data, 0, STREAM_SEEK_END) != 0) return -1;
  int64_t size = s->ops.Tell(s->data);
  if (s->ops.Seek(s->data, 0, STREAM_SEEK_SET) != 0) return -1;
  return size;
}

void FormatFromBytes(const uint8_t* b, int size, PLAT_WAVEFORMATEX* f) {
  std::memset(f, 0, sizeof *f);
  if (size < 16) return;
  f->formatTag = ReadLe16(b);
  f->channels = ReadLe16(b + 2);
  f->samplesPerSec = ReadLe32(b + 4);
  f->avgBytesPerSec = ReadLe32(b + 8);
  f->blockAlign = ReadLe16(b + 12);
  f->bitsPerSample = ReadLe16(b + 14);
  f->extraSize = size >= 18 ? ReadLe16(b + 16) : 0;
}

namespace {

bool SameId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Reads one chunk header at the stream's position.
bool ReadChunkHeader(const StreamData* s, uint8_t id[4], uint32_t* size) {
  uint8_t h[8];
  if (StreamReadBytes(s, h, 8) != 8) return false;
  std::memcpy(id, h, 4);
  *size = ReadLe32(h + 4);
  return true;
}

}  // namespace

int WalkWaveChunks(const StreamData* s, WaveChunkInfo* info) {
  int64_t length = StreamLength(s);
  if (length < 12) return -1;
  uint8_t h[8];
  if (StreamReadBytes(s, h, 8) != 8 || !SameId(h, "RIFF")) return -1;
  if (StreamReadBytes(s, h, 4) != 4 || !SameId(h, "WAVE")) return -1;
  uint8_t id[4];
  uint32_t size;
  int64_t pos = 12;
  if (!ReadChunkHeader(s, id, &size)) return -1;
  if (SameId(id, "bext")) {
    // Broadcast WAVE writers differ on padding an odd "bext": accept both.
    int64_t next = pos + 8 + size;
    if (next + 8 > length || StreamSeekTo(s, next) != 0 || !ReadChunkHeader(s, id, &size)) return -1;
    pos = next;
    if (!SameId(id, "fmt ") && (next & 1)) {
      next++;
      if (next + 8 > length || StreamSeekTo(s, next) != 0 || !ReadChunkHeader(s, id, &size))
        return -1;
      pos = next;
    }
  }
  if (!SameId(id, "fmt ")) return -1;
  if (pos + 8 + size > length) return -1;
  info->formatPosition = static_cast<int>(pos + 8);
  info->formatSize = static_cast<int>(size);
  pos += 8 + size + (size & 1);
  for (;;) {
    if (pos + 8 > length || StreamSeekTo(s, pos) != 0 || !ReadChunkHeader(s, id, &size)) return -1;
    if (SameId(id, "data")) break;
    pos += 8 + int64_t(size) + (size & 1);
  }
  info->dataPosition = static_cast<int>(pos + 8);
  // A data size past the end (a writer that died before fixing it up) means
  // "up to the end of the file".
  int64_t left = length - (pos + 8);
  info->dataSize = static_cast<int>(size > left ? left : size);
  return 0;
}

int ReadWaveFormat(const StreamData* s, const WaveChunkInfo* info, PLAT_WAVEFORMATEX** out,
                   int* outSize) {
  if (info->formatSize < PLAT_WAVEFORMAT_PCM_SIZE || info->formatSize > 65536) return -1;
  int size = info->formatSize < PLAT_WAVEFORMATEX_SIZE ? PLAT_WAVEFORMATEX_SIZE : info->formatSize;
  auto* bytes = static_cast<uint8_t*>(QV_ALLOC_ZERO(size));
  if (!bytes) return -1;
  if (StreamSeekTo(s, info->formatPosition) != 0 ||
      StreamReadBytes(s, bytes, info->formatSize) != info->formatSize) {
    QV_FREE(bytes);
    return -1;
  }
  auto* f = reinterpret_cast<PLAT_WAVEFORMATEX*>(bytes);
  PLAT_WAVEFORMATEX v;
  FormatFromBytes(bytes, info->formatSize, &v);
  if (v.extraSize > size - PLAT_WAVEFORMATEX_SIZE) v.extraSize = uint16_t(size - PLAT_WAVEFORMATEX_SIZE);
  if (v.channels == 0 || v.samplesPerSec == 0 || v.blockAlign == 0) {
    QV_FREE(bytes);
    return -1;
  }
  if (v.formatTag == PLAT_WAVE_FORMAT_PCM && info->formatSize == PLAT_WAVEFORMAT_PCM_SIZE) {
    v.bitsPerSample = uint16_t(v.blockAlign / v.channels * 8);
    v.extraSize = 0;
  }
  *f = v;
  *out = f;
  *outSize = size;
  return 0;
}

// ---------------------------------------------------------------------------
// The method.

namespace {
// Far above any real format (768 kHz, 8 channels of 32 bits is 24 MB/s):
// a header promising more is damage, and each converter allocates one
// second of it.
constexpr int64_t MAX_BYTES_PER_SECOND = 32 << 20;

// The GUID tail every standard sub-format shares; its first two bytes are
// the plain format tag.
const uint8_t SUBFORMAT_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Speaker positions by channel-mask bit: -1 left, 1 right, 0 centre, 2 the
// low-frequency channel (left out of a stereo mix, as players do).
const int8_t SPEAKER_SIDE[WAVE_MAX_CHANNELS] = {-1, 1, 0, 2, -1, 1, -1, 1, 0,
                                                -1, 1, 0, -1, 0, 1, -1, 0, 1};

// The mask a file without one means: the usual layouts for 3..8 channels.
uint32_t DefaultChannelMask(int channels) {
  switch (channels) {
    case 3: return 0x7;      // FL FR FC
    case 4: return 0x33;     // FL FR BL BR
    case 5: return 0x37;     // FL FR FC BL BR
    case 6: return 0x3F;     // 5.1
    case 7: return 0x13F;    // 6.1: 5.1 + back centre
    case 8: return 0x63F;    // 7.1: 5.1 + side left/right
    default: return 0;
  }
}

// Stereo weights: each side takes its own speakers at full level and the
// centre ones at -3 dB, then is scaled so the weights sum to one (no
// clipping, whatever the layout). Channels the mask does not name count as
// centre.
void SetDownmixWeights(WaveMethod* m, uint32_t mask) {
  int channels = m->source.channels;
  if (mask == 0) mask = DefaultChannelMask(channels);
  int bit = 0;
  float sumL = 0, sumR = 0;
  for (int ch = 0; ch < channels; ++ch) {
    while (bit < WAVE_MAX_CHANNELS && !(mask & (1u << bit))) ++bit;
    int side = bit < WAVE_MAX_CHANNELS ? SPEAKER_SIDE[bit] : 0;
    ++bit;
    float l = side == -1 ? 1.0f : side == 0 ? 0.70710678f : 0.0f;
    float r = side == 1 ? 1.0f : side == 0 ? 0.70710678f : 0.0f;
    m->left[ch] = l;
    m->right[ch] = r;
    sumL += l;
    sumR += r;
  }
  for (int ch = 0; ch < channels; ++ch) {
    if (sumL > 0) m->left[ch] /= sumL;
    if (sumR > 0) m->right[ch] /= sumR;
  }
}

// An extensible format as the plain one it stands for: the sub-format's tag
// and the container's sample width. -1 for a sub-format other than PCM or
// float, or a chunk too short to hold one.
int ResolveExtensible(const StreamData* s, const WaveChunkInfo* info, PLAT_WAVEFORMATEX* f,
                      uint32_t* mask) {
  *mask = 0;
  if (f->formatTag != PLAT_WAVE_FORMAT_EXTENSIBLE) return 0;
  uint8_t ext[22];
  if (info->formatSize < 40 || f->extraSize < 22 ||
      StreamSeekTo(s, info->formatPosition + 18) != 0 || StreamReadBytes(s, ext, 22) != 22)
    return -1;
  uint16_t tag = ReadLe16(ext + 6);
  if (std::memcmp(ext + 8, SUBFORMAT_TAIL, 14) != 0) return -1;
  if (tag != PLAT_WAVE_FORMAT_PCM && tag != PLAT_WAVE_FORMAT_IEEE_FLOAT) return -1;
  *mask = ReadLe32(ext + 2);
  f->formatTag = tag;
  f->extraSize = 0;
  return 0;
}

// Source sample layouts the method reads; others go on to the next decoder.
bool SupportedSource(const PLAT_WAVEFORMATEX& f) {
  if (f.channels == 0 || f.channels > WAVE_MAX_CHANNELS) return false;
  int bytes = f.bitsPerSample / 8;
  if (f.formatTag == PLAT_WAVE_FORMAT_IEEE_FLOAT) return f.bitsPerSample == 32 && f.blockAlign == f.channels * 4;
  if (f.bitsPerSample == 0 || f.bitsPerSample % 8 != 0 || bytes > 4) return false;
  return f.blockAlign == f.channels * bytes;
}

}  // namespace

int OpenWaveMethod(SoundConverter* c) {
  WaveChunkInfo info;
  if (WalkWaveChunks(&c->stream, &info) != 0) return -1;
  PLAT_WAVEFORMATEX* f = nullptr;
  int fsize = 0;
  if (ReadWaveFormat(&c->stream, &info, &f, &fsize) != 0) return -1;
  PLAT_WAVEFORMATEX src = *f;
  QV_FREE(f);
  uint32_t mask = 0;
  if (ResolveExtensible(&c->stream, &info, &src, &mask) != 0) return -1;

  WaveMethod* m = MethodOf<WaveMethod>(c);
  std::memset(m, 0, sizeof *m);
  m->source = src;
  PLAT_WAVEFORMATEX out{};
  if (src.formatTag == PLAT_WAVE_FORMAT_PCM && src.channels <= 2 && src.bitsPerSample <= 16) {
    // Plain 8/16-bit PCM; a 16-byte format already had its bits filled in.
    if (src.bitsPerSample == 0) return -1;
    out = src;
    out.extraSize = 0;
    m->kind = WAVE_COPY;
  } else if ((src.formatTag == PLAT_WAVE_FORMAT_PCM || src.formatTag == PLAT_WAVE_FORMAT_IEEE_FLOAT) &&
             SupportedSource(src)) {
    m->kind = WAVE_CONVERT;
    m->isFloat = src.formatTag == PLAT_WAVE_FORMAT_IEEE_FLOAT;
    m->downmix = src.channels > 2;
    if (m->downmix) SetDownmixWeights(m, mask);
    out.formatTag = PLAT_WAVE_FORMAT_PCM;
    out.channels = uint16_t(m->downmix ? 2 : src.channels);
    out.samplesPerSec = src.samplesPerSec;
    out.bitsPerSample = 16;
    out.blockAlign = uint16_t(out.channels * 2);
  } else {
    return -1;
  }
  int64_t avg = int64_t(out.blockAlign) * out.samplesPerSec;
  if (avg <= 0 || avg > MAX_BYTES_PER_SECOND) return -1;
  out.avgBytesPerSec = uint32_t(avg);
  if (m->kind == WAVE_CONVERT) {
    int64_t second = int64_t(src.blockAlign) * src.samplesPerSec;
    if (second > MAX_BYTES_PER_SECOND) return -1;
    m->readBufferSize = int(second);
    m->readBuffer = static_cast<uint8_t*>(QV_ALLOC(m->readBufferSize));
    if (!m->readBuffer) return -1;
  }
  c->outputFormat = out;
  c->formatPosition = info.formatPosition;
  c->formatSize = info.formatSize;
  c->dataPosition = info.dataPosition;
  c->dataSize = info.dataSize;
  c->unitSize = int(avg);
  m->dataLeft = info.dataSize;
  if (StreamSeekTo(&c->stream, info.dataPosition) != 0) {
    CloseWaveMethod(c);
    return -1;
  }
  return 0;
}

int16_t FloatToPcm16(float v) {
  // Truncation toward zero, then the clamp: 1.0 gives 32767, -1.0 -32768.
  float scaled = v * 32768.0f;
  if (!(scaled == scaled)) return 0;   // NaN
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(scaled);
}

namespace {

// One integer sample as its top 16 bits (8-bit data is unsigned).
int16_t IntToPcm16(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return int16_t((p[0] - 128) * 256);
    case 2: return int16_t(ReadLe16(p));
    case 3: return int16_t(ReadLe16(p + 1));
    default: return int16_t(ReadLe16(p + 2));
  }
}

float SampleAsFloat(const WaveMethod* m, const uint8_t* p) {
  if (m->isFloat) {
    float v;
    std::memcpy(&v, p, 4);
    return v == v ? v : 0.0f;
  }
  int bytes = m->source.bitsPerSample / 8;
  // The full width, so a down-mix keeps the bits below the top 16.
  int32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= int32_t(p[i]) << (8 * (4 - bytes + i));
  if (bytes == 1) v = int32_t(uint32_t(p[0] ^ 0x80) << 24);
  return float(v) / 2147483648.0f;
}

void PutLe16(uint8_t* p, int16_t s) {
  p[0] = uint8_t(s & 0xFF);
  p[1] = uint8_t((s >> 8) & 0xFF);
}

}  // namespace

int ReadWaveUnit(SoundConverter* c) {
  WaveMethod* m = MethodOf<WaveMethod>(c);
  if (m->dataLeft <= 0) return 0;
  if (m->kind == WAVE_COPY) {
    int want = m->dataLeft < c->unitSize ? m->dataLeft : c->unitSize;
    int got = StreamReadBytes(&c->stream, c->unit, want);
    if (got <= 0) {
      m->dataLeft = 0;
      return 0;
    }
    m->dataLeft -= got;
    return got;
  }
  int want = m->dataLeft < m->readBufferSize ? m->dataLeft : m->readBufferSize;
  int got = StreamReadBytes(&c->stream, m->readBuffer, want);
  if (got <= 0) {
    m->dataLeft = 0;
    return 0;
  }
  m->dataLeft -= got;
  const int channels = m->source.channels;
  const int bytes = m->source.bitsPerSample / 8;
  const int frames = got / m->source.blockAlign;
  uint8_t* out = c->unit;
  for (int i = 0; i < frames; i++) {
    const uint8_t* in = m->readBuffer + i * m->source.blockAlign;
    if (m->downmix) {
      float l = 0, r = 0;
      for (int ch = 0; ch < channels; ++ch) {
        float v = SampleAsFloat(m, in + ch * bytes);
        l += v * m->left[ch];
        r += v * m->right[ch];
      }
      PutLe16(out, FloatToPcm16(l));
      PutLe16(out + 2, FloatToPcm16(r));
      out += 4;
      continue;
    }
    for (int ch = 0; ch < channels; ++ch, out += 2) {
      const uint8_t* p = in + ch * bytes;
      if (m->isFloat) {
        float v;
        std::memcpy(&v, p, 4);
        PutLe16(out, FloatToPcm16(v));
      } else {
        PutLe16(out, IntToPcm16(p, bytes));
      }
    }
  }
  return frames * c->outputFormat.blockAlign;
}

int SeekWaveMethod(SoundConverter* c, int sample) {
  WaveMethod* m = MethodOf<WaveMethod>(c);
  int64_t offset = int64_t(sample) * m->source.blockAlign;
  if (offset > c->dataSize) offset = c->dataSize;
  // Whole frames only, so a clamped seek stays on a frame boundary.
  offset -= offset % m->source.blockAlign;
  StreamSeekTo(&c->stream, c->dataPosition + offset);
  m->dataLeft = int(c->dataSize - offset);
  c->unitValid = 0;
  c->unitOffset = 0;
  c->outputPosition = offset / m->source.blockAlign * c->outputFormat.blockAlign;
  return 0;
}

int64_t WaveMethodSize(SoundConverter* c) {
  WaveMethod* m = MethodOf<WaveMethod>(c);
  if (m->kind == WAVE_COPY) return c->dataSize;
  // Stereo float keeps its long-standing size rule (half the data bytes).
  if (m->isFloat && !m->downmix) return int64_t(c->dataSize) * 16 / 32;
  return int64_t(c->dataSize) / m->source.blockAlign * c->outputFormat.blockAlign;
}

void CloseWaveMethod(SoundConverter* c) {
  WaveMethod* m = MethodOf<WaveMethod>(c);
  if (m->readBuffer) QV_FREE(m->readBuffer);
  m->readBuffer = nullptr;
}
