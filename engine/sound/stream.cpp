// Stream sounds: a one-second device buffer used as a ring, kept 0.75 s
// ahead of the play cursor by refill passes (the service thread every 10 ms,
// or the message pump on a single processor). Up to three sources play in
// sequence, each a given number of times; a looping play goes back to the
// first source and marks the ring offset where the new pass begins, so the
// reported position falls back exactly when the listener reaches it.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/sound.h"
#include "platform/audio.h"
#include "qvlib.h"

namespace {

// PlayStreamSound sets volume, pan and frequency on every stream ring, so the three control flags
// must be present when the ring is created.
constexpr uint32_t STREAM_BUFFER_FLAGS =
    AUDIO_BUFFER_GETCURRENTPOSITION2 | AUDIO_BUFFER_GLOBALFOCUS | AUDIO_BUFFER_CTRLVOLUME |
    AUDIO_BUFFER_CTRLPAN | AUDIO_BUFFER_CTRLFREQUENCY | AUDIO_BUFFER_STATIC;

SoundRecord* AnySoundRecord(int handle) {
  return CheckHandleAs<SoundRecord>(handle, HTYPE_SOUND, 1);
}

// The sound whose record holds the ring buffer: itself or its master.
SoundRecord* BufferHolder(SoundRecord* r) {
  // A master of -1 means the record holds its own ring in buffers[0]. Otherwise the ring lives in
  // the master, whose record may already be gone; in that case the result is null and every caller
  // tests for it.
  if (r->stream.master == -1) return r;
  return AnySoundRecord(r->stream.master);
}

// A blockAlign of 0 is treated as 1, so the modulo and divisions below never divide by zero.
int BlockOf(const SoundRecord* r) { return r->format.blockAlign ? r->format.blockAlign : 1; }
int FramesDown(int bytes, int blk) { return bytes - bytes % blk; }
// Rounds up to whole frames in 64 bits. For example, 11025 bytes with 4-byte frames gives 11028. A
// one-second ring of 44.1 kHz 16-bit stereo is 176400 bytes, already whole.
int FramesUp(int64_t bytes, int blk) {
  return static_cast<int>((bytes + blk - 1) / blk * blk);
}
// For 44.1 kHz 16-bit stereo: 176400 / 8 = 22050, taken down to whole 4-byte frames gives 22048.
int EighthSecond(const SoundRecord* r) {
  return FramesDown(static_cast<int>(r->format.avgBytesPerSec / 8), BlockOf(r));
}
int LimitDistance(const SoundRecord* r) {   // 0.75 s, rounded up to whole frames
  // Computes ceil(avg*3 / (4*blk)) * blk. For 176400 bytes/s and blk 4: 529200 / 16 = 33075, times
  // 4 = 132300. For 22050 bytes/s and blk 1: 16537.5 rounds up to 16538.
  int64_t quarterFrames = static_cast<int64_t>(4) * BlockOf(r);
  return static_cast<int>((static_cast<int64_t>(r->format.avgBytesPerSec) * 3 + quarterFrames - 1) /
                          quarterFrames * BlockOf(r));
}

// Distance from a forward to b in a ring of the given size.
int RingDistance(int a, int b, int ring) {
  // With ring 1000, a=900 and b=100 give 200. Equal points give 0, so a full lap is never
  // reported.
  int d = b - a;
  return d < 0 ? d + ring : d;
}
// Whether x lies on the way from a to b inclusive (wrap-aware).
bool InSpanInclusive(int x, int a, int b, int ring) {
  // Both ends count. When a equals b, only x equal to a qualifies.
  return RingDistance(a, x, ring) <= RingDistance(a, b, ring);
}

// 8-bit PCM is unsigned and centred at 0x80; wider samples are signed and silent at 0.
uint8_t SilenceByte(const SoundRecord* r) { return r->format.bitsPerSample == 8 ? 0x80 : 0; }

// A failed lock quietly writes nothing. A span crossing the ring's end comes back in two parts, so
// both are cleared.
void FillSilence(SoundRecord* r, SoundBuffer* b, int offset, int bytes) {
  if (bytes <= 0) return;
  void *p1, *p2;
  uint32_t n1, n2;
  if (SoundBufferLock(b, static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes), &p1, &n1,
                      &p2, &n2) != 0)
    return;
  std::memset(p1, SilenceByte(r), n1);
  if (p2) std::memset(p2, SilenceByte(r), n2);
  SoundBufferUnlock(b, p1, n1, p2, n2);
}

// Releases slot i: the converter first, then the stream it reads, then the block. A file stream is
// closed only when streamOwned marks it, while the MemStream of the memory kinds is always closed.
// After the memset, loopEnd is put back to -1, since zero would cap reading at frame 0.
void CloseSource(SoundRecord* r, int i) {
  StreamSource& s = r->stream.sources[i];
  if (s.converterOpen) CloseSoundConverter(&s.converter);
  s.converterOpen = 0;
  if (s.kind == STREAM_SOURCE_FILE) {
    if (r->stream.streamOwned[i] && s.stream.ops.Close) s.stream.ops.Close(s.stream.data);
  } else if (s.stream.data && s.stream.ops.Close) {
    s.stream.ops.Close(s.stream.data);   // the MemStream over our own block
  }
  if (s.data) QV_FREE(s.data);
  std::memset(&s, 0, sizeof s);
  s.loopEnd = -1;
  r->stream.streamOwned[i] = 0;
}

// Pushes at the head of SoundState.streams, the list RefillAllStreamSounds walks.
void LinkStream(SoundRecord* r) {
  r->stream.prev = nullptr;
  r->stream.next = SoundState.streams;
  if (SoundState.streams) SoundState.streams->stream.prev = r;
  SoundState.streams = r;
}

void StopStreamLocked(SoundRecord* r);

// Claims the ring for r. Without take-over another owner refuses it; with
// take-over that owner is stopped and loses its ring contents.
SoundBuffer* AcquireStreamBuffer(SoundRecord* r, int takeOver) {
  SoundRecord* holder = BufferHolder(r);
  if (!holder || !holder->buffers[0].valid) return nullptr;
  int self = r->header.handle;
  int owner = holder->stream.owner;
  // An owner handle that no longer resolves to a record counts as free and is simply replaced.
  if (owner != -1 && owner != self) {
    SoundRecord* o = AnySoundRecord(owner);
    if (o) {
      if (!takeOver) return nullptr;
      StopStreamLocked(o);
      // Its ring now fills with our data: it primes afresh when played again,
      // from what was heard when the source allows finding that place.
      StreamPart& os = o->stream;
      os.active = 0;
      int blk = o->format.blockAlign ? o->format.blockAlign : 1;
      // Only a single-source sound whose heard position lies within its length gets
      // resynchronised. Its bytesDelivered becomes that position rounded down to a frame, so its
      // next prime seeks there. Sounds with several sources keep their counters as they were.
      if (os.sourceCount == 1 && os.position >= 0 &&
          os.position / blk <= os.totalFrames) {
        os.bytesDelivered = os.position - os.position % blk;
        os.playsDone = 0;
        os.markerPending = 0;
        os.endFlag = 0;
      }
    }
  }
  holder->stream.owner = self;
  return &holder->buffers[0];
}

// A ring with no owner at all counts as owned, so an uncontended sound refills without ever
// claiming it.
bool OwnsBuffer(SoundRecord* r) {
  SoundRecord* holder = BufferHolder(r);
  if (!holder || !holder->buffers[0].valid) return false;
  return holder->stream.owner == -1 || holder->stream.owner == r->header.handle;
}

void UpdateStreamPosition(SoundRecord* r, SoundBuffer* b) {
  StreamPart& s = r->stream;
  // Position is accumulated from play-cursor movement since lastCursor. A whole lap between two
  // calls adds nothing, because equal cursors are 0 apart.
  if (!s.active) return;
  uint32_t pc = 0;
  if (SoundBufferGetPosition(b, &pc, nullptr) != 0) return;
  int cursor = static_cast<int>(pc);
  if (cursor == s.lastCursor) return;
  int moved = RingDistance(s.lastCursor, cursor, s.ringSize);
  // The marker counts as crossed when it lies after the last cursor, up to
  // and including the new one.
  if (s.markerPending && s.marker != s.lastCursor &&
      InSpanInclusive(s.marker, s.lastCursor, cursor, s.ringSize)) {
    // Example with ring 1000: lastCursor 800, marker 950, new cursor 100, restartPosition 0. The
    // marker is crossed, so position = 0 + RingDistance(950,100) = 150.
    s.position = s.restartPosition + RingDistance(s.marker, cursor, s.ringSize);
    s.markerPending = 0;
  } else {
    s.position += moved;
  }
  s.lastCursor = cursor;
}

void RewindStreamSound(SoundRecord* r) {
  StreamPart& s = r->stream;
  // endFlag is left alone here, so a stream that ran dry stays ended until ResetStream or a prime
  // clears it.
  s.bytesDelivered = 0;
  s.position = 0;
  s.markerPending = 0;
  s.playsDone = 0;
  s.currentSource = 0;
  s.active = 0;
}

// A rewind that also forgets that the sources had run dry.
void ResetStream(SoundRecord* r) {
  RewindStreamSound(r);
  r->stream.endFlag = 0;
}

void SeekCurrentSource(SoundRecord* r) {
  StreamPart& s = r->stream;
  if (s.currentSource < 0 || s.currentSource >= s.sourceCount) return;
  StreamSource& src = s.sources[s.currentSource];
  // Seeks the current source's converter to bytesDelivered in frames. A slot with no open
  // converter is left where it is.
  if (src.converterOpen) SeekSoundConverter(&src.converter, s.bytesDelivered / BlockOf(r));
}

// The current source has no more data. Returns 1 when reading should go on
// (a restart or the next source), 0 when this pass must stop.
int AdvanceStreamSource(SoundRecord* r, SoundBuffer* b, int playCursor, int ringOffset) {
  StreamPart& s = r->stream;
  StreamSource& src = s.sources[s.currentSource];
  // plays counts the pass just finished. With playCount 0 the first end gives 1 > 0, so the source
  // moves on after a single play; playCount n gives n+1 plays.
  int plays = s.playsDone + 1;
  if (src.playCount == -1) {
    // Only one restart marker can be tracked at a time. While one is pending, the pass stops
    // writing until the listener has crossed it.
    if (s.markerPending) return 0;   // the last pass has not been heard yet
    s.playsDone = plays;
    // Both values become loopStart in bytes. After the marker is crossed, position reads loopStart
    // plus the distance played past it.
    s.bytesDelivered = s.restartPosition = src.loopStart * BlockOf(r);
    s.markerPending = 1;
    s.marker = ringOffset;
  } else if (plays <= src.playCount) {
    s.playsDone = plays;
    s.bytesDelivered = 0;
  } else if (s.currentSource + 1 < s.sourceCount) {
    s.playsDone = 0;
    s.currentSource++;
    s.bytesDelivered = 0;
  } else {
    // Marks that the end of the last source was reached. PlayStreamSound combines this with a
    // change of the loop bit to decide whether to rewind.
    s.restartFlag = 1;
    if (s.playType == PLAY_LOOP) {
      if (s.markerPending) return 0;
      s.playsDone = 0;
      s.currentSource = 0;
      s.bytesDelivered = 0;
      s.restartPosition = 0;
      s.markerPending = 1;
      s.marker = ringOffset;
    } else {
      s.playsDone = plays;
      s.endFlag = 1;
      // Records where writing ended and where the cursor was at that moment, so RefillLocked can
      // tell when all of it has played. The ring plays looped, so silence follows the end instead
      // of stale data.
      s.endWriteOffset = ringOffset;
      s.endPlayCursor = playCursor;
      FillSilence(r, b, ringOffset, EighthSecond(r));
      return 0;
    }
  }
  SeekCurrentSource(r);
  return 1;
}

// Reads up to want bytes of the current source into the locked parts,
// starting at offset bytes into the lock.
int ReadIntoParts(StreamSource& src, void* p1, uint32_t n1, void* p2, uint32_t n2, int offset,
                  int want) {
  int total = 0;
  while (want > 0) {
    uint8_t* dst;
    int room;
    // An offset below n1 falls in the first part; beyond that it is measured into p2. Example: n1
    // 300, n2 200, offset 250, want 200 reads 50 bytes to the end of p1, then 150 bytes at the
    // start of p2.
    if (static_cast<uint32_t>(offset) < n1) {
      dst = static_cast<uint8_t*>(p1) + offset;
      room = static_cast<int>(n1) - offset;
    } else {
      dst = static_cast<uint8_t*>(p2) + (offset - n1);
      room = static_cast<int>(n2) - (offset - static_cast<int>(n1));
    }
    // room drops to zero once offset passes both parts, and dst is null when the lock gave no
    // second part.
    if (room <= 0 || !dst) break;
    int k = want < room ? want : room;
    int got = ReadSoundConverter(&src.converter, dst, k);
    if (got <= 0) break;
    total += got;
    offset += got;
    want -= got;
    // A short or failed read ends the loop, so the caller can advance to the next source or
    // restart.
    if (got < k) break;
  }
  return total;
}

void RefillLocked(SoundRecord* r) {
  StreamPart& s = r->stream;
  if (!s.active || !OwnsBuffer(r) || s.ringSize <= 0) return;
  SoundBuffer* b = &BufferHolder(r)->buffers[0];
  UpdateStreamPosition(r, b);
  const int blk = BlockOf(r);
  const int ring = s.ringSize;
  uint32_t pc32 = 0;
  if (SoundBufferGetPosition(b, &pc32, nullptr) != 0) return;
  const int pc = static_cast<int>(pc32);
  const bool primed = s.writeCursor != STREAM_NOT_PRIMED;
  // Writing is allowed only while the cursor lies between writeLimit and writeCursor, that is,
  // with 0.75 s or less written ahead of playback.
  const bool inWindow = primed && InSpanInclusive(pc, s.writeLimit, s.writeCursor, ring);

  int chunk;
  bool silence = false;
  if (s.endFlag) {
    // Distances are measured from the cursor seen at the end, which handles wrap. Ring 1000,
    // endPlayCursor 900, endWriteOffset 200: at cursor 100, 200 < 300 and play continues; at
    // cursor 250, 350 is not below 300 and the stream stops.
    if (!(RingDistance(s.endPlayCursor, pc, ring) <
          RingDistance(s.endPlayCursor, s.endWriteOffset, ring))) {
      // Everything written has been heard: the stream is over.
      SoundBufferStop(b);
      ResetStream(r);
      return;
    }
    // Until then, eighth-second chunks of silence keep the looping ring from replaying old audio.
    if (!inWindow) return;
    chunk = EighthSecond(r);
    silence = true;
  } else if (SoundBufferIsPlaying(b) == 1 && primed) {
    if (!inWindow) return;
    chunk = EighthSecond(r);
    // q is the lead in 1/512 s. Below 192 (0.375 s) the chunk tops the lead up to 0.375 s. At
    // 176400 bytes/s, a lead of 0.1 s gives q=51 and a chunk of 48579, cut to 48576; a lead of 0.3
    // s gives a smaller chunk of 13436.
    int64_t q = static_cast<int64_t>(RingDistance(pc, s.writeCursor, ring)) * 512 /
                r->format.avgBytesPerSec;
    if (q < 192) chunk = FramesDown(static_cast<int>(r->format.avgBytesPerSec * (192 - q) / 512), blk);
  } else {
    // A primed ring that is stopped or paused is left untouched. Only an unprimed ring gets the
    // first fill, 192/256 = 0.75 s, i.e. 132300 bytes at 176400 bytes/s, written from offset 0.
    if (primed) return;
    chunk = FramesDown(static_cast<int>(static_cast<int64_t>(r->format.avgBytesPerSec) * 192 / 256),
                       blk);
  }
  if (chunk <= 0) return;
  // Clamping to the ring keeps a lock from asking for more than the buffer holds.
  if (chunk > ring) chunk = ring;
  const int at = primed ? s.writeCursor : 0;

  void *p1, *p2;
  uint32_t n1, n2;
  if (SoundBufferLock(b, static_cast<uint32_t>(at), static_cast<uint32_t>(chunk), &p1, &n1, &p2,
                      &n2) != 0)
    return;
  int written = 0;
  if (silence) {
    std::memset(p1, SilenceByte(r), n1);
    if (p2) std::memset(p2, SilenceByte(r), n2);
    written = chunk;
  } else {
    // Sources that yield nothing at all must not spin a pass forever.
    int restarts = 0;
    while (written < chunk && !s.endFlag) {
      StreamSource& src = s.sources[s.currentSource];
      int want = chunk - written;
      // loopEnd caps delivery at that frame. Once nothing is left, want becomes 0 and the source
      // is advanced as if it had run out.
      if (src.loopEnd >= 0) {
        int64_t left = static_cast<int64_t>(src.loopEnd) * blk - s.bytesDelivered;
        if (left < want) want = left > 0 ? static_cast<int>(left) : 0;
      }
      int got = want > 0 && src.converterOpen
                    ? ReadIntoParts(src, p1, n1, p2, n2, written, want)
                    : 0;
      if (got > 0) {
        written += got;
        s.bytesDelivered += got;
        break;
      }
      // With three sources this allows at most 8 advances in one pass.
      if (++restarts > 2 * MAX_STREAM_SOURCES + 2) break;
      // The offset handed over is where the next byte would go, so a restart marker or end lands
      // exactly between old and new data.
      if (!AdvanceStreamSource(r, b, pc, (at + written) % ring)) break;
    }
    // A truncated source may end mid-frame: pad the frame with silence so
    // the ring stays frame-aligned.
    if (written % blk) {
      int pad = blk - written % blk;
      for (int i = 0; i < pad; ++i) {
        int o = written + i;
        uint8_t* d = static_cast<uint32_t>(o) < n1 ? static_cast<uint8_t*>(p1) + o
                                                   : static_cast<uint8_t*>(p2) + (o - n1);
        *d = SilenceByte(r);
      }
      // The pad counts as delivered so bytesDelivered stays frame-aligned for seeking. If the end
      // was reached in this pass, the end offset moves past the pad too.
      s.bytesDelivered += pad;
      if (s.endFlag) s.endWriteOffset = (s.endWriteOffset + pad) % ring;
      written += pad;
    }
  }
  SoundBufferUnlock(b, p1, n1, p2, n2);
  if (!primed) {
    s.writeCursor = written % ring;
    // After the first fill, writeLimit 0 makes the window span from the ring start to the write
    // point. At cursor 0 the next pass then finds a 0.75 s lead and adds one eighth-second chunk.
    s.writeLimit = 0;
  } else {
    s.writeCursor = (s.writeCursor + written) % ring;
    // The double modulo keeps the result non-negative, since C++ % keeps the dividend's sign.
    // writeCursor 100, limit 132300, ring 176400: -132200 becomes 44200.
    s.writeLimit = ((s.writeCursor - LimitDistance(r)) % ring + ring) % ring;
  }
}

// Only the owner, or any sound while the ring is unowned, may stop it. The position is updated
// first so it reflects what was heard. A sharer gives ownership back; a master keeps its claim.
// The holder's slot-0 pause bookkeeping is cleared, so it no longer records the ring as playing.
void StopStreamLocked(SoundRecord* r) {
  SoundRecord* holder = BufferHolder(r);
  if (!holder) return;
  SoundBuffer* b = &holder->buffers[0];
  if (holder->stream.owner != -1 && holder->stream.owner != r->header.handle) return;
  UpdateStreamPosition(r, b);
  if (r->stream.master != -1) holder->stream.owner = -1;
  if (SoundBufferIsPlaying(b) == 1) SoundBufferStop(b);
  holder->statusSaved[0] = 0;
  holder->wasPlaying[0] = 0;
}

// Compares the six fields rather than the raw struct bytes.
int SameFormat(const PLAT_WAVEFORMATEX& a, const PLAT_WAVEFORMATEX& b) {
  return a.formatTag == b.formatTag && a.channels == b.channels &&
         a.samplesPerSec == b.samplesPerSec && a.avgBytesPerSec == b.avgBytesPerSec &&
         a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample;
}

}  // namespace

SoundBuffer* StreamBufferOf(SoundRecord* r) {
  // For a sharer this is the master's ring. It is null when the master is gone or has no valid
  // buffer.
  SoundRecord* holder = BufferHolder(r);
  if (!holder || !holder->buffers[0].valid) return nullptr;
  return &holder->buffers[0];
}

void UnlinkStream(SoundRecord* r) {
  StreamPart& s = r->stream;
  // A record at the head has no prev, so the head pointer moves to next instead. On a record that
  // was never linked, only the two links are cleared.
  if (s.prev) s.prev->stream.next = s.next;
  else if (SoundState.streams == r) SoundState.streams = s.next;
  if (s.next) s.next->stream.prev = s.prev;
  s.prev = s.next = nullptr;
}

// ---------------------------------------------------------------------------
// Adding sources

namespace {

// Opens the source in `src` from `stream`: a decoded or copied block for the
// memory kinds, the stream itself for a file. 0, or -1 with nothing left open.
int OpenSource(SoundLoadSettings* settings, StreamData* stream, int kind, StreamSource* src) {
  // The stream is rewound first because the caller may already have read from it. The decoded kind
  // decodes everything to PCM and rebuilds a WAV image. The memory kind copies the raw stream into
  // its own block. Both are then read through a MemStream over that block, while the file kind
  // reads the caller's stream directly.
  std::memset(src, 0, sizeof *src);
  src->kind = kind;
  src->loopEnd = -1;
  stream->ops.Seek(stream->data, 0, STREAM_SEEK_SET);

  if (kind == STREAM_SOURCE_DECODED) {
    void* whole = nullptr;
    int wholeSize = 0;
    if (ReadWholeStream(stream, &whole, &wholeSize) != 0) {
      LogFormat("音声データの読み込みに失敗しました");
      return -1;
    }
    StreamData ms;
    SoundConverter conv;
    std::memset(&conv, 0, sizeof conv);
    PLAT_WAVEFORMATEX f{};
    void* pcm = nullptr;
    int pcmSize = 0;
    int ok = OpenMemStreamData(whole, wholeSize, &ms) == 0;
    if (ok) {
      ok = OpenSoundConverter(&conv, &ms, settings->detectFlags, settings->oggSampleBytes,
                              settings->oggVariant) == 0;
      if (ok) {
        ok = DecodeSoundToMemory(&conv, &f, &pcm, &pcmSize) == 0;
        CloseSoundConverter(&conv);
      }
      // The temporary converter and MemStream read from whole, so both are closed before whole is
      // freed.
      ms.ops.Close(ms.data);
    }
    QV_FREE(whole);
    if (!ok) {
      LogFormat("音声データの変換に失敗しました");
      return -1;
    }
    int imageSize = 0;
    void* image = BuildWaveImage(&f, 16, pcm, pcmSize, &imageSize);
    if (pcm) QV_FREE(pcm);
    if (!image) return -1;
    src->data = image;
    src->dataSize = imageSize;
  } else if (kind == STREAM_SOURCE_MEMORY) {
    void* whole = nullptr;
    int wholeSize = 0;
    if (ReadWholeStream(stream, &whole, &wholeSize) != 0) {
      LogFormat("音声データの読み込みに失敗しました");
      return -1;
    }
    src->data = whole;
    src->dataSize = wholeSize;
  }
  if (kind == STREAM_SOURCE_FILE) {
    // The file kind copies the caller's stream handle. Whether it is closed later depends on
    // streamOwned, set by the caller.
    src->stream = *stream;
  } else if (OpenMemStreamData(src->data, src->dataSize, &src->stream) != 0) {
    QV_FREE(src->data);
    src->data = nullptr;
    LogFormat("音声データのオープンに失敗しました");
    return -1;
  }
  if (OpenSoundConverter(&src->converter, &src->stream, settings->detectFlags,
                         settings->oggSampleBytes, settings->oggVariant) != 0) {
    if (kind != STREAM_SOURCE_FILE) src->stream.ops.Close(src->stream.data);
    if (src->data) QV_FREE(src->data);
    std::memset(src, 0, sizeof *src);
    LogFormat("音声データのオープンに失敗しました");
    return -1;
  }
  src->converterOpen = 1;
  return 0;
}

// Adds a source that `opened` brings ready (moved into the slot and cleared
// there), or opens one from `stream`.
int AddSource(SoundLoadSettings* settings, StreamData* stream, int playCount, int handle,
              int kind, int* canCloseStream, int unionHandle, StreamSource* opened) {
  // If the record already has sources or a buffer, it must be a stream sound, not playing, and
  // have a free slot. The first source fixes the format, chooses between sharing and its own ring,
  // and resets the ring state. Later sources must match that format exactly.
  if (canCloseStream) *canCloseStream = 0;
  SoundRecord* r = AnySoundRecord(handle);
  if (!r || !stream || !settings) return -1;
  CriticalSectionLock lock(&SoundState.soundLock);
  StreamPart& s = r->stream;
  if (s.sourceCount > 0 || r->bufferCount > 0) {
    if (r->kind != SOUND_KIND_STREAM) {
      LogWrite("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
      return -1;
    }
    SoundBuffer* b = StreamBufferOf(r);
    if (b && SoundBufferIsPlaying(b) == 1) {
      LogWrite("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
      return -1;
    }
    if (s.sourceCount >= MAX_STREAM_SOURCES) {
      LogWrite("ストリーム風サウンドの制御データ領域がいっぱいです\n");
      return -1;
    }
  }
  const int index = s.sourceCount;
  StreamSource& src = s.sources[index];
  if (opened) {
    // Zeroing opened after the move tells AddStreamSoundConverter the slot took ownership: its
    // converterOpen reads 0 afterwards.
    src = *opened;
    std::memset(opened, 0, sizeof *opened);
  } else if (OpenSource(settings, stream, kind, &src) != 0) {
    return -1;
  }
  PLAT_WAVEFORMATEX f{};
  GetSoundConverterFormat(&src.converter, &f);

  if (index > 0) {
    if (!SameFormat(f, r->format)) {
      // Leave the caller's stream to the caller.
      if (kind == STREAM_SOURCE_FILE) src.stream = StreamData{};
      CloseSource(r, index);
      LogFormat("フォーマットの違う音声データは同時に使うことは出来ません");
      return -1;
    }
  } else {
    // A zero blockAlign or byte rate would make the ring size 0 and break the lead arithmetic in
    // RefillLocked.
    if (f.blockAlign == 0 || f.avgBytesPerSec == 0) {
      if (kind == STREAM_SOURCE_FILE) src.stream = StreamData{};
      CloseSource(r, index);
      LogFormat("音声データのオープンに失敗しました");
      return -1;
    }
    r->format = f;
    SoundRecord* u = unionHandle != -1 ? AnySoundRecord(unionHandle) : nullptr;
    // A master must be another stream sound with its own valid ring, not itself a sharer, so
    // chains never form. It must also have the same format. Each sharer raises the master's users
    // count.
    if (u && u != r && u->kind == SOUND_KIND_STREAM && u->stream.master == -1 &&
        u->buffers[0].valid && SameFormat(u->format, f)) {
      r->kind = SOUND_KIND_STREAM;
      r->bufferCount = 1;
      s.master = unionHandle;
      u->stream.users++;
    } else {
      int ringSize = FramesUp(f.avgBytesPerSec, f.blockAlign);
      if (SoundBufferCreate(&r->buffers[0], STREAM_BUFFER_FLAGS, ringSize, &f) != 0) {
        // A sound the device cannot hold is refused, not fatal: the file
        // comes from outside and must not be able to end the program.
        if (kind == STREAM_SOURCE_FILE) src.stream = StreamData{};
        CloseSource(r, index);
        LogWrite("ストリーム風サウンドバッファの作成に失敗しました");
        return -1;
      }
      r->kind = SOUND_KIND_STREAM;
      r->bufferCount = 1;
      r->frequency = static_cast<int>(f.samplesPerSec);
      s.master = -1;
    }
    // Every stream sound, sharer or not, is refilled by the service pass.
    LinkStream(r);
    // For a sharer this equals the master's ring size, since the formats match.
    s.ringSize = FramesUp(f.avgBytesPerSec, f.blockAlign);
    s.users = 0;
    s.owner = -1;
    s.deletionPending = 0;
    // Not primed, so the first refill writes from offset 0.
    s.writeCursor = STREAM_NOT_PRIMED;
    s.writeLimit = -1;
  }
  // Clamped to fit int8_t: 300 becomes 127 and -5 becomes -1 (endless).
  src.playCount = static_cast<int8_t>(playCount < -1 ? -1 : playCount > 127 ? 127 : playCount);
  s.sourceCount++;
  int64_t frames = 0;
  // Totals all sources in frames using 64 bits, saturating at INT_MAX.
  for (int i = 0; i < s.sourceCount; ++i)
    frames += GetSoundConverterSize(&s.sources[i].converter) / BlockOf(r);
  s.totalFrames = frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(frames);
  // The memory kinds hold their own copies, so the caller may close its stream. A file source
  // keeps reading it.
  if (canCloseStream) *canCloseStream = kind != STREAM_SOURCE_FILE;
  return 0;
}

}  // namespace

int AddSreamSound(SoundLoadSettings* settings, StreamData* stream, int playCount, int handle,
                  int kind, int* canCloseStream, int unionHandle, int loading) {
  (void)loading;
  return AddSource(settings, stream, playCount, handle, kind, canCloseStream, unionHandle,
                   nullptr);
}

int AddStreamSoundConverter(SoundLoadSettings* settings, int handle, void* image, int size,
                            StreamData* stream, SoundConverter* converter, int unionHandle,
                            int loading) {
  (void)loading;
  StreamSource opened;
  std::memset(&opened, 0, sizeof opened);
  opened.kind = STREAM_SOURCE_MEMORY;
  opened.loopEnd = -1;
  opened.data = image;
  opened.dataSize = size;
  opened.stream = *stream;
  opened.converter = *converter;
  opened.converterOpen = 1;
  // The source arrives ready, so AddSource only checks the stream argument for null. playCount 0
  // means a single play.
  int rc = AddSource(settings, &opened.stream, 0, handle, STREAM_SOURCE_MEMORY, nullptr,
                     unionHandle, &opened);
  if (opened.converterOpen) {
    // Refused before it reached a slot: release what was handed over.
    CloseSoundConverter(&opened.converter);
    opened.stream.ops.Close(opened.stream.data);
    QV_FREE(opened.data);
  }
  if (rc != 0) LogWrite("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
  return rc;
}

// The file handle is handed over as a stream of the requested kind.
int AddStreamSoundFile(SoundLoadSettings* settings, const char* path, int playCount, int handle,
                       int kind, int unionHandle, int loading) {
  FileHandle fh = FileOpen(path, 0, 1, 0);
  if (!fh) {
    LogFormat("右記のＷＡＶファイルのロードに失敗しました：%s \n", path);
    return -1;
  }
  StreamData sd{*GetFileStreamOps(), reinterpret_cast<void*>(fh)};
  int canClose = 0;
  if (AddSreamSound(settings, &sd, playCount, handle, kind, &canClose, unionHandle, loading) !=
      0) {
    FileClose(fh);
    LogFormat("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", path);
    return -1;
  }
  // Copying kinds no longer need the file, so it closes now. A file-kind slot keeps reading it,
  // and streamOwned on that slot (the one just added) makes CloseSource close it later.
  if (canClose) {
    FileClose(fh);
  } else if (SoundRecord* r = AnySoundRecord(handle)) {
    r->stream.streamOwned[r->stream.sourceCount - 1] = 1;
  }
  return 0;
}

int AddStreamSoundMemory(SoundLoadSettings* settings, const void* image, int size, int playCount,
                         int handle, int kind, int unionHandle, int loading) {
  // sd is closed below in every case. A file-kind slot would keep reading it after the close, so
  // the copying memory kind is used instead.
  if (kind == STREAM_SOURCE_FILE) kind = STREAM_SOURCE_MEMORY;
  StreamData sd;
  if (!image || size <= 0 || OpenMemStreamData(image, size, &sd) != 0) {
    LogWrite("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    return -1;
  }
  int canClose = 0;
  if (AddSreamSound(settings, &sd, playCount, handle, kind, &canClose, unionHandle, loading) !=
      0) {
    sd.ops.Close(sd.data);
    LogWrite("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
    return -1;
  }
  sd.ops.Close(sd.data);
  return 0;
}

// ---------------------------------------------------------------------------
// Priming, refilling, playing

int PrimeStreamSound(int handle, int fromQueuedLoad) {
  SoundRecord* r = AnySoundRecord(handle);
  if (!r || r->kind != SOUND_KIND_STREAM) return -1;
  CriticalSectionLock lock(&SoundState.soundLock);
  SoundBuffer* b = AcquireStreamBuffer(r, 0);
  if (!b) return -1;
  StreamPart& s = r->stream;
  if (s.active) return 0;
  if (!fromQueuedLoad && SoundBufferIsPlaying(b) == 1) return 0;
  SoundBufferSetPosition(b, 0);
  s.writeCursor = STREAM_NOT_PRIMED;
  s.writeLimit = -1;
  s.lastCursor = 0;
  s.endFlag = 0;
  SeekCurrentSource(r);
  s.active = 1;
  RefillLocked(r);
  return 0;
}

int RefillStreamSound(int handle) {
  SoundRecord* r = AnySoundRecord(handle);
  if (!r || r->kind != SOUND_KIND_STREAM) return -1;
  CriticalSectionLock lock(&SoundState.soundLock);
  RefillLocked(r);
  return 0;
}

int RefillAllStreamSounds() {
  // Answers -1 before sound has started.
  if (!SoundState.started) return -1;
  CriticalSectionLock lock(&SoundState.soundLock);
  for (SoundRecord* r = SoundState.streams; r; r = r->stream.next)
    if (r->stream.active) RefillLocked(r);
  return 0;
}

int WaitForSoundEnd(int handle);

// Takes the ring over from any other owner. It refuses a ring that is already playing unless
// topPositionFlag is set.
int PlayStreamSound(int handle, int playType, int topPositionFlag) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r || r->kind != SOUND_KIND_STREAM) return -1;
  {
    CriticalSectionLock lock(&SoundState.soundLock);
    SoundBuffer* b = AcquireStreamBuffer(r, 1);
    if (!b) return -1;
    StreamPart& s = r->stream;
    if (!topPositionFlag && SoundBufferIsPlaying(b) == 1) return -1;
    SoundBufferStop(b);
    // The 2 bit separates PLAY_LOOP from the other play types. After the sequence ended once,
    // switching between looping and not looping starts over: 1 ^ 3 = 2.
    if (((playType ^ s.playType) & 2) && s.restartFlag) RewindStreamSound(r);
    if (topPositionFlag) {
      s.restartFlag = 0;
      if (s.position != 0) RewindStreamSound(r);
    }
    s.playType = playType;
    // A stream still active from an earlier play is not re-primed, so play resumes on its existing
    // ring.
    PrimeStreamSound(handle);   // the lock is recursive
    SoundBufferSetVolume(b, r->volume);
    SoundBufferSetPan(b, r->pan);
    SoundBufferSetFrequency(b, r->frequency);
    // The ring is always played looped. The end is detected by RefillLocked, not by the device.
    if (SoundBufferPlay(b, 1) != 0) return -1;
  }
  // The wait happens outside the lock, because the service pass takes the same lock to refill.
  if (playType == PLAY_NORMAL) WaitForSoundEnd(handle);
  return 0;
}

int StopStreamSound(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r || r->kind != SOUND_KIND_STREAM) return -1;
  CriticalSectionLock lock(&SoundState.soundLock);
  StopStreamLocked(r);
  return 0;
}

int IsStreamSoundPlaying(SoundRecord* r) {
  SoundRecord* holder = BufferHolder(r);
  if (!holder || !holder->buffers[0].valid) return -1;
  // A sharer that does not own the ring reports 0, even while the ring plays another sound's data.
  if (holder->stream.owner != -1 && holder->stream.owner != r->header.handle) return 0;
  int playing = SoundBufferIsPlaying(&holder->buffers[0]);
  return playing < 0 ? -1 : playing;
}

int SetStreamSoundPosition(SoundRecord* r, int bytes) {
  CriticalSectionLock lock(&SoundState.soundLock);
  StreamPart& s = r->stream;
  int blk = BlockOf(r);
  // Only a single source can be positioned. A place past its length is refused; the end itself is
  // allowed. Example with 4-byte frames: 1003 becomes 1000.
  if (s.sourceCount > 1 || bytes < 0 || bytes / blk > s.totalFrames) return -1;
  bytes -= bytes % blk;
  s.playsDone = 0;
  s.markerPending = 0;
  s.currentSource = 0;
  s.position = s.bytesDelivered = bytes;
  s.endFlag = 0;
  // Clearing active makes the next prime seek the converter to bytesDelivered.
  s.active = 0;
  // A sound that is playing goes on from the new place instead of cycling
  // through a ring nobody refills any more.
  SoundBuffer* b = StreamBufferOf(r);
  if (b && OwnsBuffer(r) && SoundBufferIsPlaying(b) == 1) {
    SoundBufferStop(b);
    PrimeStreamSound(r->header.handle);
    SoundBufferPlay(b, 1);
  }
  return 0;
}

int GetStreamSoundPosition(SoundRecord* r) {
  CriticalSectionLock lock(&SoundState.soundLock);
  // A sound that does not own the ring returns the last position it recorded.
  if (OwnsBuffer(r)) UpdateStreamPosition(r, StreamBufferOf(r));
  return r->stream.position;
}

// ---------------------------------------------------------------------------
// Deletion and conversion

int TerminateStreamSound(SoundRecord* r) {
  CriticalSectionLock lock(&SoundState.soundLock);
  StreamPart& s = r->stream;
  // A sharer stops, unlinks and closes its sources. It then detaches from the master and deletes
  // the master if it was waiting on its last sharer.
  if (s.master != -1) {
    SoundRecord* m = AnySoundRecord(s.master);
    StopStreamLocked(r);
    UnlinkStream(r);
    for (int i = 0; i < s.sourceCount; ++i) CloseSource(r, i);
    s.sourceCount = 0;
    // The master handle is saved before master is cleared, because the deletion below needs it.
    int masterHandle = s.master;
    s.master = -1;
    if (m) {
      if (m->stream.owner == r->header.handle) m->stream.owner = -1;
      if (--m->stream.users <= 0 && m->stream.deletionPending) DeleteHandle(masterHandle);
    }
    return 0;
  }
  // This record's ring is shared. It is stopped only if no sharer owns it, and the record reports
  // 1 so it is kept.
  if (s.users > 0) {
    // Others still play through this ring: keep the record until they go.
    if (s.owner == -1 || s.owner == r->header.handle) {
      if (SoundBufferIsPlaying(&r->buffers[0]) == 1) SoundBufferStop(&r->buffers[0]);
      s.owner = -1;
    }
    s.active = 0;
    s.deletionPending = 1;
    return 1;
  }
  // Neither shared nor sharing: the sources and the ring are released.
  UnlinkStream(r);
  for (int i = 0; i < s.sourceCount; ++i) CloseSource(r, i);
  s.sourceCount = 0;
  if (r->buffers[0].valid) {
    SoundBufferStop(&r->buffers[0]);
    SoundBufferRelease(&r->buffers[0]);
  }
  r->bufferCount = 0;
  return 0;
}

extern "C" int ConvertToStreamSound(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  if (r->kind == SOUND_KIND_STREAM) return 0;
  int imageSize = 0;
  // The WAV image is built from the record's PCM before the handle is deleted, along with volume,
  // pan, frequency and position.
  void* image = BuildWaveImage(&r->format, 16, r->pcm, r->pcmSize, &imageSize);
  if (!image) return -1;
  int volume = r->volume, pan = r->pan, frequency = r->frequency;
  int position = GetSoundPosition(handle);
  StopSoundHandle(handle);
  DeleteHandle(handle);
  // The same handle number is recreated, so callers keep using it.
  if (CreateHandle(HTYPE_SOUND, handle) != handle) {
    QV_FREE(image);
    LogWrite("ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  SoundLoadSettings settings{};
  settings.createType = SoundDefaults.createType;
  settings.detectFlags = SoundDefaults.detectFlags;
  settings.oggSampleBytes = SoundDefaults.oggSampleBytes;
  settings.oggVariant = SoundDefaults.oggVariant;
  int rc = AddStreamSoundMemory(&settings, image, imageSize, 0, handle, STREAM_SOURCE_DECODED, -1,
                                0);
  // The decoded kind copied what it needs, so the image can be freed either way.
  QV_FREE(image);
  if (rc != 0) {
    LogWrite("ストリームサウンドハンドルの作成に失敗しました\n");
    DeleteHandle(handle);
    return -1;
  }
  // The record is fetched again after the recreation instead of reusing r.
  r = GetSoundRecord(handle);
  r->volume = volume;
  r->pan = pan;
  if (SoundBuffer* b = StreamBufferOf(r)) {
    SoundBufferSetVolume(b, volume);
    SoundBufferSetPan(b, pan);
  }
  SetSoundFrequency(frequency, handle);
  // The saved position is restored last, once the new stream exists.
  if (position > 0) SetStreamSoundPosition(r, position);
  return 0;
}
