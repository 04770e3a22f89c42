// MPEG audio frame headers and the scan that finds an MP3 file's frames.
#pragma once
#include <cstdint>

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
