// Sound converters: one open decoder that reads an audio file through a
// StreamData and hands out PCM bytes in a fixed output format, unit by unit,
// with seeking by sample. Sound handles decode whole files with
// DecodeSoundToMemory; stream sounds keep a converter open and pull from it.
#pragma once
#include <cstdint>

#include "engine/file/stream.h"
#include "platform/codec.h"   // PLAT_WAVEFORMATEX

// Detection flags: a set bit skips that decoder.
enum {
  SKIP_WAVE = 1,
  SKIP_WAVE_ACM = 2,
  SKIP_OGG = 4,
  SKIP_MP3_ACM = 8,
  SKIP_DSHOW = 16,
};

// How an open converter decodes.
enum {
  CONVERT_WAVE = 0,
  CONVERT_ACM = 1,
  CONVERT_OGG = 2,
  CONVERT_DSHOW = 3,
};

// Copied from the sound defaults at every load.
struct SoundLoadSettings {
  int createType;
  int detectFlags;       // SKIP_* bits
  int oggSampleBytes;    // 2: 16-bit output (the default), 1: 8-bit
  int oggVariant;        // 0 (the only decoder build there is)
};

constexpr int SOUND_CONVERTER_PRIVATE_SIZE = 1024;
constexpr int OGG_UNIT_SIZE = 4096;

struct SoundConverter {
  int open;
  int endFlag;               // a read delivered less than asked; a seek clears it
  int method;                // CONVERT_*
  StreamData stream;         // the input, by value; the caller owns what it points at
  int formatPosition, formatSize;   // the format chunk in the file
  int dataPosition, dataSize;       // the data chunk (MP3: first frame, audio bytes)
  PLAT_WAVEFORMATEX outputFormat;
  // Per-method state; each method lays out its own record here.
  alignas(16) unsigned char methodData[SOUND_CONVERTER_PRIVATE_SIZE];
  uint8_t* unit;             // one unit of output
  int unitSize;
  int unitValid;             // bytes waiting in the unit (from its start)
  int unitOffset;            // read offset in the unit
  int64_t outputPosition;    // PCM bytes from the start of the audio
  int oggSampleBytes;
  int oggVariant;
};

// 0, or -1 when no decoder accepts the stream (nothing is left allocated).
// The stream is copied; close the file or MemStream after CloseSoundConverter.
int OpenSoundConverter(SoundConverter* converter, const StreamData* stream, int detectFlags,
                       int oggSampleBytes, int oggVariant);
// Bytes delivered (0..size); -1 when not open; 0 at the end.
int ReadSoundConverter(SoundConverter* converter, void* destination, int size);
// Moves to sample frame `sample`; a move of fewer than 16 bytes is ignored.
int SeekSoundConverter(SoundConverter* converter, int sample);
int GetSoundConverterFormat(SoundConverter* converter, PLAT_WAVEFORMATEX* format);
// Total output bytes: exact for plain WAVE and Ogg, an estimate for codec streams.
int GetSoundConverterSize(SoundConverter* converter);
// The size of one decoding unit in bytes (what one method read produces at most).
int GetSoundConverterUnitSize(SoundConverter* converter);
int CloseSoundConverter(SoundConverter* converter);

// Decodes everything from sample 0 into a new tagged block (free with QV_FREE).
// A file that decodes to more than MEDIA_OUTPUT_LIMIT bytes is refused.
int DecodeSoundToMemory(SoundConverter* converter, PLAT_WAVEFORMATEX* format, void** block,
                        int* size);
// The same, stopping once the output passes `limit` bytes: 0 decoded, 1 it
// is longer (nothing kept, the converter stays open), -1 failed (logged).
int DecodeSoundToMemoryLimited(SoundConverter* converter, PLAT_WAVEFORMATEX* format, void** block,
                               int* size, int64_t limit);
// A new tagged block holding a RIFF WAVE file of the PCM; null on failure.
// The image's byte count (pcmSize + formatSize + 28) goes to *imageSize when given.
void* BuildWaveImage(const PLAT_WAVEFORMATEX* format, int formatSize, const void* pcm, int pcmSize,
                     int* imageSize = nullptr);
// The stream's whole content in a new tagged block; 0 / -1.
int ReadWholeStream(const StreamData* stream, void** block, int* size);
// 1 when the stream starts "RIFF" size "WAVE" with a "fmt " chunk of tag 1.
int IsPcmWaveStream(const StreamData* stream);

// The codec service, at sound start and end.
int StartAcm();
int EndAcm();
