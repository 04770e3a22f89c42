// The codec service's own records: one stream kind per source format.
#pragma once
#include <cstdint>

#include "platform/codec.h"

struct CodecKind;

struct CodecStream {
  const CodecKind* kind;
  PLAT_WAVEFORMATEX source;
  PLAT_WAVEFORMATEX output;
  // Block codecs: source bytes per block and output bytes per block.
  uint32_t blockBytes;
  uint32_t blockOutput;
  uint32_t samplesPerBlock;
  // Microsoft ADPCM coefficient pairs.
  int16_t coef[256][2];
  int coefCount;
  void* state;   // kind-private (the MPEG decoder)
};

struct CodecKind {
  uint16_t formatTag;
  // Checks the source record (with its codec bytes) and fills the stream's
  // block figures; CODEC_OK or an error.
  int (*open)(CodecStream* s, const PLAT_WAVEFORMATEX* src);
  void (*close)(CodecStream* s);
  // Converts from src, at most srcLength bytes, into dst; reports bytes used.
  int (*convert)(CodecStream* s, const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed,
                 uint8_t* dst, uint32_t dstLength, uint32_t* dstUsed);
  // Output bytes for a source size.
  uint64_t (*size)(const CodecStream* s, uint64_t sourceBytes);
};

extern const CodecKind kPcmCodec;
extern const CodecKind kImaAdpcmCodec;
extern const CodecKind kMsAdpcmCodec;
extern const CodecKind kAlawCodec;
extern const CodecKind kMulawCodec;
extern const CodecKind kMpegCodec;

// Block decoders, also used directly by tests: one block of `blockBytes`
// bytes to interleaved 16-bit samples; returns the sample frames written.
int DecodeImaAdpcmBlock(const uint8_t* block, uint32_t blockBytes, int channels,
                        uint32_t samplesPerBlock, int16_t* out);
int DecodeMsAdpcmBlock(const uint8_t* block, uint32_t blockBytes, int channels,
                       uint32_t samplesPerBlock, const int16_t (*coef)[2], int coefCount,
                       int16_t* out);
int16_t AlawToPcm16(uint8_t a);
int16_t MulawToPcm16(uint8_t u);
