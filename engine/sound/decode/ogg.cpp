// Ogg Vorbis through libvorbisfile, reading through the converter's stream.
#include <vorbis/vorbisfile.h>

#include <climits>

#include "engine/core/memory.h"
#include "engine/sound/decode/decode_internal.h"

// Kept outside the converter record so that the decoder's data-source
// pointer stays valid even if the caller moves the record.
struct OggState {
  OggVorbis_File file;
  StreamData stream;
};

namespace {

// An interruption in the data is reported once per hole; past this many in
// a row the file is treated as ended.
constexpr int MAX_HOLES_IN_A_ROW = 64;

size_t OggRead(void* ptr, size_t size, size_t count, void* source) {
  auto* s = static_cast<StreamData*>(source);
  if (size == 0 || count == 0) return 0;
  size_t bytes = size * count;
  if (bytes / size != count || bytes > INT_MAX) bytes = INT_MAX - (INT_MAX % size);
  int got = StreamReadBytes(s, ptr, int(bytes));
  return size_t(got) / size;
}

int OggSeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<StreamData*>(source);
  // The stream seeks in 32 bits; files beyond that are not sound files.
  return s->ops.Seek(s->data, int32_t(offset & 0xFFFFFFFF), whence) == 0 ? 0 : -1;
}

int OggClose(void*) { return 0; }

long OggTell(void* source) {
  auto* s = static_cast<StreamData*>(source);
  return s->ops.Tell(s->data);
}

}  // namespace

int OpenOggMethod(SoundConverter* c) {
  OggMethod* m = MethodOf<OggMethod>(c);
  std::memset(m, 0, sizeof *m);
  auto* st = static_cast<OggState*>(QV_ALLOC_ZERO(sizeof(OggState)));
  if (!st) return -1;
  st->stream = c->stream;
  ov_callbacks cb = {OggRead, OggSeek, OggClose, OggTell};
  if (ov_open_callbacks(&st->stream, &st->file, nullptr, 0, cb) != 0) {
    QV_FREE(st);
    return -1;
  }
  vorbis_info* vi = ov_info(&st->file, -1);
  ogg_int64_t frames = ov_pcm_total(&st->file, -1);
  int sampleBytes = c->oggSampleBytes == 1 ? 1 : 2;
  if (!vi || vi->channels <= 0 || vi->rate <= 0 || frames < 0) {
    ov_clear(&st->file);
    QV_FREE(st);
    return -1;
  }
  PLAT_WAVEFORMATEX out{};
  out.formatTag = PLAT_WAVE_FORMAT_PCM;
  out.channels = uint16_t(vi->channels);
  out.samplesPerSec = uint32_t(vi->rate);
  out.bitsPerSample = uint16_t(sampleBytes * 8);
  out.blockAlign = uint16_t(sampleBytes * vi->channels);
  out.avgBytesPerSec = out.blockAlign * out.samplesPerSec;
  c->outputFormat = out;
  c->unitSize = OGG_UNIT_SIZE;
  c->dataPosition = 0;
  c->dataSize = 0;
  m->state = st;
  m->sampleBytes = sampleBytes;
  m->totalBytes = int64_t(frames) * out.blockAlign;
  return 0;
}

int ReadOggUnit(SoundConverter* c) {
  OggMethod* m = MethodOf<OggMethod>(c);
  if (m->ended) return 0;
  int holes = 0;
  for (;;) {
    int bitstream = 0;
    long got = ov_read(&m->state->file, reinterpret_cast<char*>(c->unit), c->unitSize, 0,
                       m->sampleBytes, m->sampleBytes == 1 ? 0 : 1, &bitstream);
    if (got > 0) return int(got);
    if (got == OV_HOLE && ++holes < MAX_HOLES_IN_A_ROW) continue;
    return 0;
  }
}

int SeekOggMethod(SoundConverter* c, int sample) {
  OggMethod* m = MethodOf<OggMethod>(c);
  m->ended = ov_pcm_seek(&m->state->file, sample) != 0;
  c->unitValid = 0;
  c->unitOffset = 0;
  c->outputPosition = int64_t(sample) * c->outputFormat.blockAlign;
  return 0;
}

int64_t OggMethodSize(SoundConverter* c) { return MethodOf<OggMethod>(c)->totalBytes; }

void CloseOggMethod(SoundConverter* c) {
  OggMethod* m = MethodOf<OggMethod>(c);
  if (m->state) {
    ov_clear(&m->state->file);
    QV_FREE(m->state);
  }
  std::memset(m, 0, sizeof *m);
}
