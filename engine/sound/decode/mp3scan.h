// The scan that finds an MP3 file's frames (the frame header itself is
// read by ParseMp3FrameHeader of the codec service).
#pragma once
#include <cstdint>

#include "platform/codec.h"

struct Mp3ScanResult {
  int audioStart;          // first frame
  int audioEnd;            // end of the last whole frame or of the audio
  int64_t totalSamples;    // per channel, over all frames found
  int frameCount;
  Mp3FrameHeader first;
};

// Size of a leading ID3v2 tag (0 when there is none); bytes holds size bytes.
int64_t Mp3Id3v2Size(const uint8_t* bytes, int64_t size);
// Scans a whole file image: ID3v2 and ID3v1 tags are skipped, frames counted.
// After the first frame, bytes that do not start a frame of the same stream
// are skipped. 0, or -1 when no frame is found or the first sync carries an
// invalid header.
int ScanMp3Frames(const uint8_t* bytes, int size, Mp3ScanResult* result);
