// Codec streams in the shape of a compression manager: suggest an output
// format for a source format, open a stream between the two, ask how big a
// conversion will be, convert in whole source blocks, close.
//
// The platform decodes MPEG audio (through libmpg123, fed whole frames),
// IMA ADPCM, Microsoft ADPCM, A-law and µ-law; the destination is always
// 16-bit PCM with the source's channels and rate.
//
// Results follow the compression manager: 0 is success, a nonzero value
// names the error (CODEC_ERR_*).
#pragma once
#include <cstdint>

// The PCM descriptor shared by every sound part of the engine: 18 bytes,
// little-endian, optionally followed by extraSize bytes of codec data.
#pragma pack(push, 2)
struct PLAT_WAVEFORMATEX {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;       // bytes per sample frame (per block for codecs)
  uint16_t bitsPerSample;
  uint16_t extraSize;        // bytes of codec data after the record
};
// An MPEG layer-3 source format: the descriptor plus its 12 codec bytes.
struct Mp3WaveFormat {
  PLAT_WAVEFORMATEX wfx;
  uint16_t id;
  uint32_t flags;
  uint16_t blockSize;
  uint16_t framesPerBlock;
  uint16_t codecDelay;
};
#pragma pack(pop)
static_assert(sizeof(PLAT_WAVEFORMATEX) == 18, "the descriptor is 18 bytes on disk");
static_assert(sizeof(Mp3WaveFormat) == 30, "18 + 12 codec bytes");

constexpr int PLAT_WAVEFORMATEX_SIZE = 18;
constexpr int PLAT_WAVEFORMAT_PCM_SIZE = 16;   // the short form without extraSize

// One MPEG audio frame header, as both the codec and the engine's MP3 frame
// scan read it.
struct Mp3FrameHeader {
  int version;          // 1: MPEG-1, 2: MPEG-2 low sampling frequency, 3: MPEG-2.5
  int layer;            // 0: I, 1: II, 2: III
  int bitrateIndex;
  int sampleRateIndex;
  int padding;
  int channels;
  int bitrate;          // kbit/s
  int sampleRate;
  int frameLength;      // bytes
  int samplesPerFrame;
};

// 0 for a valid header, -2 when the bytes are no frame sync, -1 for a sync
// with an invalid field (layer, bitrate or rate index, free format).
int ParseMp3FrameHeader(const uint8_t bytes[4], Mp3FrameHeader* header);

enum : uint16_t {
  PLAT_WAVE_FORMAT_PCM = 1,
  PLAT_WAVE_FORMAT_ADPCM = 2,          // Microsoft ADPCM
  PLAT_WAVE_FORMAT_IEEE_FLOAT = 3,
  PLAT_WAVE_FORMAT_ALAW = 6,
  PLAT_WAVE_FORMAT_MULAW = 7,
  PLAT_WAVE_FORMAT_IMA_ADPCM = 0x11,
  PLAT_WAVE_FORMAT_MPEG = 0x50,
  PLAT_WAVE_FORMAT_MPEGLAYER3 = 0x55,
  PLAT_WAVE_FORMAT_EXTENSIBLE = 0xFFFE,   // the real tag is the sub-format GUID's first two bytes
};

enum : int {
  CODEC_OK = 0,
  CODEC_ERR_INVALID = 11,       // bad handle or argument
  CODEC_ERR_NOMEM = 7,
  CODEC_ERR_UNSUPPORTED = 512,  // no codec for this pair of formats
  CODEC_ERR_UNPREPARED = 514,
  CODEC_ERR_BUSY = 513,
};

// Flags.
constexpr uint32_t CODEC_SUGGESTF_WFORMATTAG = 0x00010000;  // honour dst->formatTag
constexpr uint32_t CODEC_OPENF_NONREALTIME = 0x00000004;
constexpr uint32_t CODEC_SIZEF_SOURCE = 0;                  // input is a source size
constexpr uint32_t CODEC_SIZEF_DESTINATION = 1;             // input is a destination size
constexpr uint32_t CODEC_CONVERTF_BLOCKALIGN = 0x00000004;  // whole source blocks only
constexpr uint32_t CODEC_CONVERTF_START = 0x00000010;
constexpr uint32_t CODEC_CONVERTF_END = 0x00000020;        // flush what the codec holds
// Metrics.
constexpr int CODEC_METRIC_MAX_SIZE_FORMAT = 50;

struct CodecStream;

struct CodecStreamHeader {
  uint32_t cbStruct;          // sizeof(CodecStreamHeader)
  uint32_t status;            // nonzero while prepared
  uint8_t* src;
  uint32_t srcLength;
  uint32_t srcLengthUsed;     // out
  uint8_t* dst;
  uint32_t dstLength;
  uint32_t dstLengthUsed;     // out
};

// The largest format record any codec here needs (bytes), for callers that
// allocate a source format before they know its kind.
int CodecMetrics(int metric, uint32_t* value);
// Fills dst (dstSize bytes, at least 16) with the PCM format src decodes to.
int CodecFormatSuggest(const PLAT_WAVEFORMATEX* src, PLAT_WAVEFORMATEX* dst, int dstSize, uint32_t flags);
int CodecStreamOpen(CodecStream** out, const PLAT_WAVEFORMATEX* src, const PLAT_WAVEFORMATEX* dst,
                    uint32_t flags);
int CodecStreamClose(CodecStream* stream);
// Output bytes for `input` source bytes (CODEC_SIZEF_SOURCE) or the source
// bytes that fill `input` output bytes (CODEC_SIZEF_DESTINATION).
int CodecStreamSize(CodecStream* stream, uint32_t input, uint32_t* output, uint32_t flags);
int CodecStreamPrepareHeader(CodecStream* stream, CodecStreamHeader* header, uint32_t flags);
int CodecStreamUnprepareHeader(CodecStream* stream, CodecStreamHeader* header, uint32_t flags);
// Converts as much of header->src as fits header->dst; the codec never
// holds decoded output back, so what a call consumed is fully in dst.
int CodecStreamConvert(CodecStream* stream, CodecStreamHeader* header, uint32_t flags);

// ---------------------------------------------------------------------------
// The media framework: whole audio files of any format the system can play,
// decoded to 16-bit PCM at the file's rate (mono stays mono, more than one
// channel becomes stereo).

struct MediaDecoder;

enum : int {
  MEDIA_OK = 0,
  MEDIA_END = 1,              // internal: no more data
  MEDIA_ERR_FORMAT = -1,      // no known container, or a damaged one
  MEDIA_ERR_NO_AUDIO = -2,    // a container without an audio stream
  MEDIA_ERR_CODEC = -3,       // no decoder for the audio, or it refused the stream
  MEDIA_ERR_DECODE = -4,      // the audio data is damaged
  MEDIA_ERR_NOMEM = -5,
  MEDIA_ERR_NO_SOUNDFONT = -6,  // a MIDI file, but no soundfont to play it with
  MEDIA_ERR_TOO_LONG = -7,      // the file claims or yields more than one file may
};

// What one file may decode to at most, in output bytes: two hours of
// 44.1 kHz 16-bit stereo. A header or a score can promise far more than a
// few bytes of file hold, and nothing longer is worth decoding.
constexpr int64_t MEDIA_OUTPUT_LIMIT = int64_t(7200) * 44100 * 4;

// Opens a decoder over a file image that stays valid until MediaClose.
// `format` receives the PCM format; `estimatedFrames` (optional) the length
// the container announces (for MIDI, the score's length plus the release
// the synthesizer plays after it), 0 when it announces none. A length past
// the output limit refuses the file (MEDIA_ERR_TOO_LONG). A MIDI file's
// synthesizer and soundfont are only loaded by the first read.
int MediaOpen(MediaDecoder** decoder, const void* bytes, int size, PLAT_WAVEFORMATEX* format,
              int64_t* estimatedFrames);
// Up to `size` bytes of PCM (whole frames when `size` is); 0 at the end,
// a MEDIA_ERR_* value when the data is damaged, MEDIA_ERR_TOO_LONG once the
// output limit is reached with more to come.
int MediaRead(MediaDecoder* decoder, void* destination, int size);
void MediaClose(MediaDecoder* decoder);
// The output limit of every decoder opened afterwards (bytes; <= 0 restores
// MEDIA_OUTPUT_LIMIT); returns the previous one. Tests and fuzzers lower it.
int64_t MediaSetOutputLimit(int64_t bytes);
// How many MIDI renders have been started in this process: a test can tell
// how often a file was rendered.
int MediaMidiSynthStarts();
// How many times a soundfont has been read for MIDI: the last one read is
// kept loaded (see MediaFreeKeptSoundFont) and lent to the next file's
// synthesizer, so only a file starting while another plays reads it again.
int MediaMidiSoundFontLoads();
// Frees the kept MIDI soundfont (when the file holding it closes, if one
// does). Sound's end calls it; MediaSetSoundFonts does too, so a new choice
// is read afresh.
void MediaFreeKeptSoundFont();

// MIDI through the media framework: standard MIDI files play through a
// General MIDI soundfont, the first of `paths` (':'-separated) that exists;
// null restores the system's soundfonts. Effects (reverb, chorus) on by
// default. MediaSoundFontInUse: the soundfont the last MIDI open used.
int MediaSetSoundFonts(const char* paths);
int MediaSetMidiEffects(int on);
int MediaSoundFontInUse(char* path, int size);
