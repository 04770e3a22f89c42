// The converter: decoder choice, unit-by-unit reading, seeking by sample,
// whole-file decoding and the small WAVE image helpers.
#include <climits>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/pump.h"
#include "engine/sound/decode/decode_internal.h"

namespace {

// Moves shorter than this are not worth a decoder seek: a stream that asks
// to continue where it stands is left alone.
constexpr int SEEK_SLACK_BYTES = 16;

// Picks the method read by c->method; an unknown method yields 0, which ReadSoundConverter treats
// as the end of the audio.
int ReadUnit(SoundConverter* c) {
  switch (c->method) {
    case CONVERT_WAVE: return ReadWaveUnit(c);
    case CONVERT_ACM: return ReadAcmUnit(c);
    case CONVERT_OGG: return ReadOggUnit(c);
    case CONVERT_DSHOW: return ReadDshowUnit(c);
  }
  return 0;
}

void CloseMethod(SoundConverter* c) {
  switch (c->method) {
    case CONVERT_WAVE: CloseWaveMethod(c); break;
    case CONVERT_ACM: CloseAcmMethod(c); break;
    case CONVERT_OGG: CloseOggMethod(c); break;
    case CONVERT_DSHOW: CloseDshowMethod(c); break;
  }
}

// An unknown method reports 0 bytes.
int64_t MethodSize(SoundConverter* c) {
  switch (c->method) {
    case CONVERT_WAVE: return WaveMethodSize(c);
    case CONVERT_ACM: return AcmMethodSize(c);
    case CONVERT_OGG: return OggMethodSize(c);
    case CONVERT_DSHOW: return DshowMethodSize(c);
  }
  return 0;
}

// One detection attempt: the SKIP_* bit that disables it, the CONVERT_* value stored before its
// open function runs, and that open function, which accepts the stream by returning 0.
struct DecoderStep {
  int skipFlag;
  int method;
  int (*open)(SoundConverter*);
};

// The order matters: a PCM WAVE must never reach a codec, and the MP3 scan
// accepts almost anything with a frame sync in it, so it comes late.
const DecoderStep DECODER_ORDER[] = {
    {SKIP_WAVE, CONVERT_WAVE, OpenWaveMethod},
    {SKIP_WAVE_ACM, CONVERT_ACM, OpenAcmWaveMethod},
    {SKIP_OGG, CONVERT_OGG, OpenOggMethod},
    {SKIP_MP3_ACM, CONVERT_ACM, OpenAcmMp3Method},
    {SKIP_DSHOW, CONVERT_DSHOW, OpenDshowMethod},
};

}  // namespace

// Tries each decoder in DECODER_ORDER that flags do not skip. The method value and a zeroed
// methodData are in place before each open runs. The stream is rewound after a refusal so the next
// decoder starts at byte 0. A refused open is not closed here; only the accepted method is closed
// on a later failure.
int OpenSoundConverter(SoundConverter* c, const StreamData* stream, int flags, int oggSampleBytes,
                       int oggVariant) {
  if (!c || !stream) return -1;
  std::memset(c, 0, sizeof *c);
  c->stream = *stream;
  c->oggSampleBytes = oggSampleBytes;
  c->oggVariant = oggVariant;
  StreamSeekTo(&c->stream, 0);
  bool accepted = false;
  for (const DecoderStep& step : DECODER_ORDER) {
    if (flags & step.skipFlag) continue;
    c->method = step.method;
    std::memset(c->methodData, 0, sizeof c->methodData);
    if (step.open(c) == 0) {
      accepted = true;
      break;
    }
    StreamSeekTo(&c->stream, 0);
  }
  if (!accepted) {
    std::memset(c, 0, sizeof *c);
    return -1;
  }
  // The unit buffer is sized by the unitSize the accepted open set. A zero size or a failed
  // allocation closes the method and leaves the struct zeroed, as when no decoder accepts.
  if (c->unitSize <= 0 || !(c->unit = static_cast<uint8_t*>(QV_ALLOC(c->unitSize)))) {
    CloseMethod(c);
    std::memset(c, 0, sizeof *c);
    return -1;
  }
  c->unitValid = 0;
  c->unitOffset = 0;
  c->outputPosition = 0;
  c->endFlag = 0;
  c->open = 1;
  return 0;
}

// Copies out of the current unit and refills it through ReadUnit once it is used up. For example,
// with unitSize 4096 and size 6000, the first unit gives 4096 bytes and a second gives 1904,
// leaving unitOffset 1904 and 2192 bytes waiting for the next call.
int ReadSoundConverter(SoundConverter* c, void* destination, int size) {
  if (!c || !c->open) return -1;
  if (c->endFlag || size <= 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  int done = 0;
  while (done < size) {
    if (c->unitOffset >= c->unitValid) {
      c->unitValid = 0;
      c->unitOffset = 0;
      int got = ReadUnit(c);
      if (got <= 0) break;
      // A method that reports more than unitSize is clamped, so the copy never reads past the unit
      // buffer.
      c->unitValid = got > c->unitSize ? c->unitSize : got;
    }
    int waiting = c->unitValid - c->unitOffset;
    int n = size - done < waiting ? size - done : waiting;
    std::memcpy(out + done, c->unit + c->unitOffset, n);
    c->unitOffset += n;
    c->outputPosition += n;
    done += n;
  }
  // After a short read every later call returns 0 until a seek clears endFlag.
  if (done < size) c->endFlag = 1;
  return done;
}

// Negative samples count as 0, and the result is 0 whatever the method seek does. With blockAlign
// 4, moving from byte 0 to sample 3 is a 12-byte move, below the slack, so nothing happens.
int SeekSoundConverter(SoundConverter* c, int sample) {
  if (!c || !c->open) return -1;
  if (sample < 0) sample = 0;
  int64_t target = int64_t(sample) * c->outputFormat.blockAlign;
  if (std::llabs(target - c->outputPosition) < SEEK_SLACK_BYTES) return 0;
  c->endFlag = 0;
  switch (c->method) {
    case CONVERT_WAVE: SeekWaveMethod(c, sample); break;
    case CONVERT_ACM: SeekAcmMethod(c, sample); break;
    case CONVERT_OGG: SeekOggMethod(c, sample); break;
    case CONVERT_DSHOW: SeekDshowMethod(c, sample); break;
  }
  return 0;
}

int GetSoundConverterFormat(SoundConverter* c, PLAT_WAVEFORMATEX* format) {
  if (!c || !c->open || !format) return -1;
  *format = c->outputFormat;
  return 0;
}

// A negative method size reports 0, and a size past INT_MAX is clamped to INT_MAX.
int GetSoundConverterSize(SoundConverter* c) {
  if (!c || !c->open) return -1;
  int64_t size = MethodSize(c);
  if (size < 0) return 0;
  return size > INT_MAX ? INT_MAX : int(size);
}

int GetSoundConverterUnitSize(SoundConverter* c) {
  if (!c || !c->open) return -1;
  return c->unitSize;
}

// The method is closed before the unit is freed. The stream copy is left alone, so its file or
// memory stays with the caller.
int CloseSoundConverter(SoundConverter* c) {
  if (!c || !c->open) return -1;
  CloseMethod(c);
  if (c->unit) QV_FREE(c->unit);
  c->unit = nullptr;
  c->open = 0;
  return 0;
}

namespace {

// A seek to the start that the slack rule cannot skip.
void RestartConverter(SoundConverter* c) {
  // Seeks the method to 0 directly, bypassing the slack check in SeekSoundConverter. Any method
  // not listed gets the plain WAVE seek.
  c->endFlag = 0;
  switch (c->method) {
    case CONVERT_ACM: SeekAcmMethod(c, 0); break;
    case CONVERT_OGG: SeekOggMethod(c, 0); break;
    case CONVERT_DSHOW: SeekDshowMethod(c, 0); break;
    default: SeekWaveMethod(c, 0); break;
  }
}

// The media framework announces a length it may not keep (or none): the
// block starts at the announcement (ten times the file without one) and
// grows in 1 MiB steps. A long decode (a MIDI score is synthesized) lets the
// application's messages through every two seconds of audio, so its window
// keeps answering; a quit meanwhile abandons the decode.
constexpr int GROW_STEP = 1 << 20;
constexpr int64_t UNANNOUNCED_FACTOR = 10;
constexpr int PUMP_SECONDS = 2;

// Returns 0 with the block, 1 when the output passed limit (the block is freed), and -1 on
// failure. chunk is two seconds of output, e.g. 176400 * 2 = 352800 bytes per read.
int DecodeMediaToMemory(SoundConverter* c, void** block, int* size, int64_t limit) {
  const int blk = c->outputFormat.blockAlign;
  const int chunk = int(c->outputFormat.avgBytesPerSec) * PUMP_SECONDS;
  int64_t announced = DshowMethodSize(c);
  int64_t capacity = announced > 0 ? announced + blk * 4096
                                   : int64_t(MethodOf<DshowMethod>(c)->imageSize) * UNANNOUNCED_FACTOR;
  // One frame past the limit tells a decode that goes on from one that ends there.
  const int64_t most = limit + blk;
  // The capacity is capped at limit plus one frame. It is raised to at least one chunk when that
  // fits, then cut to whole frames so every read stays frame-aligned.
  if (capacity > most) capacity = most;
  if (capacity < chunk) capacity = chunk < most ? chunk : most;
  capacity -= capacity % blk;
  auto* pcm = static_cast<uint8_t*>(QV_ALLOC(capacity));
  if (!pcm) {
    LogWrite("PCMデータを格納するメモリ領域の確保に失敗しました\n");
    return -1;
  }
  if (c->outputPosition != 0) RestartConverter(c);
  int64_t done = 0;
  for (;;) {
    // The block grows only when less than a chunk of room is left and the cap is not yet reached.
    // Each step adds GROW_STEP, trimmed to whole frames.
    if (capacity - done < chunk && capacity < most) {
      int64_t grown = capacity + GROW_STEP < most ? capacity + GROW_STEP : most;
      grown -= grown % blk;
      auto* bigger = static_cast<uint8_t*>(QV_REALLOC(pcm, grown));
      if (!bigger) {
        QV_FREE(pcm);
        LogWrite("PCMデータを格納するメモリ領域の再確保に失敗しました\n");
        return -1;
      }
      pcm = bigger;
      capacity = grown;
    }
    int want = int(capacity - done < chunk ? capacity - done : chunk);
    int got = want > 0 ? ReadSoundConverter(c, pcm + done, want) : 0;
    if (got > 0) done += got;
    // Because the capacity never exceeds limit plus one frame, done can pass limit only when the
    // audio really goes on beyond it.
    if (done > limit) {
      QV_FREE(pcm);
      return 1;
    }
    // A short read means the converter hit the end. want == 0 means the block is full at the cap.
    if (got < want || want == 0) break;
    // Messages are pumped only on the main thread. A nonzero result from ProcessMessages abandons
    // the decode.
    if (IsMainThreadCaller() && ProcessMessages() != 0) {
      QV_FREE(pcm);
      LogWrite("MP3変換の途中でソフトが終了しました\n");
      return -1;
    }
  }
  // Here "no audio" is logged only when the method itself did not report a failure.
  if (DshowMethodFailed(c) || done == 0) {
    QV_FREE(pcm);
    if (done == 0 && !DshowMethodFailed(c)) LogMediaFailure(MEDIA_ERR_NO_AUDIO);
    return -1;
  }
  *block = pcm;
  *size = int(done);
  return 0;
}

}  // namespace

// limit is capped at MEDIA_OUTPUT_LIMIT. The media method goes to the growing-block decoder. The
// others check their reported size against limit before allocating anything.
int DecodeSoundToMemoryLimited(SoundConverter* c, PLAT_WAVEFORMATEX* format, void** block, int* size,
                               int64_t limit) {
  if (!c || !c->open || !block || !size) return -1;
  if (format) *format = c->outputFormat;
  if (limit > MEDIA_OUTPUT_LIMIT) limit = MEDIA_OUTPUT_LIMIT;
  if (c->method == CONVERT_DSHOW) return DecodeMediaToMemory(c, block, size, limit);
  int total = GetSoundConverterSize(c);
  if (total < 0) return -1;
  if (total > limit) return 1;
  auto* pcm = static_cast<uint8_t*>(QV_ALLOC(total > 0 ? total : 1));
  if (!pcm) return -1;
  SeekSoundConverter(c, 0);
  int got;
  // A plain PCM WAVE is copied straight from the data chunk, skipping the unit path. Afterwards
  // the method is reset because the direct read moved the stream.
  bool plainPcm = c->method == CONVERT_WAVE && MethodOf<WaveMethod>(c)->kind == WAVE_COPY;
  if (plainPcm) {
    got = StreamSeekTo(&c->stream, c->dataPosition) == 0 ? StreamReadBytes(&c->stream, pcm, total)
                                                         : 0;
    // The converter's own reads carry on after the block it just copied.
    SeekWaveMethod(c, 0);
  } else {
    // The slack rule may have left a few bytes read; start over for real.
    if (c->outputPosition != 0) RestartConverter(c);
    // At most total bytes are read. If the size was only an estimate, the block may be cut short,
    // or got may come out below total.
    got = ReadSoundConverter(c, pcm, total);
  }
  if (got < 0) got = 0;
  *block = pcm;
  *size = got;
  return 0;
}

int DecodeSoundToMemory(SoundConverter* c, PLAT_WAVEFORMATEX* format, void** block, int* size) {
  int rc = DecodeSoundToMemoryLimited(c, format, block, size, MEDIA_OUTPUT_LIMIT);
  if (rc == 1) {
    LogMediaFailure(MEDIA_ERR_TOO_LONG);
    return -1;
  }
  return rc;
}

// The image layout is a 12-byte RIFF header, an 8-byte fmt header, the format, an 8-byte data
// header, then the PCM. For example, formatSize 16 with 100 PCM bytes gives total 144, a RIFF size
// of 136 and the data header at offset 36.
void* BuildWaveImage(const PLAT_WAVEFORMATEX* format, int formatSize, const void* pcm, int pcmSize,
                     int* imageSize) {
  if (!format || formatSize < PLAT_WAVEFORMAT_PCM_SIZE || pcmSize < 0 || (!pcm && pcmSize > 0) ||
      int64_t(pcmSize) + formatSize + 28 > INT_MAX) {
    LogWrite("仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  int total = pcmSize + formatSize + 28;
  auto* b = static_cast<uint8_t*>(QV_ALLOC(total));
  if (!b) {
    LogWrite("仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  auto put32 = [](uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
  };
  auto put16 = [](uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  };
  std::memcpy(b, "RIFF", 4);
  put32(b + 4, uint32_t(total - 8));
  std::memcpy(b + 8, "WAVEfmt ", 8);
  put32(b + 16, uint32_t(formatSize));
  uint8_t* f = b + 20;
  // The record's fields, then whatever codec bytes follow it in memory.
  uint8_t head[18];
  put16(head, format->formatTag);
  put16(head + 2, format->channels);
  put32(head + 4, format->samplesPerSec);
  put32(head + 8, format->avgBytesPerSec);
  put16(head + 12, format->blockAlign);
  put16(head + 14, format->bitsPerSample);
  put16(head + 16, format->extraSize);
  std::memcpy(f, head, formatSize < 18 ? formatSize : 18);
  if (formatSize > 18)
    std::memcpy(f + 18, reinterpret_cast<const uint8_t*>(format) + 18, formatSize - 18);
  uint8_t* d = f + formatSize;
  std::memcpy(d, "data", 4);
  put32(d + 4, uint32_t(pcmSize));
  if (pcmSize > 0) std::memcpy(d + 8, pcm, pcmSize);
  if (imageSize) *imageSize = total;
  return b;
}

// The block is returned even when the read falls short; *size is the byte count actually read, or
// 0 if the read failed.
int ReadWholeStream(const StreamData* stream, void** block, int* size) {
  if (!stream || !block || !size) return -1;
  int64_t length = StreamLength(stream);
  if (length < 0 || length > INT_MAX) return -1;
  auto* b = static_cast<uint8_t*>(QV_ALLOC(length > 0 ? length : 1));
  if (!b) {
    LogFormat("ストリームの読み込みに必要なメモリの確保に失敗しました");
    return -1;
  }
  int got = StreamReadBytes(stream, b, int(length));
  *block = b;
  *size = got < 0 ? 0 : got;
  return 0;
}

int IsPcmWaveStream(const StreamData* stream) {
  if (!stream) return 0;
  uint8_t h[22];
  // Offset 20 is the first field of the fmt chunk (12 RIFF bytes plus the 8-byte chunk header).
  // The stream is rewound only after a full 22-byte read.
  if (StreamSeekTo(stream, 0) != 0 || StreamReadBytes(stream, h, 22) != 22) return 0;
  StreamSeekTo(stream, 0);
  return std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
         ReadLe16(h + 20) == PLAT_WAVE_FORMAT_PCM;
}
