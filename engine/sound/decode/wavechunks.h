// The RIFF WAVE chunk walk both WAVE decoders share.
#pragma once
#include <cstdint>

#include "engine/file/stream.h"
#include "platform/codec.h"

struct WaveChunkInfo {
  int formatPosition, formatSize;
  int dataPosition, dataSize;   // dataSize never reaches past the stream's end
};

// Walks the chunks from the stream's start: "RIFF" size "WAVE", an optional
// "bext" chunk, "fmt ", then any chunks up to "data". 0, or -1 when the
// stream is not a WAVE file or ends before its data chunk.
int WalkWaveChunks(const StreamData* stream, WaveChunkInfo* info);

// Reads the format chunk into a new tagged block of at least 18 bytes
// (zero-filled past the chunk; extraSize clamped to the bytes present).
// A 16-byte PCM format gets its bits per sample from the block alignment.
// 0, or -1 for a chunk shorter than 16 bytes, zero channels, rate or block
// alignment, or an allocation failure.
int ReadWaveFormat(const StreamData* stream, const WaveChunkInfo* info, PLAT_WAVEFORMATEX** format,
                   int* formatSize);
