// What the converter's methods share: their entry points, the per-method
// records laid out in SoundConverter::methodData, and small stream helpers.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/sound/decode/converter.h"

struct CodecStream;
struct OggState;

// How the plain WAVE method turns source frames into output frames.
enum WaveSampleKind {
  WAVE_COPY = 0,      // 8/16-bit PCM, one or two channels: the bytes as they stand
  WAVE_CONVERT = 1,   // float, 24/32-bit or more than two channels: to 16-bit PCM
};

constexpr int WAVE_MAX_CHANNELS = 18;   // one per speaker position a channel mask can name

// Plain WAVE: PCM is copied; float, wide integer and surround data are
// converted to 16 bits (surround down-mixed to stereo).
struct WaveMethod {
  PLAT_WAVEFORMATEX source;     // the file's format, with the real tag of an extensible one
  int kind;                // WaveSampleKind
  int isFloat;             // source samples are 32-bit floats
  int dataLeft;            // bytes of the data chunk not read yet
  uint8_t* readBuffer;     // one second of source data for WAVE_CONVERT
  int readBufferSize;
  int downmix;             // more than two channels: mix through the weights below
  float left[WAVE_MAX_CHANNELS], right[WAVE_MAX_CHANNELS];
};

// Codec streams, for compressed WAVE and MP3.
struct AcmMethod {
  PLAT_WAVEFORMATEX* sourceFormat;   // the full record with its codec bytes
  int sourceFormatSize;
  CodecStream* working;
  CodecStream* spare;           // stays at the data start, so a backward seek restarts cheaply
  uint8_t* block;               // the allocation holding the data (null: borrowed)
  const uint8_t* data;          // the whole compressed data
  int dataSize;
  int sourceOffset;             // into data
  int spareOffset;              // always 0: where the spare stream stands
  int isMp3;
  int sourceChunk;              // source bytes offered per conversion
  int64_t totalSamples;         // MP3: from the frame scan
  int64_t totalBytes;
};

struct OggMethod {
  OggState* state;
  int sampleBytes;
  int64_t totalBytes;
  int ended;
};

// The media framework, decoding as the converter reads: a stream of a long
// FLAC or MIDI file holds one unit of PCM, never the whole.
struct DshowMethod {
  MediaDecoder* decoder;
  const uint8_t* image;         // the whole file (the decoders read it in place)
  int imageSize;
  uint8_t* ownedImage;          // our copy, when the input was not already in memory
  int64_t estimate;             // output bytes the file announces (0: none)
  int64_t decoded;              // output bytes the decoder has delivered since it opened
  int64_t total;                // exact output size once the end was seen, else -1
  int failed;                   // the decoder failed (until a seek restarts it)
  int logged;                   // a failure's reason has been logged
};

static_assert(sizeof(WaveMethod) <= SOUND_CONVERTER_PRIVATE_SIZE);
static_assert(sizeof(AcmMethod) <= SOUND_CONVERTER_PRIVATE_SIZE);
static_assert(sizeof(OggMethod) <= SOUND_CONVERTER_PRIVATE_SIZE);
static_assert(sizeof(DshowMethod) <= SOUND_CONVERTER_PRIVATE_SIZE);

template <typename T>
T* MethodOf(SoundConverter* c) {
  return reinterpret_cast<T*>(c->methodData);
}

// Result of a method's unit read: bytes placed in the unit, 0 at the end.
// Each method: Open (0 accepted / -1 refused, nothing left allocated),
// ReadUnit, Seek(sample) (may set the converter's end flag), Size, Close.
int OpenWaveMethod(SoundConverter* c);
int ReadWaveUnit(SoundConverter* c);
int SeekWaveMethod(SoundConverter* c, int sample);
int64_t WaveMethodSize(SoundConverter* c);
void CloseWaveMethod(SoundConverter* c);

int OpenAcmWaveMethod(SoundConverter* c);
int OpenAcmMp3Method(SoundConverter* c);
int ReadAcmUnit(SoundConverter* c);
int SeekAcmMethod(SoundConverter* c, int sample);
int64_t AcmMethodSize(SoundConverter* c);
void CloseAcmMethod(SoundConverter* c);
int IsAcmAvailable();

int OpenOggMethod(SoundConverter* c);
int ReadOggUnit(SoundConverter* c);
int SeekOggMethod(SoundConverter* c, int sample);
int64_t OggMethodSize(SoundConverter* c);
void CloseOggMethod(SoundConverter* c);

int OpenDshowMethod(SoundConverter* c);
int ReadDshowUnit(SoundConverter* c);
int SeekDshowMethod(SoundConverter* c, int sample);
int64_t DshowMethodSize(SoundConverter* c);
void CloseDshowMethod(SoundConverter* c);
// Writes the log line for a MEDIA_ERR_* result.
void LogMediaFailure(int rc);
// A read or seek failure of the media framework since the converter opened.
int DshowMethodFailed(SoundConverter* c);

// Stream helpers: byte counts, never element counts.
int StreamReadBytes(const StreamData* s, void* buffer, int size);
int StreamSeekTo(const StreamData* s, int64_t position);
int64_t StreamLength(const StreamData* s);   // -1 when unknown; leaves the position at 0

inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The 18-byte descriptor from its little-endian bytes (16 bytes: extraSize 0).
void FormatFromBytes(const uint8_t* bytes, int size, PLAT_WAVEFORMATEX* out);
