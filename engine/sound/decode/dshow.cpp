// The media-framework step: the platform's media decoder (FLAC, Opus,
// AAC / M4A, WMA, ALAC, unusual WAVE, MIDI ...) decodes the file as the
// converter reads it, one unit at a time, so a stream of a long file holds
// one unit of PCM and a memory sound decodes exactly once.
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/decode/decode_internal.h"
#include "engine/sound/decode/wavechunks.h"

namespace {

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

// The file's bytes: a memory stream's block as it stands (it outlives the
// converter), anything else read into a copy of our own.
int TakeImage(DshowMethod* m, const StreamData* s) {
  if (s->ops.Read == GetMemStreamOps()->Read && s->data) {
    const MemStream* ms = static_cast<const MemStream*>(s->data);
    m->image = ms->data;
    m->imageSize = ms->size;
    return 0;
  }
  void* copy = nullptr;
  int size = 0;
  if (ReadWholeStream(s, &copy, &size) != 0) return -1;
  m->ownedImage = static_cast<uint8_t*>(copy);
  m->image = m->ownedImage;
  m->imageSize = size;
  return 0;
}

void Fail(DshowMethod* m, int rc) {
  if (!m->logged) LogMediaFailure(rc);
  m->logged = 1;
  m->failed = 1;
}

// A decoder at the start of the file again.
int Reopen(DshowMethod* m) {
  MediaDecoder* d = nullptr;
  PLAT_WAVEFORMATEX f{};
  int rc = MediaOpen(&d, m->image, m->imageSize, &f, nullptr);
  MediaClose(m->decoder);
  m->decoder = d;
  m->decoded = 0;
  m->failed = 0;
  if (rc != MEDIA_OK) Fail(m, rc);
  return rc == MEDIA_OK ? 0 : -1;
}

}  // namespace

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
    case MEDIA_ERR_TOO_LONG:
      LogWrite("音声データが長すぎるため変換を打ち切りました (一つのファイルは 44.1kHz ステレオで二時間まで)\n");
      break;
    default: LogWrite("MP3変換の途中でエラーが発生しました\n"); break;
  }
}

int OpenDshowMethod(SoundConverter* c) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  std::memset(m, 0, sizeof *m);
  if (DamagedWaveHeader(&c->stream)) {
    LogMediaFailure(MEDIA_ERR_FORMAT);
    return -1;
  }
  if (TakeImage(m, &c->stream) != 0) return -1;
  PLAT_WAVEFORMATEX f{};
  int64_t frames = 0;
  int rc = MediaOpen(&m->decoder, m->image, m->imageSize, &f, &frames);
  if (rc != MEDIA_OK) {
    LogMediaFailure(rc);
    CloseDshowMethod(c);
    return -1;
  }
  if (f.samplesPerSec == 44100 && m->imageSize >= 4 && std::memcmp(m->image, "MThd", 4) == 0)
    LogSoundFontInUse();
  m->estimate = frames * f.blockAlign;
  m->total = -1;
  c->outputFormat = f;
  c->dataPosition = 0;
  c->dataSize = m->estimate > INT32_MAX ? INT32_MAX : int(m->estimate);
  c->unitSize = int(f.avgBytesPerSec);
  return 0;
}

int ReadDshowUnit(SoundConverter* c) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  if (!m->decoder || m->failed) return 0;
  int got = MediaRead(m->decoder, c->unit, c->unitSize);
  if (got < 0) {
    Fail(m, got);
    return 0;
  }
  m->decoded += got;
  if (got == 0) m->total = m->decoded;
  return got;
}

int SeekDshowMethod(SoundConverter* c, int sample) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  int64_t target = int64_t(sample) * c->outputFormat.blockAlign;
  c->unitValid = 0;
  c->unitOffset = 0;
  // Backward means from the start again; forward, decoding and dropping.
  if (target < m->decoded && Reopen(m) != 0) {
    c->outputPosition = 0;
    return 0;
  }
  while (m->decoded < target && !m->failed) {
    int64_t left = target - m->decoded;
    int got = MediaRead(m->decoder, c->unit, left < c->unitSize ? int(left) : c->unitSize);
    if (got < 0) Fail(m, got);
    if (got == 0) m->total = m->decoded;
    if (got <= 0) break;
    m->decoded += got;
  }
  c->outputPosition = m->decoded;
  return 0;
}

int64_t DshowMethodSize(SoundConverter* c) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  return m->total >= 0 ? m->total : m->estimate;
}

int DshowMethodFailed(SoundConverter* c) {
  return c->method == CONVERT_DSHOW && MethodOf<DshowMethod>(c)->failed;
}

void CloseDshowMethod(SoundConverter* c) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  MediaClose(m->decoder);
  if (m->ownedImage) QV_FREE(m->ownedImage);
  std::memset(m, 0, sizeof *m);
}
