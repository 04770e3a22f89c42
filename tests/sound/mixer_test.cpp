// The software mixer: resampling, volume and pan law, saturation, cursors,
// looping, lock parts, duplicates and freezing. The device is opened on the
// headless backend and rendered by hand: the virtual clock stands still, so
// nothing renders behind the test's back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/mixer.h"
#include "platform/backend.h"

namespace {

// Each test opens the audio device on the headless backend and closes it afterwards; a failed open
// stops the test in SetUp.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatSetBackend(PLATFORM_HEADLESS);
    ASSERT_EQ(AudioOpenDevice(), 0);
  }
  void TearDown() override { AudioCloseDevice(); }

  AudioBuffer* Make(int rate, int channels, int bits, const std::vector<uint8_t>& data) {
    // Fields go tag 1 (PCM), channels, rate, bytes per second (set below), block align and bits;
    // 44100 Hz stereo 16-bit gives a block of 4 and 176400 bytes a second.
    AudioPcmFormat f{1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 0,
                     static_cast<uint16_t>(channels * bits / 8), static_cast<uint16_t>(bits)};
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    // Volume, pan and frequency controls are asked for, and the buffer is exactly as long as the
    // data.
    AudioBufferDesc d{AUDIO_BUFFER_CTRLVOLUME | AUDIO_BUFFER_CTRLPAN | AUDIO_BUFFER_CTRLFREQUENCY,
                      static_cast<uint32_t>(data.size()), &f};
    AudioBuffer* b = AudioCreateBuffer(&d);
    // A format the device refuses gives nullptr, which callers check before use.
    if (!b) return nullptr;
    Fill(b, 0, data);
    return b;
  }
  // A lock near the end of the buffer can come back in two parts; the first n1 bytes go to p1 and
  // the rest to p2.
  void Fill(AudioBuffer* b, uint32_t at, const std::vector<uint8_t>& data) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(AudioLock(b, at, static_cast<uint32_t>(data.size()), &p1, &n1, &p2, &n2, 0), 0);
    std::memcpy(p1, data.data(), n1);
    if (p2) std::memcpy(p2, data.data() + n1, n2);
    ASSERT_EQ(AudioUnlock(b, p1, n1, p2, n2), 0);
  }
  // Output is interleaved stereo 16-bit, two samples per frame, left first.
  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    MixerRender(out.data(), frames);
    return out;
  }
  // The play cursor, in bytes of the buffer's own format.
  uint32_t Cursor(AudioBuffer* b) {
    uint32_t play = 0, write = 0;
    AudioGetCurrentPosition(b, &play, &write);
    return play;
  }
};

// Little-endian: low byte first, as 16-bit PCM is stored.
std::vector<uint8_t> Stereo16(const std::vector<int16_t>& s) {
  std::vector<uint8_t> v;
  for (int16_t x : s) {
    v.push_back(static_cast<uint8_t>(x & 0xFF));
    v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
  }
  return v;
}

std::vector<uint8_t> Constant16(int frames, int16_t l, int16_t r) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i) {
    s.push_back(l);
    s.push_back(r);
  }
  return Stereo16(s);
}

// At the device rate with full volume and centre pan the mixer must pass samples bit for bit; the
// ramps stay within -15000..16171 and 9000..-9907.
TEST_F(MixerTest, DeviceRateDataReachesTheOutputUnchanged) {
  std::vector<int16_t> s;
  for (int i = 0; i < 512; ++i) {
    s.push_back(static_cast<int16_t>(i * 61 - 15000));
    s.push_back(static_cast<int16_t>(-i * 37 + 9000));
  }
  AudioBuffer* b = Make(44100, 2, 16, Stereo16(s));
  ASSERT_NE(b, nullptr);
  AudioPlay(b, 0);
  std::vector<int16_t> out = Render(512);
  EXPECT_EQ(out, s);
}

// Gains follow hundredths of a decibel; a positive pan attenuates the left
// channel by the pan value, a negative one the right.
TEST_F(MixerTest, VolumeAndPanLaw) {
  // The last row combines both: left takes only the volume, -600, while right takes volume plus
  // pan, -1200, so 20000 becomes about 5024.
  struct Case {
    int volume, pan;
    int left, right;   // expected output for a 20000 input
  } cases[] = {
      {0, 0, 20000, 20000},
      {-10000, 0, 0, 0},
      {-600, 0, 10024, 10024},        // 10^(-600/2000) = 0.5012
      {0, 10000, 0, 20000},
      {0, -10000, 20000, 0},
      {0, 600, 10024, 20000},
      {-600, -600, 10024, 5024},      // right: 10^(-1200/2000) = 0.2512
  };
  // Each case gets its own looping buffer, released afterwards so cases never mix; a slack of 2
  // covers rounding of the gain.
  for (const Case& c : cases) {
    AudioBuffer* b = Make(44100, 2, 16, Constant16(64, 20000, 20000));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(AudioSetVolume(b, c.volume), 0);
    ASSERT_EQ(AudioSetPan(b, c.pan), 0);
    AudioPlay(b, 1);
    std::vector<int16_t> out = Render(8);
    EXPECT_NEAR(out[0], c.left, 2) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[1], c.right, 2) << c.volume << " " << c.pan;
    AudioReleaseBuffer(b);
  }
}

// Volume above 0 or below -10000, pan above 10000 and frequency 99 are refused; frequency 0 is
// accepted and resets the buffer to its own 44100 Hz.
TEST_F(MixerTest, OutOfRangeSettingsAreRefused) {
  AudioBuffer* b = Make(44100, 2, 16, Constant16(16, 0, 0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(AudioSetVolume(b, 1), -1);
  EXPECT_EQ(AudioSetVolume(b, -10001), -1);
  EXPECT_EQ(AudioSetPan(b, 10001), -1);
  EXPECT_EQ(AudioSetFrequency(b, 99), -1);
  EXPECT_EQ(AudioSetFrequency(b, 0), 0);
  int hz = 0;
  AudioGetFrequency(b, &hz);
  EXPECT_EQ(hz, 44100);
}

// Two buffers of ±30000 sum to ±60000, clipped to the 16-bit limits.
TEST_F(MixerTest, SumsSaturate) {
  AudioBuffer* a = Make(44100, 2, 16, Constant16(16, 30000, -30000));
  AudioBuffer* b = Make(44100, 2, 16, Constant16(16, 30000, -30000));
  ASSERT_TRUE(a && b);
  AudioPlay(a, 1);
  AudioPlay(b, 1);
  std::vector<int16_t> out = Render(4);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
}

// Every PCM layout reaches both output channels at the right level and
// advances at its own rate.
TEST_F(MixerTest, FormatsAndRates) {
  // 8-bit data is unsigned: 0xC0 is 64 above the midpoint, 64*256 = 16384, while 0x00 gives -32768
  // and 0xFF 32512. Wider data keeps its top 16 bits: 24-bit 0x271077 and 32-bit 0x27100201 both
  // give 0x2710 = 10000.
  struct Case {
    int rate, channels, bits;
    std::vector<uint8_t> frame;   // one frame, repeated
    int16_t left, right;
  } cases[] = {
      {22050, 1, 8, {0xC0}, 16384, 16384},
      {11025, 2, 8, {0x00, 0xFF}, -32768, 32512},
      {8000, 1, 16, {0x10, 0x27}, 10000, 10000},
      {48000, 2, 16, {0x10, 0x27, 0xF0, 0xD8}, 10000, -10000},
      {96000, 2, 24, {0x77, 0x10, 0x27, 0x00, 0xF0, 0xD8}, 10000, -10000},
      {44100, 1, 32, {0x01, 0x02, 0x10, 0x27}, 10000, 10000},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data;
    // 4000 frames outlast the 10 ms rendered even at 96000 Hz (960 frames), so the cursor checked
    // below has not wrapped.
    for (int i = 0; i < 4000; ++i) data.insert(data.end(), c.frame.begin(), c.frame.end());
    AudioBuffer* b = Make(c.rate, c.channels, c.bits, data);
    ASSERT_NE(b, nullptr);
    AudioPlay(b, 1);
    std::vector<int16_t> out = Render(441);
    // Samples 880 and 881 are the last output frame, 440.
    EXPECT_EQ(out[880], c.left) << c.rate;
    EXPECT_EQ(out[881], c.right) << c.rate;
    // 441 output frames are 10 ms: the cursor moved 10 ms of the data.
    EXPECT_EQ(Cursor(b), static_cast<uint32_t>(c.rate / 100 * c.channels * c.bits / 8)) << c.rate;
    AudioReleaseBuffer(b);
  }
}

// Between two data frames the output is the straight line between them: a
// ramp of 1000 per frame played at half the device rate gives 500 per output
// frame, at three quarters 750 (positions 0, 0.75, 1.5, 2.25, ...).
TEST_F(MixerTest, OtherRatesInterpolateBetweenFrames) {
  struct Case {
    int rate;
    std::vector<int16_t> left;   // the first output frames; right is the negation
  } cases[] = {
      {22050, {0, 500, 1000, 1500, 2000, 2500, 3000, 3500}},
      {33075, {0, 750, 1500, 2250, 3000, 3750, 4500, 5250}},
  };
  std::vector<int16_t> ramp;
  for (int i = 0; i < 64; ++i) {
    ramp.push_back(static_cast<int16_t>(i * 1000));
    ramp.push_back(static_cast<int16_t>(-i * 1000));
  }
  for (const Case& c : cases) {
    AudioBuffer* b = Make(c.rate, 2, 16, Stereo16(ramp));
    ASSERT_NE(b, nullptr);
    // A one-shot play; eight output frames stay well inside the 64-frame ramp.
    AudioPlay(b, 0);
    std::vector<int16_t> out = Render(static_cast<int>(c.left.size()));
    for (size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_EQ(out[2 * i], c.left[i]) << c.rate << " Hz, frame " << i;
      EXPECT_EQ(out[2 * i + 1], -c.left[i]) << c.rate << " Hz, frame " << i;
    }
    AudioReleaseBuffer(b);
  }
}

TEST_F(MixerTest, FrequencyChangesTheSpeed) {
  AudioBuffer* b = Make(44100, 2, 16, Constant16(44100, 1000, 1000));
  ASSERT_NE(b, nullptr);
  // At 88200 Hz the buffer moves two frames per output frame: 1000 output frames are 2000 frames,
  // 8000 bytes.
  ASSERT_EQ(AudioSetFrequency(b, 88200), 0);
  AudioPlay(b, 0);
  Render(1000);
  EXPECT_EQ(Cursor(b), 2000u * 4);
  // At 22050 Hz it moves half a frame each: 500 more frames, 2500 in all.
  ASSERT_EQ(AudioSetFrequency(b, 22050), 0);
  Render(1000);
  EXPECT_EQ(Cursor(b), 2500u * 4);
}

TEST_F(MixerTest, OneShotStopsAndRewindsLoopWraps) {
  std::vector<int16_t> s;
  for (int i = 0; i < 100; ++i) {
    s.push_back(static_cast<int16_t>(i + 1));
    s.push_back(static_cast<int16_t>(-(i + 1)));
  }
  AudioBuffer* once = Make(44100, 2, 16, Stereo16(s));
  AudioBuffer* loop = Make(44100, 2, 16, Stereo16(s));
  ASSERT_TRUE(once && loop);
  // 250 frames take once past its 100-frame end and bring loop round twice to its frame 50, byte
  // 200.
  AudioPlay(once, 0);
  AudioPlay(loop, 1);
  std::vector<int16_t> out = Render(250);
  uint32_t status = 0;
  AudioGetStatus(once, &status);
  // A one-shot that has ended shows no status bits, and its cursor is back at 0.
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(Cursor(once), 0u);
  AudioGetStatus(loop, &status);
  EXPECT_EQ(status, AUDIO_STATUS_PLAYING | AUDIO_STATUS_LOOPING);
  EXPECT_EQ(Cursor(loop), 50u * 4);
  // Frames 0-99: both buffers; 100-249: the loop alone, from its start.
  EXPECT_EQ(out[2 * 99], 200);
  // Frame 99 is 100 + 100 from both buffers; at frame 100 only the loop sounds, its first sample
  // 1, and frame 249 is its frame 49, value 50.
  EXPECT_EQ(out[2 * 100], 1);
  EXPECT_EQ(out[2 * 249], 50);
}

TEST_F(MixerTest, StopKeepsThePositionFreezeHoldsEverything) {
  AudioBuffer* b = Make(44100, 2, 16, Constant16(1000, 500, 500));
  ASSERT_NE(b, nullptr);
  AudioPlay(b, 0);
  // 100 frames of 4 bytes put the cursor at 400, and rendering while stopped leaves it there.
  Render(100);
  AudioStop(b);
  Render(100);
  EXPECT_EQ(Cursor(b), 400u);
  AudioPlay(b, 0);
  // Freezing keeps the buffer playing but neither advances nor mixes it, so the output is silence.
  AudioFreezeMixer(1);
  std::vector<int16_t> out = Render(100);
  EXPECT_EQ(Cursor(b), 400u);
  EXPECT_EQ(out[0], 0);
  // Unfrozen, the next 100 frames move the cursor on to 800 and carry the constant 500.
  AudioFreezeMixer(0);
  out = Render(100);
  EXPECT_EQ(Cursor(b), 800u);
  EXPECT_EQ(out[0], 500);
}

TEST_F(MixerTest, LockWrapsIntoTwoPartsAndChecksBounds) {
  AudioBuffer* b = Make(44100, 2, 16, Constant16(100, 0, 0));
  ASSERT_NE(b, nullptr);
  void *p1, *p2;
  uint32_t n1, n2;
  // The buffer holds 400 bytes; 16 bytes at 392 wrap into 8 at the end and 8 from the start, so p2
  // is the buffer's start and p1 lies 392 past it.
  ASSERT_EQ(AudioLock(b, 392, 16, &p1, &n1, &p2, &n2, 0), 0);
  EXPECT_EQ(n1, 8u);
  EXPECT_EQ(n2, 8u);
  EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(p2), 392);
  EXPECT_EQ(AudioUnlock(b, p1, n1, p2, n2), 0);
  // An offset equal to the size, or a length beyond it, is refused.
  EXPECT_EQ(AudioLock(b, 400, 4, &p1, &n1, &p2, &n2, 0), -1);
  EXPECT_EQ(AudioLock(b, 0, 401, &p1, &n1, &p2, &n2, 0), -1);
  // With AUDIO_LOCK_ENTIREBUFFER the zero offset and length give way to the whole 400 bytes, in
  // one part.
  ASSERT_EQ(AudioLock(b, 0, 0, &p1, &n1, &p2, &n2, AUDIO_LOCK_ENTIREBUFFER), 0);
  EXPECT_EQ(n1, 400u);
  EXPECT_EQ(p2, nullptr);
  // An unlock whose pointer is not the one the lock returned is refused.
  EXPECT_EQ(AudioUnlock(b, static_cast<char*>(p1) + 8, 400, nullptr, 0), -1);
}

TEST_F(MixerTest, DuplicatesShareDataButNotState) {
  AudioBuffer* a = Make(44100, 2, 16, Constant16(100, 0, 0));
  ASSERT_NE(a, nullptr);
  AudioSetVolume(a, -600);
  // The duplicate copies a's volume, -600, at the moment it is made.
  AudioBuffer* d = AudioDuplicateBuffer(a);
  ASSERT_NE(d, nullptr);
  int v = 0;
  AudioGetVolume(d, &v);
  EXPECT_EQ(v, -600);
  // Data written through a shows in the duplicate and survives a's release; with the duplicate's
  // own volume back at 0 it plays at the full 20000.
  Fill(a, 0, Constant16(100, 20000, 20000));
  AudioReleaseBuffer(a);   // the data lives on in the duplicate
  AudioSetVolume(d, 0);
  AudioPlay(d, 0);
  std::vector<int16_t> out = Render(10);
  EXPECT_EQ(out[0], 20000);
}

TEST_F(MixerTest, BadFormatsAreRefused) {
  struct Case {
    int tag, channels, bits, block, rate, bytes;
  } cases[] = {
      {2, 2, 16, 4, 44100, 400},   // not PCM
      {1, 0, 16, 0, 44100, 400},   // no channels
      {1, 2, 12, 3, 44100, 402},   // odd width
      {1, 3, 16, 6, 44100, 600},   // more than two channels
      {1, 2, 16, 2, 44100, 400},   // block does not match
      {1, 2, 16, 4, 0, 400},       // no rate
      {1, 2, 16, 4, 44100, 2},     // shorter than a frame
      {1, 2, 16, 4, 44100, 402},   // not whole frames
  };
  for (const Case& c : cases) {
    // Bytes per second is derived as rate * block, so it agrees with the other fields and is not
    // what makes a row fail.
    AudioPcmFormat f{static_cast<uint16_t>(c.tag), static_cast<uint16_t>(c.channels),
                     static_cast<uint32_t>(c.rate), static_cast<uint32_t>(c.rate * c.block),
                     static_cast<uint16_t>(c.block), static_cast<uint16_t>(c.bits)};
    AudioBufferDesc d{0, static_cast<uint32_t>(c.bytes), &f};
    // The last row's 402 bytes are 100.5 frames of 4 bytes, so not whole frames.
    EXPECT_EQ(AudioCreateBuffer(&d), nullptr) << c.tag << c.channels << c.bits << c.rate;
  }
}

}  // namespace
