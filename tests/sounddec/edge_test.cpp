// Edge cases of the converter: the chunk walk, float conversion, the seek
// slack, decoder order and skip flags, frame headers, bad input.
#include <cmath>
#include <limits>

#include "engine/sound/decode/mp3scan.h"
#include "engine/sound/decode/wavechunks.h"
#include "sounddec_util.h"

namespace {

Bytes Pcm16Samples(int n) {
  Bytes d;
  for (int i = 0; i < n; i++) PutLe16(d, uint16_t(i * 37 - 1000));
  return d;
}

// ---------------------------------------------------------------------------
// Chunk walk.

struct WalkCase {
  const char* name;
  Bytes image;
  bool opens;
  int dataBytes;   // expected PCM bytes when it opens
};

std::vector<WalkCase> WalkCases() {
  Bytes pcm = Pcm16Samples(100);   // 200 bytes, mono 16-bit
  Bytes fmt = FmtBody(1, 1, 8000, 16);
  Bytes bextEven(602, 'b'), bextOdd(603, 'b'), odd = {1, 2, 3};
  std::vector<WalkCase> v;
  {
    Bytes c;
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "data", pcm);
    v.push_back({"plain", RiffWave(c), true, 200});
  }
  {
    Bytes c;
    PutChunk(c, "bext", bextEven);
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "odd ", odd);   // skipped with its pad byte
    PutChunk(c, "LIST", Bytes(10, 'x'));
    PutChunk(c, "data", pcm);
    v.push_back({"bext_and_odd_chunk", RiffWave(c), true, 200});
  }
  {
    Bytes c;
    PutChunk(c, "bext", bextOdd, true);
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "data", pcm);
    v.push_back({"odd_bext_padded", RiffWave(c), true, 200});
  }
  {
    Bytes c;
    PutChunk(c, "bext", bextOdd, false);
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "data", pcm);
    v.push_back({"odd_bext_unpadded", RiffWave(c), true, 200});
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", FmtBody(1, 1, 8000, 16, 18));
    PutChunk(c, "data", pcm);
    v.push_back({"format_of_18_bytes", RiffWave(c), true, 200});
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "data", pcm);
    Bytes img = RiffWave(c);
    img[4] = img[5] = img[6] = 0x7F;   // RIFF size far past the end: not relied on
    v.push_back({"riff_size_past_end", img, true, 200});
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "data", pcm);
    Bytes img = RiffWave(c);
    size_t sizeAt = img.size() - pcm.size() - 4;
    img[sizeAt + 2] = 0x10;   // data size ~1 MB past the end: only what is there
    v.push_back({"data_size_past_end", img, true, 200});
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "LIST", Bytes(10, 'x'));
    Bytes img = RiffWave(c);
    v.push_back({"no_data_chunk", img, false, 0});
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", fmt);
    c.insert(c.end(), {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0x7F});   // chunk past the end
    PutChunk(c, "data", pcm);
    v.push_back({"chunk_size_past_end", RiffWave(c), false, 0});
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", Bytes(fmt.begin(), fmt.begin() + 14));
    PutChunk(c, "data", pcm);
    v.push_back({"format_chunk_too_small", RiffWave(c), false, 0});
  }
  {
    Bytes c;
    PutChunk(c, "LIST", Bytes(4, 'x'));
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "data", pcm);
    v.push_back({"fmt_not_first", RiffWave(c), false, 0});
  }
  for (int field : {0, 1, 2}) {   // zero channels, rate, block alignment
    Bytes f = fmt;
    int at = field == 0 ? 2 : field == 1 ? 4 : 12;
    f[at] = f[at + 1] = 0;
    if (field == 1) f[at + 2] = f[at + 3] = 0;
    Bytes c;
    PutChunk(c, "fmt ", f);
    PutChunk(c, "data", pcm);
    v.push_back({field == 0 ? "zero_channels" : field == 1 ? "zero_rate" : "zero_block_align",
                 RiffWave(c), false, 0});
  }
  {
    Bytes c;
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "data", pcm);
    Bytes img = RiffWave(c);
    img.resize(30);   // cut inside the format chunk
    v.push_back({"truncated_header", img, false, 0});
  }
  return v;
}

TEST(WaveChunkWalk, Table) {
  for (const WalkCase& wc : WalkCases()) {
    SCOPED_TRACE(wc.name);
    MemConverter m(wc.image);
    ASSERT_EQ(m.ok(), wc.opens);
    if (!wc.opens) continue;
    EXPECT_EQ(m.conv.method, CONVERT_WAVE);
    Bytes pcm = m.DecodeAll();
    ASSERT_EQ(int(pcm.size()), wc.dataBytes);
    EXPECT_EQ(pcm, Pcm16Samples(100));
  }
}

// ---------------------------------------------------------------------------
// Float WAVE.

TEST(FloatWave, SampleTable) {
  struct Case {
    float in;
    int16_t out;
  } cases[] = {
      {1.0f, 32767},         {-1.0f, -32768},       {0.5f, 16384},       {-0.5f, -16384},
      {0.0f, 0},             {0.99999f, 32767},     {-0.00001f, 0},      {1.5f / 32768, 1},
      {-1.5f / 32768, -1},   {2.0f, 32767},         {-3.0f, -32768},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767},
  };
  Bytes data;
  for (const Case& c : cases) {
    uint32_t bits;
    std::memcpy(&bits, &c.in, 4);
    PutLe32(data, bits);
  }
  PLAT_WAVEFORMATEX f{PLAT_WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 32000, 4, 32, 0};
  int size = 0;
  void* img = BuildWaveImage(&f, 18, data.data(), int(data.size()), &size);
  ASSERT_NE(img, nullptr);
  MemConverter m(Bytes(static_cast<uint8_t*>(img), static_cast<uint8_t*>(img) + size));
  QV_FREE(img);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.conv.method, CONVERT_WAVE);
  EXPECT_EQ(GetSoundConverterSize(&m.conv), int(data.size() / 2));
  Bytes pcm = m.DecodeAll();
  ASSERT_EQ(pcm.size(), std::size(cases) * 2);
  for (size_t i = 0; i < std::size(cases); i++) {
    int16_t v;
    std::memcpy(&v, pcm.data() + 2 * i, 2);
    EXPECT_EQ(v, cases[i].out) << "input " << cases[i].in;
  }
}

TEST(FloatWave, OtherWidthsGoToTheMediaStep) {
  Bytes c;
  PutChunk(c, "fmt ", FmtBody(PLAT_WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 64, 18));
  PutChunk(c, "data", Bytes(64, 0));
  // The plain WAVE step takes 32-bit floats only; 64-bit ones are the
  // media framework's, and nothing else decodes them.
  MemConverter refused(RiffWave(c), SKIP_WAVE_ACM | SKIP_MP3_ACM | SKIP_DSHOW);
  EXPECT_FALSE(refused.ok());
  MemConverter media(RiffWave(c), SKIP_WAVE_ACM | SKIP_MP3_ACM);
  ASSERT_TRUE(media.ok());
  EXPECT_EQ(media.conv.method, CONVERT_DSHOW);
  EXPECT_EQ(media.DecodeAll(), Bytes(16, 0));   // 8 silent samples as 16 bits
}

// ---------------------------------------------------------------------------
// The 16-byte seek slack.

TEST(SeekSlack, MovesUnder16BytesAreIgnored) {
  Bytes file = ReadFixture("pcm16_stereo.wav");   // 4 bytes per frame
  MemConverter whole(file);
  Bytes all = whole.DecodeAll();
  struct Case {
    int readFirst;     // bytes read before the seek
    int seekSample;
    int expectedNext;  // byte offset the next read starts at
  } cases[] = {
      {100, 25, 100},   // same place
      {100, 22, 100},   // 12 bytes back: ignored
      {100, 28, 100},   // 12 bytes on: ignored
      {100, 21, 84},    // 16 bytes back: done
      {100, 29, 116},   // 16 bytes on: done
      {100, 0, 0},
      {0, 3, 0},        // 12 bytes from the start: ignored
      {0, 4, 16},
  };
  for (const Case& c : cases) {
    MemConverter m(file);
    ASSERT_TRUE(m.ok());
    m.Read(c.readFirst);
    EXPECT_EQ(SeekSoundConverter(&m.conv, c.seekSample), 0);
    Bytes next = m.Read(8);
    ASSERT_EQ(next.size(), 8u);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), all.begin() + c.expectedNext))
        << c.readFirst << " then sample " << c.seekSample;
  }
}

TEST(SeekSlack, IgnoredSeekKeepsTheEndFlag) {
  MemConverter m(ReadFixture("pcm16_mono.wav"));   // 2 bytes per frame
  ASSERT_TRUE(m.ok());
  Bytes all = m.ReadAll(1000);
  int frames = int(all.size()) / 2;
  ASSERT_EQ(m.conv.endFlag, 1);
  SeekSoundConverter(&m.conv, frames - 4);   // 8 bytes back: ignored
  EXPECT_EQ(m.conv.endFlag, 1);
  EXPECT_TRUE(m.Read(4).empty());
  SeekSoundConverter(&m.conv, frames - 8);   // 16 bytes back: a real seek
  EXPECT_EQ(m.conv.endFlag, 0);
  EXPECT_EQ(m.Read(100).size(), 16u);
}

// ---------------------------------------------------------------------------
// Decoder order, skip flags, unit sizes.

TEST(DecoderOrder, SkipFlagsRouteTheFile) {
  struct Case {
    const char* file;
    int flags;
    int method;   // -1: refused
  } cases[] = {
      {"pcm16_stereo.wav", 0, CONVERT_WAVE},
      {"pcm16_stereo.wav", SKIP_WAVE, CONVERT_ACM},
      {"ima_mono.wav", 0, CONVERT_ACM},
      // Past the codec steps the media framework takes what they left.
      {"ima_mono.wav", SKIP_WAVE_ACM | SKIP_MP3_ACM, CONVERT_DSHOW},
      {"ima_mono.wav", SKIP_WAVE_ACM | SKIP_MP3_ACM | SKIP_DSHOW, -1},
      {"vorbis_stereo.ogg", 0, CONVERT_OGG},
      {"vorbis_stereo.ogg", SKIP_OGG, CONVERT_DSHOW},
      {"cbr_tagged.mp3", 0, CONVERT_ACM},
      {"cbr_tagged.mp3", SKIP_MP3_ACM, CONVERT_DSHOW},
      {"cbr_tagged.mp3", SKIP_MP3_ACM | SKIP_DSHOW, -1},
      {"cbr_tagged.mp3", SKIP_WAVE | SKIP_WAVE_ACM | SKIP_OGG, CONVERT_ACM},
      {"pcm16_stereo.wav", SKIP_WAVE | SKIP_WAVE_ACM | SKIP_OGG | SKIP_MP3_ACM, CONVERT_DSHOW},
      {"pcm16_stereo.wav", SKIP_WAVE | SKIP_WAVE_ACM | SKIP_OGG | SKIP_MP3_ACM | SKIP_DSHOW, -1},
  };
  for (const Case& c : cases) {
    MemConverter m(ReadFixture(c.file), c.flags);
    SCOPED_TRACE(std::string(c.file) + " flags " + std::to_string(c.flags));
    if (c.method < 0) {
      EXPECT_FALSE(m.ok());
      continue;
    }
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.conv.method, c.method);
  }
}

TEST(DecoderOrder, WaveThroughTheCodecEqualsThePlainDecoder) {
  MemConverter plain(ReadFixture("pcm8_stereo.wav"));
  MemConverter codec(ReadFixture("pcm8_stereo.wav"), SKIP_WAVE);
  ASSERT_TRUE(plain.ok() && codec.ok());
  EXPECT_EQ(codec.conv.method, CONVERT_ACM);
  EXPECT_EQ(plain.DecodeAll(), codec.DecodeAll());
}

TEST(DecoderOrder, UnitSizes) {
  struct Case {
    const char* file;
    int expected;   // in output seconds x 3 (so 4/3 s is 4)
  } cases[] = {{"pcm16_stereo.wav", 3}, {"ima_stereo.wav", 3}, {"cbr_tagged.mp3", 4}};
  for (const Case& c : cases) {
    MemConverter m(ReadFixture(c.file));
    ASSERT_TRUE(m.ok());
    int avg = int(m.conv.outputFormat.avgBytesPerSec);
    EXPECT_EQ(GetSoundConverterUnitSize(&m.conv), avg * c.expected / 3) << c.file;
  }
  MemConverter ogg(ReadFixture("vorbis_stereo.ogg"));
  EXPECT_EQ(GetSoundConverterUnitSize(&ogg.conv), 4096);
}

TEST(DecoderOrder, OggEightBitOutput) {
  MemConverter m16(ReadFixture("vorbis_stereo.ogg"), 0, 2);
  MemConverter m8(ReadFixture("vorbis_stereo.ogg"), 0, 1);
  ASSERT_TRUE(m16.ok() && m8.ok());
  PLAT_WAVEFORMATEX f{};
  Bytes p8 = m8.DecodeAll(&f);
  EXPECT_EQ(f.bitsPerSample, 8);
  EXPECT_EQ(f.blockAlign, 2);
  Bytes p16 = m16.DecodeAll();
  ASSERT_EQ(p8.size() * 2, p16.size());
  // Unsigned 8-bit: the top byte of the 16-bit sample, offset by 128 (give or take rounding).
  int far = 0;
  for (size_t i = 0; i < p8.size(); i++) {
    int s16 = int16_t(p16[2 * i] | p16[2 * i + 1] << 8);
    if (std::abs((int(p8[i]) - 128) - (s16 >> 8)) > 1) far++;
  }
  EXPECT_EQ(far, 0);
}

TEST(Converter, CallsOnAClosedConverter) {
  SoundConverter c{};
  char buf[4];
  PLAT_WAVEFORMATEX f;
  EXPECT_EQ(ReadSoundConverter(&c, buf, 4), -1);
  EXPECT_EQ(CloseSoundConverter(&c), -1);
  EXPECT_EQ(GetSoundConverterFormat(&c, &f), -1);
  MemConverter m(ReadFixture("pcm16_mono.wav"));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(CloseSoundConverter(&m.conv), 0);
  EXPECT_EQ(CloseSoundConverter(&m.conv), -1);
  EXPECT_EQ(ReadSoundConverter(&m.conv, buf, 4), -1);
  m.openResult = -1;
}

// ---------------------------------------------------------------------------
// MP3 frame headers and the scan.

TEST(Mp3Header, Table) {
  struct Case {
    uint8_t b[4];
    int result, version, layer, bitrate, rate, channels, length, samples;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x44}, 0, 1, 2, 128, 44100, 2, 417, 1152},
      {{0xFF, 0xFB, 0x92, 0xC4}, 0, 1, 2, 128, 44100, 1, 418, 1152},   // padded, mono
      {{0xFF, 0xF3, 0x80, 0xC4}, 0, 2, 2, 64, 22050, 1, 208, 576},     // MPEG-2 layer III
      {{0xFF, 0xFD, 0xA4, 0x00}, 0, 1, 1, 192, 48000, 2, 576, 1152},   // layer II
      {{0xFF, 0xFF, 0x18, 0x00}, 0, 1, 0, 32, 32000, 2, 48, 384},      // layer I
      {{0xFF, 0xE3, 0x80, 0x44}, 0, 3, 2, 64, 11025, 2, 417, 576},     // MPEG-2.5 layer III
      {{0xFF, 0xE3, 0x88, 0xC4}, 0, 3, 2, 64, 8000, 1, 576, 576},      // MPEG-2.5 at 8 kHz
      {{0xFF, 0xEB, 0x80, 0x44}, -1, 0, 0, 0, 0, 0, 0, 0},             // reserved version
      {{0xFF, 0xC3, 0x80, 0x44}, -2, 0, 0, 0, 0, 0, 0, 0},             // 10-bit sync
      {{0xFE, 0xFB, 0x90, 0x44}, -2, 0, 0, 0, 0, 0, 0, 0},
      {{0xFF, 0xF9, 0x90, 0x44}, -1, 0, 0, 0, 0, 0, 0, 0},             // reserved layer
      {{0xFF, 0xFB, 0xF0, 0x44}, -1, 0, 0, 0, 0, 0, 0, 0},             // bitrate index 15
      {{0xFF, 0xFB, 0x0C, 0x44}, -1, 0, 0, 0, 0, 0, 0, 0},             // free format
      {{0xFF, 0xFB, 0x9C, 0x44}, -1, 0, 0, 0, 0, 0, 0, 0},             // rate index 3
  };
  for (const Case& c : cases) {
    Mp3FrameHeader h;
    int r = ParseMp3FrameHeader(c.b, &h);
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.b, c.b + 4)));
    ASSERT_EQ(r, c.result);
    if (r != 0) continue;
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.layer, c.layer);
    EXPECT_EQ(h.bitrate, c.bitrate);
    EXPECT_EQ(h.sampleRate, c.rate);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.frameLength, c.length);
    EXPECT_EQ(h.samplesPerFrame, c.samples);
  }
}

TEST(Mp3Header, Id3v2Sizes) {
  struct Case {
    uint8_t b[10];
    int64_t size;
  } cases[] = {
      {{'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1}, 257 + 10},
      {{'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5}, 5 + 20},   // v4 footer
      {{'I', 'D', '3', 3, 0, 0x10, 0, 0, 0, 5}, 5 + 10},   // footer flag only counts in v4
      {{'I', 'D', '3', 4, 0, 0, 0, 1, 0, 0}, (1 << 14) + 10},
      {{'T', 'A', 'G', 4, 0, 0, 0, 1, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Mp3Id3v2Size(c.b, 10), c.size);
}

TEST(Mp3Scan, TruncatedLastFrameEndsTheAudioBeforeIt) {
  Bytes file = ReadFixture("cbr_tagged.mp3");
  Mp3ScanResult whole;
  ASSERT_EQ(ScanMp3Frames(file.data(), int(file.size()), &whole), 0);
  // Cut the file (and its ID3v1 tag) in the middle of the last frame.
  Bytes cut(file.begin(), file.begin() + (whole.audioEnd - 100));
  Mp3ScanResult scan;
  ASSERT_EQ(ScanMp3Frames(cut.data(), int(cut.size()), &scan), 0);
  EXPECT_EQ(scan.frameCount, whole.frameCount - 1);
  EXPECT_LE(scan.audioEnd, int(cut.size()));
  MemConverter m(cut);
  ASSERT_TRUE(m.ok());
  Bytes pcm = m.DecodeAll();
  EXPECT_EQ(int(pcm.size()), int(scan.totalSamples) * 4);
}

// Junk between frames (a broken cut, a stray chunk) is stepped over: the
// frames after it still decode, to the same samples.
TEST(Mp3Scan, JunkBetweenFramesIsSkipped) {
  Bytes file = ReadFixture("cbr_tagged.mp3");
  Mp3ScanResult scan;
  ASSERT_EQ(ScanMp3Frames(file.data(), int(file.size()), &scan), 0);
  int second = scan.audioStart + scan.first.frameLength;   // after the Info frame
  Bytes junk = file;
  junk.insert(junk.begin() + second, 3000, 0x00);
  MemConverter a(file), b(junk);
  ASSERT_TRUE(a.ok() && b.ok());
  Bytes pa = a.DecodeAll(), pb = b.DecodeAll();
  EXPECT_EQ(pa.size(), pb.size());
  EXPECT_EQ(FirstDifference(pa, pb), pa.size());
}

TEST(Mp3Scan, Refusals) {
  Bytes noSync(600, 0x11);
  Bytes badHeader(600, 0x11);
  badHeader[300] = 0xFF;
  badHeader[301] = 0xFB;
  badHeader[302] = 0xF0;   // bitrate index 15
  Bytes tagOnly = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x7F, 0x7F};
  tagOnly.resize(400, 0xFF);   // every byte inside the tag
  // One valid header inside other data (as an Opus or FLAC file may hold):
  // no second frame follows it, so it starts no MP3 stream.
  Bytes loneSync(2000, 0x11);
  loneSync[300] = 0xFF;
  loneSync[301] = 0xFB;
  loneSync[302] = 0x90;   // MPEG-1 layer III, 128 kbit/s, 44100 Hz: 417 bytes
  loneSync[303] = 0x00;
  for (const Bytes* b : {&noSync, &badHeader, &tagOnly, &loneSync}) {
    Mp3ScanResult r;
    EXPECT_EQ(ScanMp3Frames(b->data(), int(b->size()), &r), -1);
    MemConverter m(*b);
    EXPECT_FALSE(m.ok());
  }
}

// ---------------------------------------------------------------------------
// Damaged Ogg.

TEST(OggDamage, CorruptPagesEndEarlyOrAreSkipped) {
  Bytes file = ReadFixture("vorbis_stereo.ogg");
  MemConverter good(file);
  Bytes all = good.DecodeAll();
  // Damage at several places (the fixture: two header pages, then the audio
  // page at 3932): a header page refuses the file, an audio page loses its
  // samples; either way no more comes out than the file holds.
  for (int eighth = 1; eighth < 8; eighth++) {
    Bytes bad = file;
    size_t at = bad.size() * eighth / 8;
    for (size_t i = at; i < at + 64 && i < bad.size(); i++) bad[i] ^= 0x5A;
    MemConverter m(bad, SKIP_MP3_ACM);
    SCOPED_TRACE(eighth);
    if (!m.ok()) continue;
    Bytes pcm = m.ReadAll(4096);
    EXPECT_LE(pcm.size(), all.size());
    // Damage inside the headers must refuse the file.
    EXPECT_GE(at, 3932u);
  }
  {
    Bytes cut(file.begin(), file.begin() + 200);   // inside the headers
    MemConverter m(cut, SKIP_MP3_ACM);
    EXPECT_FALSE(m.ok());
  }
}

// ---------------------------------------------------------------------------
// WAVE images and whole streams.

TEST(WaveImage, LayoutAndRoundTrip) {
  Bytes pcm = Pcm16Samples(50);
  PLAT_WAVEFORMATEX f{PLAT_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  for (int fmtSize : {16, 18}) {
    int size = 0;
    auto* img = static_cast<uint8_t*>(BuildWaveImage(&f, fmtSize, pcm.data(), 100, &size));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(size, 100 + fmtSize + 28);
    EXPECT_EQ(std::memcmp(img, "RIFF", 4), 0);
    EXPECT_EQ(ReadLe32ForTest(img + 4), uint32_t(size - 8));
    EXPECT_EQ(std::memcmp(img + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(ReadLe32ForTest(img + 16), uint32_t(fmtSize));
    EXPECT_EQ(std::memcmp(img + 20 + fmtSize, "data", 4), 0);
    EXPECT_EQ(ReadLe32ForTest(img + 24 + fmtSize), 100u);
    Bytes image(img, img + size);
    QV_FREE(img);
    StreamData s;
    ASSERT_EQ(OpenMemStreamData(image.data(), size, &s), 0);
    EXPECT_EQ(IsPcmWaveStream(&s), 1);
    s.ops.Close(s.data);
    MemConverter m(image);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.DecodeAll(), pcm);
  }
}

TEST(WaveImage, IsPcmWaveStreamTable) {
  struct Case {
    const char* file;
    int expected;
  } cases[] = {{"pcm8_mono.wav", 1}, {"ima_mono.wav", 0}, {"float32_stereo.wav", 0},
               {"vorbis_stereo.ogg", 0}, {"cbr_tagged.mp3", 0}};
  for (const Case& c : cases) {
    Bytes b = ReadFixture(c.file);
    StreamData s;
    ASSERT_EQ(OpenMemStreamData(b.data(), int32_t(b.size()), &s), 0);
    EXPECT_EQ(IsPcmWaveStream(&s), c.expected) << c.file;
    s.ops.Close(s.data);
  }
}

// Through a file stream of the file layer, not only memory.
TEST(FileStreams, DecodeEqualsTheMemoryDecode) {
  for (const char* name : {"vorbis_stereo.ogg", "vbr_tagged.mp3", "ima_stereo.wav", "pcm16_mono.wav"}) {
    std::string path = std::string(QV_TEST_DATA) + "/data/" + name;
    StreamData s;
    ASSERT_EQ(OpenFileStreamData(path.c_str(), &s), 0) << name;
    SoundConverter c;
    ASSERT_EQ(OpenSoundConverter(&c, &s, 0, 2, 0), 0) << name;
    void* block = nullptr;
    int size = 0;
    PLAT_WAVEFORMATEX f;
    ASSERT_EQ(DecodeSoundToMemory(&c, &f, &block, &size), 0);
    Bytes got(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
    QV_FREE(block);
    // Backward seek and a second read through the same stream.
    SeekSoundConverter(&c, 100);
    Bytes again(64);
    EXPECT_EQ(ReadSoundConverter(&c, again.data(), 64), 64);
    CloseSoundConverter(&c);
    s.ops.Close(s.data);
    MemConverter m(ReadFixture(name));
    Bytes want = m.DecodeAll();
    EXPECT_EQ(got, want) << name;
    EXPECT_TRUE(std::equal(again.begin(), again.end(), want.begin() + 100 * f.blockAlign)) << name;
  }
}

TEST(WaveImage, ReadWholeStream) {
  Bytes b = ReadFixture("ima_mono.wav");
  StreamData s;
  ASSERT_EQ(OpenMemStreamData(b.data(), int32_t(b.size()), &s), 0);
  s.ops.Seek(s.data, 100, STREAM_SEEK_SET);
  void* block = nullptr;
  int size = 0;
  ASSERT_EQ(ReadWholeStream(&s, &block, &size), 0);
  ASSERT_EQ(size, int(b.size()));
  EXPECT_EQ(std::memcmp(block, b.data(), size), 0);
  QV_FREE(block);
  s.ops.Close(s.data);
}

}  // namespace
