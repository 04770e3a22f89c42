// MPEG audio frame headers and the frame scan of MP3 files.
#include "engine/sound/decode/mp3scan.h"

#include <cstring>

namespace {

// kbit/s by [version 0: MPEG-1, 1: MPEG-2][layer][index]; index 0 is free format.
const int BITRATES[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
// Hz by [version - 1][index]: MPEG-1, MPEG-2, MPEG-2.5.
const int SAMPLE_RATES[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

}  // namespace

int ParseMp3FrameHeader(const uint8_t b[4], Mp3FrameHeader* h) {
  // An 11-bit sync: MPEG-2.5 (the low rates) clears the twelfth bit.
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return -2;
  std::memset(h, 0, sizeof *h);
  switch ((b[1] >> 3) & 3) {
    case 3: h->version = 1; break;
    case 2: h->version = 2; break;
    case 0: h->version = 3; break;
    default: return -1;   // reserved
  }
  h->layer = 3 - ((b[1] >> 1) & 3);
  if (h->layer == 3) return -1;
  h->bitrateIndex = b[2] >> 4;
  if (h->bitrateIndex == 15 || h->bitrateIndex == 0) return -1;
  h->sampleRateIndex = (b[2] >> 2) & 3;
  if (h->sampleRateIndex == 3) return -1;
  h->padding = (b[2] >> 1) & 1;
  h->channels = (b[3] >> 6) == 3 ? 1 : 2;
  // MPEG-2.5 shares MPEG-2's bit rates.
  h->bitrate = BITRATES[h->version == 1 ? 0 : 1][h->layer][h->bitrateIndex];
  h->sampleRate = SAMPLE_RATES[h->version - 1][h->sampleRateIndex];
  int bps = h->bitrate * 1000;
  switch (h->layer) {
    case 0:
      h->frameLength = (12 * bps / h->sampleRate + h->padding) * 4;
      h->samplesPerFrame = 384;
      break;
    case 1:
      h->frameLength = 144 * bps / h->sampleRate + h->padding;
      h->samplesPerFrame = 1152;
      break;
    default:
      if (h->version == 1) {
        h->frameLength = 144 * bps / h->sampleRate + h->padding;
        h->samplesPerFrame = 1152;
      } else {
        h->frameLength = 72 * bps / h->sampleRate + h->padding;
        h->samplesPerFrame = 576;
      }
      break;
  }
  return 0;
}

namespace {
// Frames of one stream keep their version, layer and rate.
bool SameStream(const Mp3FrameHeader& a, const Mp3FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate &&
         a.frameLength > 0;
}
}  // namespace

int64_t Mp3Id3v2Size(const uint8_t* b, int64_t size) {
  if (size < 10 || std::memcmp(b, "ID3", 3) != 0) return 0;
  int version = b[3];
  int flags = b[5];
  int64_t tag = (int64_t(b[6]) << 21) + (int64_t(b[7]) << 14) + (int64_t(b[8]) << 7) + b[9] + 10;
  if (version == 4 && (flags & 0x10)) tag += 10;
  return tag;
}

int ScanMp3Frames(const uint8_t* bytes, int size, Mp3ScanResult* r) {
  std::memset(r, 0, sizeof *r);
  if (!bytes || size < 4) return -1;
  int64_t pos = Mp3Id3v2Size(bytes, size);
  int64_t end = size;
  if (size > 128 && std::memcmp(bytes + size - 128, "TAG", 3) == 0) end = size - 128;
  bool found = false;
  r->audioEnd = int(end);
  while (pos + 4 <= end) {
    const uint8_t* p = bytes + pos;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
      pos++;
      continue;
    }
    Mp3FrameHeader h;
    int rc = ParseMp3FrameHeader(p, &h);
    if (found && (rc != 0 || !SameStream(h, r->first))) {
      // Past the first frame a sync that does not continue the stream is
      // junk (a stray tag, a broken cut): players step over it, so do we.
      pos++;
      continue;
    }
    if (rc != 0 || h.frameLength <= 0) return -1;
    int64_t frameEnd = pos + h.frameLength;
    if (frameEnd > end) {
      // A frame cut off by the end of the file cannot be decoded: the audio
      // ends before it (and so does the sample count).
      if (!found) return -1;
      r->audioEnd = int(pos);
      break;
    }
    if (!found) {
      found = true;
      r->audioStart = int(pos);
      r->first = h;
    }
    r->totalSamples += h.samplesPerFrame;
    r->frameCount++;
    if (frameEnd == end) {
      r->audioEnd = int(frameEnd);
      break;
    }
    pos = frameEnd;
  }
  return found ? 0 : -1;
}
