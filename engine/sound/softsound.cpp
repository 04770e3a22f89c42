// Soft sounds: PCM held by the engine itself, either as data handles or as
// players that feed a one-second device ring from a queue of bytes.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/sound.h"
#include "platform/audio.h"

namespace {

constexpr uint32_t PLAYER_BUFFER_FLAGS =
    AUDIO_BUFFER_GETCURRENTPOSITION2 | AUDIO_BUFFER_GLOBALFOCUS | AUDIO_BUFFER_CTRLVOLUME |
    AUDIO_BUFFER_CTRLPAN | AUDIO_BUFFER_CTRLFREQUENCY | AUDIO_BUFFER_STATIC;

// Null before sound has started.
SoftSoundRecord* GetSoft(int handle, int allowLoading) {
  if (!SoundState.started) return nullptr;
  return CheckHandleAs<SoftSoundRecord>(handle, HTYPE_SOFT_SOUND, allowLoading);
}

// Forward distance from a to b around the ring; e.g. ring 100, a 90, b 10 gives 20.
int RingDistance(int a, int b, int ring) {
  int d = b - a;
  return d < 0 ? d + ring : d;
}

// e.g. 44100 Hz and 4-byte frames: numerator 51 rounds 8785.5 frames up to 8786, 35144 bytes;
// numerator 12 gives 2068 frames, 8272 bytes.
int LeadBytes(const PLAT_WAVEFORMATEX& f, int numerator) {   // numerator / 256 s, whole frames up
  int64_t frames = (static_cast<int64_t>(f.samplesPerSec) * numerator + 255) / 256;
  return static_cast<int>(frames * f.blockAlign);
}

// The caller holds softLock; the cleared links make a second unlink do nothing.
void UnlinkPlayer(SoftSoundRecord* p) {
  if (p->prev) p->prev->next = p->next;
  else if (SoundState.players == p) SoundState.players = p->next;
  if (p->next) p->next->prev = p->prev;
  p->prev = p->next = nullptr;
}

// The player flag sorts records between the two bulk deletes at the end of the file.
int IsPlayerRecord(HandleHeader* h) { return reinterpret_cast<SoftSoundRecord*>(h)->player; }
int IsDataRecord(HandleHeader* h) { return !reinterpret_cast<SoftSoundRecord*>(h)->player; }

}  // namespace

// Only 1 or 2 channels of 8 or 16 bits are taken. A data handle gets a block for frames samples; a
// player gets a one-second device ring and goes to the head of the players list.
int AddSoftSoundData(int handle, int player, int channels, int bits, int rate, int frames) {
  SoftSoundRecord* s = GetSoft(handle, 1);
  if (!s || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate <= 0 || frames < 0)
    return -1;
  PLAT_WAVEFORMATEX& f = s->format;
  std::memset(&f, 0, sizeof f);
  f.formatTag = 1;
  f.channels = static_cast<uint16_t>(channels);
  f.bitsPerSample = static_cast<uint16_t>(bits);
  f.samplesPerSec = static_cast<uint32_t>(rate);
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  s->player = player ? 1 : 0;
  if (!player) {
    int64_t bytes = static_cast<int64_t>(frames) * f.blockAlign;
    // Zero frames still get one byte, so null only means failure; more than 0x7FFFFFFF bytes is
    // refused.
    void* block = bytes <= 0x7FFFFFFF ? QV_ALLOC(bytes > 0 ? bytes : 1) : nullptr;
    if (!block) {
      LogWrite("ソフトハンドルの波形を格納するメモリ領域の確保に失敗しました in AddSoftSoundData");
      return -1;
    }
    s->samples = block;
    s->frames = frames;
    return 0;
  }
  RingBufferClear(&s->queue);
  s->ringSize = static_cast<int>(f.avgBytesPerSec);
  if (SoundBufferCreate(&s->buffer, PLAYER_BUFFER_FLAGS, s->ringSize, &f) != 0) {
    LogWrite("ソフトサウンドプレイヤー用サウンドバッファの作成に失敗しました");
    return -1;
  }
  s->writeOffset = 0;
  s->stopOffset = -1;
  s->lastCursor = 0;
  s->stopReached = 0;
  s->leadBig = LeadBytes(f, 51);
  s->leadSmall = LeadBytes(f, 12);
  s->playing = 0;
  // The record is filled in before it is linked, under the lock the service passes take.
  CriticalSectionLock lock(&SoundState.softLock);
  s->prev = nullptr;
  s->next = SoundState.players;
  if (SoundState.players) SoundState.players->prev = s;
  SoundState.players = s;
  return 0;
}

// A path, when given, replaces image and its block is freed here; a caller's image is only read.
int LoadSoftSoundFile(SoundLoadSettings* settings, int handle, const char* path, const void* image,
                      int size) {
  if (!GetSoft(handle, 1) || !settings) return -1;
  void* owned = nullptr;
  if (path) {
    owned = ReadWholeFileImage(path, &size);
    if (!owned) return -1;
    image = owned;
  }
  int rc = -1;
  StreamData st;
  if (image && size > 0 && OpenMemStreamData(image, size, &st) == 0) {
    SoundConverter conv;
    std::memset(&conv, 0, sizeof conv);
    if (OpenSoundConverter(&conv, &st, settings->detectFlags, settings->oggSampleBytes,
                           settings->oggVariant) == 0) {
      PLAT_WAVEFORMATEX f{};
      void* pcm = nullptr;
      int pcmSize = 0;
      if (DecodeSoundToMemory(&conv, &f, &pcm, &pcmSize) == 0) {
        // A trailing partial frame is dropped.
        int frames = f.blockAlign ? pcmSize / f.blockAlign : 0;
        // A format AddSoftSoundData does not take leaves rc at -1.
        if (AddSoftSoundData(handle, 0, f.channels, f.bitsPerSample, f.samplesPerSec, frames) ==
            0) {
          SoftSoundRecord* s = GetSoft(handle, 1);
          std::memcpy(s->samples, pcm, static_cast<size_t>(frames) * f.blockAlign);
          rc = 0;
        }
        if (pcm) QV_FREE(pcm);
      } else {
        LogFormat("ソフトサウンド用の音声ファイルを格納するメモリ領域の確保に失敗しました");
      }
      CloseSoundConverter(&conv);
    } else {
      LogFormat("ソフトサウンド用の音声ファイルのＰＣＭへの変換に失敗しました");
    }
    st.ops.Close(st.data);
  } else {
    LogFormat("ソフトサウンド用の音声ファイルのＰＣＭへの変換に失敗しました");
  }
  if (owned) QV_FREE(owned);
  return rc;
}

int QueueSoftSoundPlayer(int handle, const void* data, int bytes) {
  SoftSoundRecord* s = GetSoft(handle, 0);
  // Only whole frames are queued.
  if (!s || !s->player || bytes < 0 || bytes % s->format.blockAlign) return -1;
  CriticalSectionLock lock(&SoundState.softLock);
  if (RingBufferWrite(&s->queue, data, bytes) != 0) return -1;
  s->queuedFrames += bytes / s->format.blockAlign;
  return 0;
}

int StartSoftSoundPlayer(int handle) {
  SoftSoundRecord* s = GetSoft(handle, 0);
  if (!s || !s->player) return -1;
  CriticalSectionLock lock(&SoundState.softLock);
  if (s->playing) return 0;
  s->playing = 1;
  s->stopOffset = -1;
  s->stopReached = 0;
  SoundBufferGetPosition(&s->buffer, reinterpret_cast<uint32_t*>(&s->lastCursor), nullptr);
  // Writing starts at the cursor, and one pass puts the leads in before play begins.
  s->writeOffset = s->lastCursor;
  ServiceSoftSoundPlayer(s);
  return SoundBufferPlay(&s->buffer, 1);
}

int ServiceSoftSoundPlayer(SoftSoundRecord* p) {
  if (!p->player || !p->playing || !p->buffer.valid) return -1;
  const int ring = p->ringSize;
  const int blk = p->format.blockAlign;
  uint32_t pc32 = 0;
  if (SoundBufferGetPosition(&p->buffer, &pc32, nullptr) != 0) return -1;
  const int pc = static_cast<int>(pc32);
  // Reached when the stop point lies within the span the cursor moved since the last pass; e.g.
  // ring 1000, last 900, stop 950, cursor 100: 50 <= 200.
  if (p->stopOffset != -1 && !p->stopReached && pc != p->lastCursor &&
      RingDistance(p->lastCursor, p->stopOffset, ring) <= RingDistance(p->lastCursor, pc, ring))
    p->stopReached = 1;
  p->lastCursor = pc;

  // Keep the write offset at least the small lead ahead of the cursor;
  // once the cursor gets closer, top up by the gap plus the big lead.
  int target = ((p->writeOffset - p->leadSmall) % ring + ring) % ring;
  // With the write offset g <= leadSmall bytes ahead, past is leadSmall - g and the write, before
  // frame rounding, puts it leadBig + leadSmall ahead again; e.g. at start g is 0 and 8272 + 35144
  // bytes go in. A cursor that overtook the write offset by d gives past = leadSmall + d.
  int past = RingDistance(target, pc, ring);
  if (past > ring - p->leadBig - p->leadSmall) return 0;   // still comfortably ahead
  int bytes = past + p->leadBig;
  bytes -= bytes % blk;
  if (bytes <= 0) return 0;
  if (bytes > ring) bytes = ring;

  void *p1, *p2;
  uint32_t n1, n2;
  if (SoundBufferLock(&p->buffer, p->writeOffset, bytes, &p1, &n1, &p2, &n2) != 0) return -1;
  int have = RingBufferLength(&p->queue);
  have -= have % blk;
  int real = have < bytes ? have : bytes;
  // Silence is 0x80 for unsigned 8-bit samples, 0 for signed 16-bit.
  uint8_t zero = p->format.bitsPerSample == 8 ? 0x80 : 0;
  int first = real < static_cast<int>(n1) ? real : static_cast<int>(n1);
  // Queue bytes fill the first locked piece, then the second when the span wraps.
  RingBufferRead(&p->queue, p1, first, 0);
  if (real > first) RingBufferRead(&p->queue, p2, real - first, 0);
  if (real < static_cast<int>(n1)) std::memset(static_cast<uint8_t*>(p1) + real, zero, n1 - real);
  if (p2) {
    int inSecond = real > static_cast<int>(n1) ? real - static_cast<int>(n1) : 0;
    std::memset(static_cast<uint8_t*>(p2) + inSecond, zero, n2 - inSecond);
  }
  SoundBufferUnlock(&p->buffer, p1, n1, p2, n2);
  p->queuedFrames -= real / blk;
  // The first short fill marks where real sound ends; a later full fill clears the mark.
  if (real < bytes && p->stopOffset == -1) p->stopOffset = (p->writeOffset + real) % ring;
  if (real == bytes) p->stopOffset = -1;
  // The offset also moves past the silence, so the lead holds while the queue is dry.
  p->writeOffset = (p->writeOffset + bytes) % ring;
  return 0;
}

// Called by the service thread and by ServiceSound alike.
int ServiceAllSoftSoundPlayers() {
  if (!SoundState.started) return -1;
  CriticalSectionLock lock(&SoundState.softLock);
  for (SoftSoundRecord* p = SoundState.players; p; p = p->next)
    if (p->playing) ServiceSoftSoundPlayer(p);
  return 0;
}

int PauseAllSoftSoundPlayers() {
  CriticalSectionLock lock(&SoundState.softLock);
  for (SoftSoundRecord* p = SoundState.players; p; p = p->next) {
    // A player already saved is skipped, so a second pause keeps the first record; a failed query
    // saves nothing.
    if (!p->buffer.valid || p->statusSaved) continue;
    int playing = SoundBufferIsPlaying(&p->buffer);
    if (playing < 0) continue;
    p->statusSaved = 1;
    p->wasPlaying = playing;
    if (playing) SoundBufferStop(&p->buffer);
  }
  return 0;
}

int ResumeAllSoftSoundPlayers() {
  CriticalSectionLock lock(&SoundState.softLock);
  for (SoftSoundRecord* p = SoundState.players; p; p = p->next) {
    // Saved players restart as looping rings; the saved flag clears on every player.
    if (p->statusSaved && p->wasPlaying) SoundBufferPlay(&p->buffer, 1);
    p->statusSaved = 0;
  }
  return 0;
}

int TerminateSoftSound(HandleHeader* h) {
  SoftSoundRecord* s = reinterpret_cast<SoftSoundRecord*>(h);
  // Unlinked under the lock so no service pass reaches it, then stopped, released and its queue
  // freed; a data handle only frees its samples.
  if (s->player) {
    CriticalSectionLock lock(&SoundState.softLock);
    UnlinkPlayer(s);
    if (s->buffer.valid) {
      SoundBufferStop(&s->buffer);
      SoundBufferRelease(&s->buffer);
    }
    RingBufferClear(&s->queue);
  } else if (s->samples) {
    QV_FREE(s->samples);
    s->samples = nullptr;
  }
  return 0;
}

int DeleteAllSoftSoundData() { return DeleteAllHandles(HTYPE_SOFT_SOUND, IsPlayerRecord); }
int DeleteAllSoftSoundPlayers() { return DeleteAllHandles(HTYPE_SOFT_SOUND, IsDataRecord); }
