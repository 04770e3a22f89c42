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

void FormatFromBytes(const uint8_t* b, int size, WAVEFORMATEX* f) {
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

int ReadWaveFormat(const StreamData* s, const WaveChunkInfo* info, WAVEFORMATEX** out,
                   int* outSize) {
  if (info->formatSize < WAVEFORMAT_PCM_SIZE || info->formatSize > 65536) return -1;
  int size = info->formatSize < WAVEFORMATEX_SIZE ? WAVEFORMATEX_SIZE : info->formatSize;
  auto* bytes = static_cast<uint8_t*>(QV_ALLOC_ZERO(size));
  if (!bytes) return -1;
  if (StreamSeekTo(s, info->formatPosition) != 0 ||
      StreamReadBytes(s, bytes, info->formatSize) != info->formatSize) {
    QV_FREE(bytes);
    return -1;
  }
  auto* f = reinterpret_cast<WAVEFORMATEX*>(bytes);
  WAVEFORMATEX v;
  FormatFromBytes(bytes, info->formatSize, &v);
  if (v.extraSize > size - WAVEFORMATEX_SIZE) v.extraSize = uint16_t(size - WAVEFORMATEX_SIZE);
  if (v.channels == 0 || v.samplesPerSec == 0 || v.blockAlign == 0) {
    QV_FREE(bytes);
    return -1;
  }
  if (v.formatTag == WAVE_FORMAT_PCM && info->formatSize == WAVEFORMAT_PCM_SIZE) {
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
}

int OpenWaveMethod(SoundConverter* c) {
  WaveChunkInfo info;
  if (WalkWaveChunks(&c->stream, &info) != 0) return -1;
  WAVEFORMATEX* f = nullptr;
  int fsize = 0;
  if (ReadWaveFormat(&c->stream, &info, &f, &fsize) != 0) return -1;
  WAVEFORMATEX src = *f;
  QV_FREE(f);

  WaveMethod* m = MethodOf<WaveMethod>(c);
  std::memset(m, 0, sizeof *m);
  m->source = src;
  WAVEFORMATEX out{};
  if (src.formatTag == WAVE_FORMAT_PCM) {
    if (src.bitsPerSample == 0) return -1;
    out = src;
    out.extraSize = 0;
  } else if (src.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
    if (src.bitsPerSample != 32 || src.blockAlign != src.channels * 4) return -1;
    m->isFloat = 1;
    out.formatTag = WAVE_FORMAT_PCM;
    out.channels = src.channels;
    out.samplesPerSec = src.samplesPerSec;
    out.bitsPerSample = 16;
    out.blockAlign = uint16_t(src.channels * 2);
  } else {
    return -1;
  }
  int64_t avg = int64_t(out.blockAlign) * out.samplesPerSec;
  if (avg <= 0 || avg > MAX_BYTES_PER_SECOND) return -1;
  out.avgBytesPerSec = uint32_t(avg);
  if (m->isFloat) {
    m->floatBufferSize = int(int64_t(src.blockAlign) * src.samplesPerSec);
    m->floatBuffer = static_cast<uint8_t*>(QV_ALLOC(m->floatBufferSize));
    if (!m->floatBuffer) return -1;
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

int ReadWaveUnit(SoundConverter* c) {
  WaveMethod* m = MethodOf<WaveMethod>(c);
  if (m->dataLeft <= 0) return 0;
  if (!m->isFloat) {
    int want = m->dataLeft < c->unitSize ? m->dataLeft : c->unitSize;
    int got = StreamReadBytes(&c->stream, c->unit, want);
    if (got <= 0) {
      m->dataLeft = 0;
      return 0;
    }
    m->dataLeft -= got;
    return got;
  }
  int want = m->dataLeft < m->floatBufferSize ? m->dataLeft : m->floatBufferSize;
  int got = StreamReadBytes(&c->stream, m->floatBuffer, want);
  if (got <= 0) {
    m->dataLeft = 0;
    return 0;
  }
  m->dataLeft -= got;
  int frames = got / m->source.blockAlign;
  int samples = frames * m->source.channels;
  auto* out = reinterpret_cast<int16_t*>(c->unit);
  for (int i = 0; i < samples; i++) {
    float v;
    std::memcpy(&v, m->floatBuffer + i * 4, 4);
    int16_t s = FloatToPcm16(v);
    uint8_t le[2] = {uint8_t(s & 0xFF), uint8_t((s >> 8) & 0xFF)};
    std::memcpy(out + i, le, 2);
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
  return m->isFloat ? int64_t(c->dataSize) * 16 / 32 : c->dataSize;
}

void CloseWaveMethod(SoundConverter* c) {
  WaveMethod* m = MethodOf<WaveMethod>(c);
  if (m->floatBuffer) QV_FREE(m->floatBuffer);
  m->floatBuffer = nullptr;
}
