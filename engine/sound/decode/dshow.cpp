// The media-framework step: the platform's media decoder turns the whole
// file into PCM at open time (FLAC, Opus, AAC / M4A, WMA, ALAC, unusual
// WAVE ...), and units are served straight from that block.
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/decode/decode_internal.h"
#include "engine/sound/decode/wavechunks.h"

namespace {

constexpr int GROW_STEP = 1 << 20;
// Reads never ask for less: the MIDI synthesizer delivers whole blocks only.
constexpr int MIN_READ = 1 << 16;
// A decode the header did not announce starts at ten times the file size,
// then grows in steps.
constexpr int64_t UNANNOUNCED_FACTOR = 10;
constexpr int64_t MAX_PCM_BYTES = INT32_MAX - GROW_STEP;

void LogMediaFailure(int rc) {
  switch (rc) {
    case MEDIA_ERR_NO_AUDIO:
    case MEDIA_ERR_FORMAT:
      LogWrite("音声が含まれていないか、オーディオフォーマットの取得に失敗しました。\n");
      break;
    case MEDIA_ERR_CODEC: LogWrite("サポート外のオーディオフォーマットです。\n"); break;
    case MEDIA_ERR_NO_SOUNDFONT:
      LogWrite("MIDI の再生に使う音色ファイル (SoundFont) が見つかりません\n");
      break;
    case MEDIA_ERR_NOMEM: LogWrite("PCMデータを格納するメモリ領域の確保に失敗しました\n"); break;
    default: LogWrite("MP3変換の途中でエラーが発生しました\n"); break;
  }
}

// The whole decode into m->pcm; MEDIA_OK or the failure.
int DecodeAll(DshowMethod* m, MediaDecoder* d, int blockAlign, int64_t estimate) {
  int64_t capacity = estimate > 0 ? estimate + GROW_STEP : m->fileSize * UNANNOUNCED_FACTOR;
  if (capacity > MAX_PCM_BYTES) capacity = MAX_PCM_BYTES;
  capacity -= capacity % blockAlign;
  m->pcm = static_cast<uint8_t*>(QV_ALLOC(capacity > 0 ? capacity : blockAlign));
  if (!m->pcm) return MEDIA_ERR_NOMEM;
  m->capacity = int(capacity);
  for (;;) {
    if (m->capacity - m->size < MIN_READ) {
      if (int64_t(m->capacity) + GROW_STEP > MAX_PCM_BYTES) return MEDIA_ERR_NOMEM;
      auto* grown = static_cast<uint8_t*>(QV_REALLOC(m->pcm, m->capacity + GROW_STEP));
      if (!grown) {
        LogWrite("PCMデータを格納するメモリ領域の再確保に失敗しました\n");
        return MEDIA_ERR_NOMEM;
      }
      m->pcm = grown;
      m->capacity += GROW_STEP;
    }
    int want = m->capacity - m->size;
    want -= want % blockAlign;
    int got = MediaRead(d, m->pcm + m->size, want);
    if (got < 0) return got;
    if (got == 0) return MEDIA_OK;
    m->size += got;
  }
}

// Names the soundfont once, and again whenever it changes.
void LogSoundFontInUse() {
  static char logged[512];
  char now[512];
  if (MediaSoundFontInUse(now, sizeof now) != 0 || std::strcmp(now, logged) == 0) return;
  std::memcpy(logged, now, sizeof logged);
  LogFormat("MIDI の音色ファイル: %s", now);
}

// A RIFF WAVE file reaches this step with a tag the earlier steps do not
// take; its header must still be sound (format chunk first and whole, no
// zero channels, rate or alignment). A damaged header is refused here too,
// not handed to a decoder that guesses.
bool DamagedWaveHeader(const StreamData* s) {
  uint8_t id[12];
  if (StreamReadBytes(s, id, 12) != 12 || std::memcmp(id, "RIFF", 4) != 0 ||
      std::memcmp(id + 8, "WAVE", 4) != 0) {
    StreamSeekTo(s, 0);
    return false;
  }
  StreamSeekTo(s, 0);
  WaveChunkInfo info;
  PLAT_WAVEFORMATEX* format = nullptr;
  int formatSize = 0;
  bool damaged =
      WalkWaveChunks(s, &info) != 0 || ReadWaveFormat(s, &info, &format, &formatSize) != 0;
  if (format) QV_FREE(format);
  StreamSeekTo(s, 0);
  return damaged;
}

}  // namespace

int OpenDshowMethod(SoundConverter* c) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  std::memset(m, 0, sizeof *m);
  if (DamagedWaveHeader(&c->stream)) return -1;
  void* image = nullptr;
  int imageSize = 0;
  if (ReadWholeStream(&c->stream, &image, &imageSize) != 0) return -1;
  m->fileSize = imageSize;
  MediaDecoder* d = nullptr;
  PLAT_WAVEFORMATEX f{};
  int64_t frames = 0;
  int rc = MediaOpen(&d, image, imageSize, &f, &frames);
  if (rc == MEDIA_OK) {
    if (f.samplesPerSec == 44100 && image && imageSize >= 4 && std::memcmp(image, "MThd", 4) == 0)
      LogSoundFontInUse();
    rc = DecodeAll(m, d, f.blockAlign, frames * f.blockAlign);
  }
  MediaClose(d);
  QV_FREE(image);
  if (rc == MEDIA_OK && m->size == 0) rc = MEDIA_ERR_NO_AUDIO;
  if (rc != MEDIA_OK) {
    LogMediaFailure(rc);
    CloseDshowMethod(c);
    return -1;
  }
  c->outputFormat = f;
  c->dataPosition = 0;
  c->dataSize = m->size;
  c->unitSize = int(f.avgBytesPerSec);
  return 0;
}

int ReadDshowUnit(SoundConverter* c) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  int left = m->size - m->readPosition;
  if (left <= 0) return 0;
  int n = left < c->unitSize ? left : c->unitSize;
  std::memcpy(c->unit, m->pcm + m->readPosition, n);
  m->readPosition += n;
  return n;
}

int SeekDshowMethod(SoundConverter* c, int sample) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  int64_t pos = int64_t(sample) * c->outputFormat.blockAlign;
  if (pos > m->size) pos = m->size;
  m->readPosition = int(pos);
  c->unitValid = 0;
  c->unitOffset = 0;
  c->outputPosition = pos;
  return 0;
}

int64_t DshowMethodSize(SoundConverter* c) { return MethodOf<DshowMethod>(c)->size; }

void CloseDshowMethod(SoundConverter* c) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  if (m->pcm) QV_FREE(m->pcm);
  std::memset(m, 0, sizeof *m);
}
