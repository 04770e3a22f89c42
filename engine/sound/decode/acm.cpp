// Codec-stream decoding: compressed WAVE and MP3 through the platform's
// compression-manager-shaped codec service.
#include <climits>

#include "engine/core/memory.h"
#include "engine/sound/decode/decode_internal.h"
#include "engine/sound/decode/mp3scan.h"
#include "engine/sound/decode/wavechunks.h"
#include "platform/system.h"

namespace {

// The codec service as the sound start found it.
struct AcmRecord {
  PlatModule module;
  int available;
};
AcmRecord Acm;

const char* const ACM_ENTRIES[] = {
    "acmFormatSuggest",       "acmStreamOpen",    "acmStreamClose",
    "acmMetrics",             "acmStreamPrepareHeader", "acmStreamConvert",
    "acmStreamUnprepareHeader", "acmStreamSize",
};

// Source bytes offered to one conversion; a codec block larger than this is
// offered whole, or no block would ever fit.
constexpr int SOURCE_CHUNK = 2048;

int SuggestPcm(const PLAT_WAVEFORMATEX* src, PLAT_WAVEFORMATEX* out) {
  PLAT_WAVEFORMATEX dst{};
  dst.formatTag = PLAT_WAVE_FORMAT_PCM;
  if (CodecFormatSuggest(src, &dst, PLAT_WAVEFORMATEX_SIZE, CODEC_SUGGESTF_WFORMATTAG) != CODEC_OK)
    return -1;
  if (dst.formatTag != PLAT_WAVE_FORMAT_PCM || dst.blockAlign == 0 || dst.samplesPerSec == 0) return -1;
  dst.extraSize = 0;
  dst.avgBytesPerSec = dst.blockAlign * dst.samplesPerSec;
  *out = dst;
  return 0;
}

int OpenStreams(AcmMethod* m, const PLAT_WAVEFORMATEX* out) {
  if (CodecStreamOpen(&m->working, m->sourceFormat, out, CODEC_OPENF_NONREALTIME) != CODEC_OK) {
    m->working = nullptr;
    return -1;
  }
  if (CodecStreamOpen(&m->spare, m->sourceFormat, out, CODEC_OPENF_NONREALTIME) != CODEC_OK) {
    m->spare = nullptr;
    return -1;
  }
  return 0;
}

// Common tail of both openings: output format, the data in memory, streams.
// `bytes` is the file image when the scan had one (then `owned` is the block
// to free with the method, or null when the image is borrowed).
int FinishAcmOpen(SoundConverter* c, AcmMethod* m, const uint8_t* bytes, uint8_t* owned,
                  int imageOffset) {
  if (bytes) {
    // The file image read for the scan already holds the frames: keep it
    // rather than hold the audio twice.
    m->block = owned;
    m->data = bytes + imageOffset;
  }
  if (SuggestPcm(m->sourceFormat, &c->outputFormat) != 0) return -1;
  m->dataSize = c->dataSize;
  if (!bytes) {
    m->block = static_cast<uint8_t*>(QV_ALLOC(m->dataSize > 0 ? m->dataSize : 1));
    if (!m->block) return -1;
    m->data = m->block;
    if (StreamSeekTo(&c->stream, c->dataPosition) != 0) return -1;
    m->dataSize = StreamReadBytes(&c->stream, m->block, m->dataSize);
  }
  StreamSeekTo(&c->stream, c->dataPosition);
  if (OpenStreams(m, &c->outputFormat) != 0) return -1;
  m->sourceChunk = m->sourceFormat->blockAlign > SOURCE_CHUNK ? m->sourceFormat->blockAlign
                                                              : SOURCE_CHUNK;
  int64_t unit = c->outputFormat.avgBytesPerSec;
  if (m->isMp3) unit = unit * 4 / 3;
  unit -= unit % c->outputFormat.blockAlign;
  if (unit <= 0 || unit > (64 << 20)) return -1;
  c->unitSize = int(unit);
  if (m->isMp3) {
    m->totalBytes = m->totalSamples * c->outputFormat.blockAlign;
  } else {
    uint32_t bytes = 0;
    if (CodecStreamSize(m->working, uint32_t(m->dataSize), &bytes, CODEC_SIZEF_SOURCE) != CODEC_OK)
      bytes = 0;
    m->totalBytes = bytes;
  }
  return 0;
}

}  // namespace

int StartAcm() {
  Acm.available = 0;
  Acm.module = PlatLoadModule("msacm32.dll");
  if (!Acm.module) return -1;
  for (const char* name : ACM_ENTRIES) {
    if (!PlatGetProcAddress(Acm.module, name)) {
      PlatFreeModule(Acm.module);
      Acm.module = nullptr;
      return -1;
    }
  }
  Acm.available = 1;
  return 0;
}

int EndAcm() {
  if (Acm.module) PlatFreeModule(Acm.module);
  Acm.module = nullptr;
  Acm.available = 0;
  return 0;
}

int IsAcmAvailable() { return Acm.available; }

int OpenAcmWaveMethod(SoundConverter* c) {
  if (!Acm.available) return -1;
  WaveChunkInfo info;
  if (WalkWaveChunks(&c->stream, &info) != 0) return -1;
  AcmMethod* m = MethodOf<AcmMethod>(c);
  std::memset(m, 0, sizeof *m);
  if (ReadWaveFormat(&c->stream, &info, &m->sourceFormat, &m->sourceFormatSize) != 0) return -1;
  c->formatPosition = info.formatPosition;
  c->formatSize = info.formatSize;
  c->dataPosition = info.dataPosition;
  c->dataSize = info.dataSize;
  if (FinishAcmOpen(c, m, nullptr, nullptr, 0) != 0) {
    CloseAcmMethod(c);
    return -1;
  }
  return 0;
}

int OpenAcmMp3Method(SoundConverter* c) {
  if (!Acm.available) return -1;
  int64_t length = StreamLength(&c->stream);
  if (length < 4 || length > INT_MAX) return -1;
  // The scan looks at every byte, so the file is read once, whole; a
  // memory stream's block already is the whole file (its owner keeps it
  // until the converter closes), so a long stream holds it only once.
  const uint8_t* borrowed = nullptr;
  if (c->stream.ops.Read == GetMemStreamOps()->Read)
    borrowed = static_cast<const MemStream*>(c->stream.data)->data;
  uint8_t* image = nullptr;
  int size = int(length);
  if (!borrowed) {
    image = static_cast<uint8_t*>(QV_ALLOC(length));
    if (!image) return -1;
    size = StreamReadBytes(&c->stream, image, int(length));
  }
  const uint8_t* bytes = borrowed ? borrowed : image;
  Mp3ScanResult scan;
  if (ScanMp3Frames(bytes, size, &scan) != 0) {
    if (image) QV_FREE(image);
    return -1;
  }
  AcmMethod* m = MethodOf<AcmMethod>(c);
  std::memset(m, 0, sizeof *m);
  m->isMp3 = 1;
  m->totalSamples = scan.totalSamples;
  uint32_t formatBytes = 0;
  if (CodecMetrics(CODEC_METRIC_MAX_SIZE_FORMAT, &formatBytes) != CODEC_OK || formatBytes < 32)
    formatBytes = 32;
  if (formatBytes < sizeof(Mp3WaveFormat)) formatBytes = sizeof(Mp3WaveFormat);
  auto* f = static_cast<Mp3WaveFormat*>(QV_ALLOC_ZERO(formatBytes));
  if (!f) {
    if (image) QV_FREE(image);
    return -1;
  }
  const Mp3FrameHeader& h = scan.first;
  f->wfx.formatTag = PLAT_WAVE_FORMAT_MPEGLAYER3;
  f->wfx.channels = uint16_t(h.channels);
  f->wfx.samplesPerSec = uint32_t(h.sampleRate);
  f->wfx.avgBytesPerSec = uint32_t(h.bitrate * 1000 / 8);
  f->wfx.blockAlign = 1;
  f->wfx.bitsPerSample = 0;
  f->wfx.extraSize = 12;
  f->id = 1;
  f->flags = uint32_t(h.padding);
  f->blockSize = uint16_t(h.frameLength);
  f->framesPerBlock = 1;
  f->codecDelay = 700;
  m->sourceFormat = &f->wfx;
  m->sourceFormatSize = int(formatBytes);
  c->formatPosition = 0;
  c->formatSize = 0;
  c->dataPosition = scan.audioStart;
  c->dataSize = scan.audioEnd - scan.audioStart;
  int rc = FinishAcmOpen(c, m, bytes, image, scan.audioStart);   // takes the image
  if (rc != 0) {
    CloseAcmMethod(c);
    return -1;
  }
  return 0;
}

int ReadAcmUnit(SoundConverter* c) {
  AcmMethod* m = MethodOf<AcmMethod>(c);
  // Bytes the codec skipped without output (junk between frames) are not
  // the end; only a conversion that neither consumes nor yields is.
  while (m->sourceOffset < m->dataSize && m->working) {
    int left = m->dataSize - m->sourceOffset;
    CodecStreamHeader h{};
    h.cbStruct = sizeof h;
    h.src = const_cast<uint8_t*>(m->data + m->sourceOffset);
    h.srcLength = uint32_t(left < m->sourceChunk ? left : m->sourceChunk);
    h.dst = c->unit;
    h.dstLength = uint32_t(c->unitSize);
    if (CodecStreamPrepareHeader(m->working, &h, 0) != CODEC_OK) break;
    int rc = CodecStreamConvert(m->working, &h, CODEC_CONVERTF_BLOCKALIGN);
    CodecStreamUnprepareHeader(m->working, &h, 0);
    if (rc != CODEC_OK || h.srcLengthUsed > uint32_t(left)) break;
    m->sourceOffset += int(h.srcLengthUsed);
    if (h.dstLengthUsed > 0) return int(h.dstLengthUsed);
    if (h.srcLengthUsed == 0) break;
  }
  m->sourceOffset = m->dataSize;
  return 0;
}

int SeekAcmMethod(SoundConverter* c, int sample) {
  AcmMethod* m = MethodOf<AcmMethod>(c);
  int64_t target = int64_t(sample) * c->outputFormat.blockAlign;
  int64_t unitStart = c->outputPosition - c->unitOffset;
  if (target >= unitStart && target < unitStart + c->unitValid) {
    c->unitOffset = int(target - unitStart);
    c->outputPosition = target;
    return 0;
  }
  if (target < c->outputPosition) {
    // The spare stands at the data start: it becomes the working stream,
    // and a fresh spare takes its place.
    if (m->working) CodecStreamClose(m->working);
    m->working = m->spare;
    m->spare = nullptr;
    if (CodecStreamOpen(&m->spare, m->sourceFormat, &c->outputFormat, CODEC_OPENF_NONREALTIME) !=
        CODEC_OK)
      m->spare = nullptr;
    m->sourceOffset = 0;
    c->outputPosition = 0;
    c->unitValid = 0;
    c->unitOffset = 0;
  } else {
    // Skip the rest of the unit being read.
    c->outputPosition = unitStart + c->unitValid;
    c->unitValid = 0;
    c->unitOffset = 0;
  }
  for (;;) {
    int got = ReadAcmUnit(c);
    if (got <= 0) {
      c->endFlag = 1;
      return 0;
    }
    if (target < c->outputPosition + got) {
      c->unitValid = got;
      c->unitOffset = int(target - c->outputPosition);
      c->outputPosition = target;
      return 0;
    }
    c->outputPosition += got;
  }
}

int64_t AcmMethodSize(SoundConverter* c) { return MethodOf<AcmMethod>(c)->totalBytes; }

void CloseAcmMethod(SoundConverter* c) {
  AcmMethod* m = MethodOf<AcmMethod>(c);
  if (m->working) CodecStreamClose(m->working);
  if (m->spare) CodecStreamClose(m->spare);
  if (m->block) QV_FREE(m->block);
  if (m->sourceFormat) QV_FREE(m->sourceFormat);
  std::memset(m, 0, sizeof *m);
}
