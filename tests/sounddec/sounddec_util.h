// Shared helpers of the decoding tests: files from the fixture folder,
// converters over memory blocks, whole decodes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/sound/decode/converter.h"

using Bytes = std::vector<uint8_t>;

// Reads QV_TEST_DATA/data/<name> whole; a missing file records a non-fatal failure and yields an
// empty vector.
inline Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QV_TEST_DATA) + "/data/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A converter over a block the test keeps alive; closes everything on scope exit.
struct MemConverter {
  Bytes image;
  StreamData stream{};
  SoundConverter conv{};
  // Stays -1 when the memory stream could not be opened; otherwise OpenSoundConverter's result, 0
  // meaning open.
  int openResult = -1;

  explicit MemConverter(Bytes bytes, int flags = 0, int oggBytes = 2) : image(std::move(bytes)) {
    StartAcm();
    if (OpenMemStreamData(image.data(), int32_t(image.size()), &stream) != 0) return;
    openResult = OpenSoundConverter(&conv, &stream, flags, oggBytes, 0);
  }
  ~MemConverter() {
    // The converter is closed before the stream it reads and only if it opened; the stream is
    // closed whenever it has data.
    if (openResult == 0) CloseSoundConverter(&conv);
    if (stream.data) stream.ops.Close(stream.data);
  }
  bool ok() const { return openResult == 0; }

  Bytes DecodeAll(PLAT_WAVEFORMATEX* format = nullptr) {
    void* block = nullptr;
    int size = 0;
    PLAT_WAVEFORMATEX f{};
    // On failure the result is empty and *format is left untouched.
    if (DecodeSoundToMemory(&conv, &f, &block, &size) != 0) return {};
    Bytes out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
    // The decoded block is copied out and released with QV_FREE, so the caller owns only the
    // vector.
    QV_FREE(block);
    if (format) *format = f;
    return out;
  }
  // Reads to the end in pieces of `piece` bytes.
  Bytes ReadAll(int piece) {
    Bytes out;
    std::vector<uint8_t> buf(piece);
    for (;;) {
      int n = ReadSoundConverter(&conv, buf.data(), piece);
      if (n <= 0) break;
      out.insert(out.end(), buf.begin(), buf.begin() + n);
      // A short read ends the loop: with piece 4096 and 10000 bytes in all, reads give 4096, 4096,
      // 1808 and stop.
      if (n < piece) break;
    }
    return out;
  }
  Bytes Read(int n) {
    Bytes out(n);
    int got = ReadSoundConverter(&conv, out.data(), n);
    // A zero or negative count gives an empty vector.
    out.resize(got > 0 ? got : 0);
    return out;
  }
};

inline uint32_t ReadLe32ForTest(const uint8_t* p) {
  // Little-endian: bytes 01 02 03 04 give 0x04030201.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// First index where two byte strings differ (or the shorter length).
inline size_t FirstDifference(const Bytes& a, const Bytes& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return i;
  // "abc" against "abd" gives 2; "ab" against "abc" also gives 2.
  return n;
}

inline void PutLe16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutLe32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutChunk(Bytes& b, const char* id, const Bytes& body, bool pad = true) {
  b.insert(b.end(), id, id + 4);
  // The size field holds the unpadded length; a 3-byte body takes 4 + 4 + 3 + 1 pad = 12 bytes.
  PutLe32(b, uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (pad && (body.size() & 1)) b.push_back(0);
}
inline Bytes FmtBody(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits, int size = 16) {
  Bytes f;
  // Two channels of 16 bits at 44100 give align 4 and 176400 bytes per second.
  uint16_t align = uint16_t(ch * bits / 8);
  PutLe16(f, tag);
  PutLe16(f, ch);
  PutLe32(f, rate);
  PutLe32(f, rate * align);
  PutLe16(f, align);
  PutLe16(f, bits);
  while (int(f.size()) < size) f.push_back(0);
  return f;
}
// "RIFF" size "WAVE" then the given chunks.
inline Bytes RiffWave(const Bytes& chunks) {
  Bytes b = {'R', 'I', 'F', 'F'};
  // The RIFF size counts the "WAVE" tag and the chunks.
  PutLe32(b, uint32_t(chunks.size() + 4));
  b.insert(b.end(), {'W', 'A', 'V', 'E'});
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}
