// Decoding equals what outside decoders (sox, oggdec, mpg123) made of the
// same fixture files: see data/make-fixtures.sh.
#include <cmath>

#include "engine/sound/decode/mp3scan.h"
#include "sounddec_util.h"

namespace {

struct RefCase {
  const char* file;
  const char* ref;
  int method;
  int channels, rate, bits;
};

const RefCase kRefCases[] = {
    {"pcm8_mono.wav", "pcm8_mono.ref", CONVERT_WAVE, 1, 11025, 8},
    {"pcm8_stereo.wav", "pcm8_stereo.ref", CONVERT_WAVE, 2, 22050, 8},
    {"pcm16_mono.wav", "pcm16_mono.ref", CONVERT_WAVE, 1, 11025, 16},
    {"pcm16_stereo.wav", "pcm16_stereo.ref", CONVERT_WAVE, 2, 22050, 16},
    {"ima_stereo.wav", "ima_stereo.ref", CONVERT_ACM, 2, 22050, 16},
    {"ima_mono.wav", "ima_mono.ref", CONVERT_ACM, 1, 8000, 16},
    {"mulaw_mono.wav", "mulaw_mono.ref", CONVERT_ACM, 1, 8000, 16},
    {"alaw_mono.wav", "alaw_mono.ref", CONVERT_ACM, 1, 8000, 16},
    {"msadpcm_stereo.wav", "msadpcm_stereo.ref", CONVERT_ACM, 2, 22050, 16},
    {"vorbis_stereo.ogg", "vorbis_stereo.ref", CONVERT_OGG, 2, 44100, 16},
    {"cbr_tagged.mp3", "cbr_tagged.ref", CONVERT_ACM, 2, 44100, 16},
    {"vbr_tagged.mp3", "vbr_tagged.ref", CONVERT_ACM, 1, 22050, 16},
};

class ReferenceDecode : public ::testing::TestWithParam<RefCase> {};

TEST_P(ReferenceDecode, WholeDecodeEqualsTheReference) {
  const RefCase& rc = GetParam();
  MemConverter m(ReadFixture(rc.file));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.conv.method, rc.method);
  PLAT_WAVEFORMATEX f{};
  Bytes pcm = m.DecodeAll(&f);
  EXPECT_EQ(f.formatTag, PLAT_WAVE_FORMAT_PCM);
  EXPECT_EQ(f.channels, rc.channels);
  EXPECT_EQ(int(f.samplesPerSec), rc.rate);
  EXPECT_EQ(f.bitsPerSample, rc.bits);
  EXPECT_EQ(f.blockAlign, rc.channels * rc.bits / 8);
  EXPECT_EQ(f.avgBytesPerSec, f.blockAlign * f.samplesPerSec);
  EXPECT_EQ(f.extraSize, 0);

  Bytes expected = ReadFixture(rc.ref);
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(pcm.size(), expected.size());
  EXPECT_EQ(FirstDifference(pcm, expected), pcm.size()) << "first differing byte";
  // The announced total is what came out (for MP3: the frame count).
  EXPECT_EQ(GetSoundConverterSize(&m.conv), int(pcm.size()));
}

TEST_P(ReferenceDecode, PieceByPieceEqualsWholeDecode) {
  const RefCase& rc = GetParam();
  MemConverter whole(ReadFixture(rc.file));
  MemConverter pieces(ReadFixture(rc.file));
  ASSERT_TRUE(whole.ok() && pieces.ok());
  Bytes all = whole.DecodeAll();
  // An odd piece size crosses every unit boundary at a different place.
  Bytes read = pieces.ReadAll(777);
  EXPECT_EQ(read.size(), all.size());
  EXPECT_EQ(FirstDifference(read, all), all.size());
  EXPECT_EQ(pieces.conv.endFlag, 1);
  Bytes after(16);
  EXPECT_EQ(ReadSoundConverter(&pieces.conv, after.data(), 16), 0);
}

// Seeks forward, backward (to before the unit being read) and within the
// unit land on the same bytes as the whole decode.
TEST_P(ReferenceDecode, SeeksLandOnTheRightSample) {
  const RefCase& rc = GetParam();
  MemConverter whole(ReadFixture(rc.file));
  ASSERT_TRUE(whole.ok());
  Bytes all = whole.DecodeAll();
  MemConverter m(ReadFixture(rc.file));
  ASSERT_TRUE(m.ok());
  int ba = m.conv.outputFormat.blockAlign;
  int frames = int(all.size()) / ba;
  ASSERT_GT(frames, 200);
  const int targets[] = {frames * 3 / 4, frames / 5, frames / 5 + 40, 5, frames - 10, frames / 2};
  for (int t : targets) {
    SeekSoundConverter(&m.conv, t);
    Bytes got = m.Read(64 * ba);
    size_t at = size_t(t) * ba;
    size_t want = std::min<size_t>(64 * ba, all.size() - at);
    ASSERT_EQ(got.size(), want) << "sample " << t;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + at)) << "sample " << t;
  }
}

std::string CaseName(const ::testing::TestParamInfo<RefCase>& info) {
  std::string n = info.param.file;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceDecode, ::testing::ValuesIn(kRefCases), CaseName);

// sox writes float rounding to nearest; the engine truncates toward zero.
TEST(FloatWave, FixtureFollowsTheTruncatingFormula) {
  Bytes file = ReadFixture("float32_stereo.wav");
  MemConverter m(file);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.conv.method, CONVERT_WAVE);
  PLAT_WAVEFORMATEX f{};
  Bytes pcm = m.DecodeAll(&f);
  EXPECT_EQ(f.bitsPerSample, 16);
  EXPECT_EQ(f.channels, 2);
  int dataAt = m.conv.dataPosition, dataSize = m.conv.dataSize;
  ASSERT_EQ(int(pcm.size()), dataSize / 2);
  int mismatches = 0;
  for (int i = 0; i < dataSize / 4; i++) {
    float v;
    std::memcpy(&v, file.data() + dataAt + i * 4, 4);
    double t = std::trunc(double(v) * 32768.0);
    int want = int(std::clamp(t, -32768.0, 32767.0));
    int16_t got;
    std::memcpy(&got, pcm.data() + i * 2, 2);
    if (got != want) mismatches++;
  }
  EXPECT_EQ(mismatches, 0);
}

// Tagged MP3 files: the tags are skipped, the total counts every frame.
TEST(Mp3Tags, TotalsCountEveryFrameAndSkipTheTags) {
  struct Case {
    const char* file;
    int samplesPerFrame;
  } cases[] = {{"cbr_tagged.mp3", 1152}, {"vbr_tagged.mp3", 576}};
  for (const Case& c : cases) {
    Bytes file = ReadFixture(c.file);
    ASSERT_GT(file.size(), 256u);
    ASSERT_EQ(std::memcmp(file.data(), "ID3", 3), 0) << c.file;
    ASSERT_EQ(std::memcmp(file.data() + file.size() - 128, "TAG", 3), 0) << c.file;
    Mp3ScanResult scan;
    ASSERT_EQ(ScanMp3Frames(file.data(), int(file.size()), &scan), 0);
    EXPECT_EQ(scan.audioStart, Mp3Id3v2Size(file.data(), int64_t(file.size())));
    EXPECT_EQ(scan.audioEnd, int(file.size()) - 128);
    EXPECT_EQ(scan.totalSamples, int64_t(scan.frameCount) * c.samplesPerFrame);
    // The usual reading skips the Info frame: one frame fewer.
    std::string name = c.file;
    Bytes ref = ReadFixture(name.substr(0, name.size() - 4) + ".noinfo.ref");
    int ch = scan.first.channels;
    EXPECT_EQ(scan.totalSamples, int64_t(ref.size() / (2 * ch)) + c.samplesPerFrame) << c.file;
  }
}

// Against mpg123's usual reading (Info frame skipped): the engine's output
// is one silent frame longer, then the same audio. Skipping the frame runs
// the synthesis filter one step out of phase, which moves a rare sample by
// one step of rounding, so equality is asked of all but a handful.
TEST(Mp3Tags, InfoFrameIsOneSilentFrame) {
  struct Case {
    const char* file;
    const char* ref;
    int frameBytes;
  } cases[] = {{"cbr_tagged.mp3", "cbr_tagged.noinfo.ref", 1152 * 4},
               {"vbr_tagged.mp3", "vbr_tagged.noinfo.ref", 576 * 2}};
  for (const Case& c : cases) {
    MemConverter m(ReadFixture(c.file));
    ASSERT_TRUE(m.ok());
    Bytes pcm = m.DecodeAll();
    Bytes ref = ReadFixture(c.ref);
    ASSERT_EQ(pcm.size(), ref.size() + c.frameBytes) << c.file;
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.begin() + c.frameBytes, [](uint8_t v) { return v == 0; }));
    int off = 0, worst = 0;
    for (size_t i = 0; i + 1 < ref.size(); i += 2) {
      int a = int16_t(pcm[c.frameBytes + i] | pcm[c.frameBytes + i + 1] << 8);
      int b = int16_t(ref[i] | ref[i + 1] << 8);
      if (a != b) off++;
      worst = std::max(worst, std::abs(a - b));
    }
    EXPECT_LE(worst, 1) << c.file;
    EXPECT_LE(off, int(ref.size() / 2 / 1000)) << c.file;
  }
}

// Vorbis decodes in floating point, so a decoder built with other compile
// flags moves single samples by one step. The game's voice (a whole word of
// speech, long enough to meet such samples) is pinned to the bytes Debian's
// libvorbis gives; a build on any system must decode it to exactly these.
TEST(VorbisPin, GameVoiceDecodesToThePinnedSamples) {
  std::ifstream in(std::string(QV_TEST_DATA) + "/../../media/SofTalk.ogg", std::ios::binary);
  ASSERT_TRUE(in.good());
  MemConverter m(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  ASSERT_TRUE(m.ok());
  Bytes pcm = m.DecodeAll();
  uint64_t hash = 0xcbf29ce484222325u;   // 64-bit FNV-1a
  for (uint8_t b : pcm) hash = (hash ^ b) * 0x100000001b3u;
  EXPECT_EQ(pcm.size(), 296816u);
  EXPECT_EQ(hash, 0xecf2f6ef89c7bb1du);
}

}  // namespace
