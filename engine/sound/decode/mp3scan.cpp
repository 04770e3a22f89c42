// The frame scan of MP3 files.
#include "engine/sound/decode/mp3scan.h"

#include <cstring>

namespace {
// Frames of one stream keep their version, layer and rate.
bool SameStream(const Mp3FrameHeader& a, const Mp3FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate &&
         a.frameLength > 0;
}

bool ConfirmedByNextFrame(const uint8_t* bytes, int64_t next, int64_t end,
                          const Mp3FrameHeader& first) {
  if (next == end) return true;
  if (next + 4 > end) return false;
  Mp3FrameHeader h;
  return ParseMp3FrameHeader(bytes + next, &h) == 0 && SameStream(h, first);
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
  const int64_t start = Mp3Id3v2Size(bytes, size);
  int64_t pos = start;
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
    if (!found && pos != start && !ConfirmedByNextFrame(bytes, frameEnd, end, h)) {
      // A lone sync inside some other kind of file (Opus, FLAC ...) is not
      // the start of an MP3 stream: a first frame that the file does not
      // begin with needs a second one right behind it, or to end the file.
      pos++;
      continue;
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
