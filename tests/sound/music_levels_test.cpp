// Volume and pan of music (PlayMusicFile and music handles), the
// conversions between linear levels and hundredths of a decibel, and the
// choice of the MIDI soundfont.
#include <cmath>
#include <cstring>

#include "../sounddec/midi_fixture.h"
#include "platform/codec.h"
#include "sound_test_util.h"

namespace {
using namespace sndtest;

class MusicLevels : public SoundTest {
 protected:
  void TearDown() override {
    SoundTest::TearDown();
    SetMidiSoundFont(nullptr);
    unsetenv("QV_SOUNDFONT");
    MediaSetSoundFonts(nullptr);
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    files_.push_back(WriteFile(name + std::to_string(getpid()), bytes));
    return files_.back();
  }
  // One second of 44100 Hz stereo at a steady +-12000 on both channels.
  std::vector<uint8_t> Tone() {
    std::vector<int16_t> s(44100 * 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (i / 2) % 2 ? 12000 : -12000;
    return WaveImage(44100, 2, 16, Bytes(s));
  }
  std::vector<std::string> files_;
};

// The largest magnitude of each channel of a capture.
void Peaks(const std::vector<int16_t>& s, int* left, int* right) {
  *left = *right = 0;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    *left = std::max(*left, std::abs(static_cast<int>(s[i])));
    *right = std::max(*right, std::abs(static_cast<int>(s[i + 1])));
  }
}

}  // namespace

TEST(VolumeConversion, LinearLevelsAndHundredthsOfADecibel) {
  struct ToVolume {
    float linear;
    int volume;
  } toVolume[] = {
      {1.0f, 10000}, {0.5f, 9398}, {0.316228f, 9000}, {0.1f, 8000}, {0.00316228f, 5000},
      {1e-5f, 0},    {1e-6f, 0},   {0.0f, 0},         {-1.0f, 0},   {2.0f, 10000},
      {std::nanf(""), 0},
  };
  for (const ToVolume& c : toVolume) EXPECT_EQ(ConvertLinearToVolume(c.linear), c.volume) << c.linear;
  struct ToLinear {
    int volume;
    float linear;
  } toLinear[] = {
      {10000, 1.0f}, {9000, 0.316228f}, {5000, 0.00316228f}, {8000, 0.1f}, {0, 0.0f},
      {-5, 0.0f},    {12000, 1.0f},
  };
  for (const ToLinear& c : toLinear)
    EXPECT_NEAR(ConvertVolumeToLinear(c.volume), c.linear, c.linear * 1e-4f + 1e-7f) << c.volume;
  // 0-255 levels go through linear / 255; every one comes back to itself
  // (a hundredth of a decibel is 0.12 % of the level: well inside a step).
  for (int level = 1; level <= 255; ++level) {
    float back = ConvertVolumeToLinear(ConvertLinearToVolume(level / 255.0f)) * 255.0f;
    EXPECT_EQ(std::lround(back), level) << back;
  }
}

// Every step of the conversions, pinned bit for bit: the game's levels must
// come out the same on every system, and the math library's pow and log10
// may differ in their last bit between C runtimes. A hash of each table.
TEST(VolumeConversion, EveryStepIsPinned) {
  auto mix = [](uint64_t h, uint32_t v) {   // 64-bit FNV-1a over four bytes
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001b3u;
    return h;
  };
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  const uint64_t kStart = 0xcbf29ce484222325u;
  uint64_t toLinear = kStart, toVolume = kStart, toBalance = kStart, toPan = kStart;
  for (int v = 0; v <= 10000; ++v) toLinear = mix(toLinear, bits(ConvertVolumeToLinear(v)));
  for (int i = 0; i <= 100000; ++i)
    toVolume = mix(toVolume, static_cast<uint32_t>(ConvertLinearToVolume(i / 100000.0f)));
  for (int p = -10000; p <= 10000; ++p) toBalance = mix(toBalance, bits(ConvertPanToBalance(p)));
  for (int i = -100000; i <= 100000; ++i)
    toPan = mix(toPan, static_cast<uint32_t>(ConvertBalanceToPan(i / 100000.0f)));
  EXPECT_EQ(toLinear, 0xc472fc18ea6c4686u);
  EXPECT_EQ(toVolume, 0x3b667b467c9c957fu);
  EXPECT_EQ(toBalance, 0x76dad9f7b31bcb9du);
  EXPECT_EQ(toPan, 0xe139c74215fec724u);
}

TEST(VolumeConversion, BalanceAndPan) {
  struct Case {
    float balance;
    int pan;
  } cases[] = {
      {0.0f, 0},   {0.5f, 602},     {-0.5f, -602},  {0.9f, 2000}, {-0.9f, -2000},
      {1.0f, 10000}, {-1.0f, -10000}, {3.0f, 10000}, {std::nanf(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertBalanceToPan(c.balance), c.pan) << c.balance;
  for (int pan : {-10000, -2000, -602, 0, 602, 2000, 10000})
    EXPECT_EQ(ConvertBalanceToPan(ConvertPanToBalance(pan)), pan) << pan;
  EXPECT_FLOAT_EQ(ConvertPanToBalance(20000), 1.0f);
  EXPECT_FLOAT_EQ(ConvertPanToBalance(-20000), -1.0f);
}

TEST_F(MusicLevels, RefusedBeforeSoundStarts) {
  EXPECT_EQ(SetMusicVolume(5000), -1);
  EXPECT_EQ(GetMusicVolume(), -1);
  EXPECT_EQ(SetMusicPan(0), -1);
  EXPECT_EQ(GetMusicPan(), -1);
  EXPECT_EQ(SetMusicHandleVolume(5000, 0), -1);
  EXPECT_EQ(GetMusicHandlePan(0), -1);
}

TEST_F(MusicLevels, MusicFileVolumeAndPanAreHeardAndCarryOverToTheNextFile) {
  std::string capture = "sound_test_levels_capture_" + std::to_string(getpid()) + ".wav";
  files_.push_back(capture);
  StartWithCapture(capture);
  std::string tone = Write("levels_tone.wav", Tone());
  EXPECT_EQ(GetMusicVolume(), 10000);
  EXPECT_EQ(GetMusicPan(), 0);
  // Set before the music: half the level, the left side turned down 20 dB.
  ASSERT_EQ(SetMusicVolume(ConvertLinearToVolume(0.5f)), 0);
  ASSERT_EQ(SetMusicPan(ConvertBalanceToPan(0.9f)), 0);
  ASSERT_EQ(PlayMusicFile(tone.c_str(), PLAY_BACKGROUND), 0);
  EXPECT_EQ(GetSoundVolume(SoundState.music), 9398);
  EXPECT_EQ(GetSoundPan(SoundState.music), 2000);
  Pump(300);
  // Set while it plays; a new file keeps the levels.
  ASSERT_EQ(SetMusicVolume(20000), 0);   // clamped to full
  EXPECT_EQ(GetMusicVolume(), 10000);
  ASSERT_EQ(SetMusicPan(0), 0);
  ASSERT_EQ(PlayMusicFile(tone.c_str(), PLAY_BACKGROUND), 0);
  EXPECT_EQ(GetSoundVolume(SoundState.music), 10000);
  Pump(300);
  Stop();
  std::vector<int16_t> heard = ReadCapture(capture);
  ASSERT_GT(heard.size(), 44100u);
  // The first 0.25 s is the quiet, right-leaning part; the end is full.
  std::vector<int16_t> first(heard.begin(), heard.begin() + 44100 / 4 * 2);
  std::vector<int16_t> last(heard.end() - 44100 / 10 * 2, heard.end());
  int l1, r1, l2, r2;
  Peaks(first, &l1, &r1);
  Peaks(last, &l2, &r2);
  EXPECT_NEAR(r1, 6000, 150);   // half of 12000
  EXPECT_NEAR(l1, 600, 50);     // and 20 dB less on the left
  EXPECT_NEAR(l2, 12000, 150);
  EXPECT_NEAR(r2, 12000, 150);
}

TEST_F(MusicLevels, MusicHandleVolumeAndPan) {
  Start();
  std::vector<uint8_t> tone = Tone();
  int m = LoadMusicMemory(tone.data(), static_cast<int>(tone.size()));
  ASSERT_NE(m, -1);
  EXPECT_EQ(GetMusicHandleVolume(m), 10000);
  EXPECT_EQ(GetMusicHandlePan(m), 0);
  struct Case {
    int volume, pan, wantVolume, wantPan;
  } cases[] = {
      {9000, -3000, 9000, -3000}, {5000, 10000, 5000, 10000}, {-7, -20000, 0, -10000},
      {12000, 20000, 10000, 10000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetMusicHandleVolume(c.volume, m), 0);
    EXPECT_EQ(SetMusicHandlePan(c.pan, m), 0);
    EXPECT_EQ(GetMusicHandleVolume(m), c.wantVolume) << c.volume;
    EXPECT_EQ(GetMusicHandlePan(m), c.wantPan) << c.pan;
  }
  EXPECT_EQ(DeleteMusicHandle(m), 0);
  EXPECT_EQ(SetMusicHandleVolume(9000, m), -1);
  EXPECT_EQ(GetMusicHandleVolume(m), -1);
  EXPECT_EQ(SetMusicHandlePan(0, -1), -1);
}

TEST_F(MusicLevels, TheSoundfontComesFromTheCallOrTheEnvironment) {
  const char* small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  const char* full = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (access(small, R_OK) != 0 || access(full, R_OK) != 0)
    GTEST_SKIP() << "needs both General MIDI soundfonts";
  std::vector<uint8_t> midi = midifix::SmallMidiFile();
  auto fontOfLoad = [&]() {
    int m = LoadMusicMemory(midi.data(), static_cast<int>(midi.size()));
    EXPECT_NE(m, -1);
    DeleteMusicHandle(m);
    char used[512] = {0};
    MediaSoundFontInUse(used, sizeof used);
    return std::string(used);
  };
  // The environment, read when sound starts.
  setenv("QV_SOUNDFONT", small, 1);
  Start();
  EXPECT_EQ(fontOfLoad(), small);
  // The call wins over the environment, at once.
  EXPECT_EQ(SetMidiSoundFont(full), 0);
  EXPECT_EQ(fontOfLoad(), full);
  // A soundfont that is not there is refused and the choice stays.
  EXPECT_EQ(SetMidiSoundFont("/nonexistent/qv.sf2"), -1);
  EXPECT_EQ(fontOfLoad(), full);
  // Null goes back to the environment's choice.
  EXPECT_EQ(SetMidiSoundFont(nullptr), 0);
  EXPECT_EQ(fontOfLoad(), small);
  Stop();
  // The call's choice holds across a restart of sound.
  EXPECT_EQ(SetMidiSoundFont(full), 0);
  Start();
  EXPECT_EQ(fontOfLoad(), full);
}
