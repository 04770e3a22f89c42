// Sound handles on the headless machine: buffer rotation, resume, volume,
// the 180-second rule, buffer counts, music and failures.
#include "sound_test_util.h"

#include "engine/core/handle.h"
#include "engine/core/memory.h"
#include "platform/audio.h"

namespace {
using namespace sndtest;

// Each test begins with the base fixture's Start(); teardown is left to SoundTest.
class SoundHandles : public SoundTest {
 protected:
  void SetUp() override { Start(); }
  // A one-second 44100 Hz stereo sound.
  std::string OneSecond() {
    // A function-local static, so the file is written on the first call only and every later test
    // reuses the same path; its data is 44100 frames of 4 bytes, 176400 bytes.
    static const std::string path =
        WriteFile("one_second.wav", WaveImage(44100, 2, 16, Bytes(Ramp16(44100))));
    return path;
  }
  // Reads only the play cursor of buffer i, in bytes; the write cursor is not asked for.
  uint32_t Cursor(SoundRecord* r, int i) {
    uint32_t play = 0;
    SoundBufferGetPosition(&r->buffers[i], &play, nullptr);
    return play;
  }
};

// Asked for three buffers, each play starts the next one in turn. Buffer 1 is played first and
// then pumped for 300 ms, buffer 2 for 200 ms and buffer 0 for 100 ms, which gives the cursor
// order checked below.
TEST_F(SoundHandles, ThreeBuffersOverlapAndTheFourthPlayRestartsTheFirst) {
  int h = LoadSoundFile(OneSecond().c_str(), 3, -1);
  ASSERT_NE(h, -1);
  SoundRecord* r = GetSoundRecord(h);
  ASSERT_EQ(r->bufferCount, 3);
  // Plays rotate 1, 2, 0, 1 ...
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
    Pump(100);
  }
  // None has run past about 300 ms of the one-second sound, so all three are still playing.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SoundBufferIsPlaying(&r->buffers[i]), 1);
  EXPECT_GT(Cursor(r, 1), Cursor(r, 2));
  EXPECT_GT(Cursor(r, 2), Cursor(r, 0));
  uint32_t before = Cursor(r, 1);
  // The fourth play comes back round to buffer 1 and restarts it from byte 0 while it is still
  // playing; nothing renders between this play and the checks.
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  EXPECT_EQ(r->currentBuffer, 1);
  EXPECT_LT(Cursor(r, 1), before);
  EXPECT_EQ(Cursor(r, 1), 0u);
}

TEST_F(SoundHandles, OneBufferResumesWhereItStopped) {
  int h = LoadSoundFile(OneSecond().c_str(), 1, -1);
  ASSERT_NE(h, -1);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  Pump(300);
  ASSERT_EQ(StopSoundHandle(h), 0);
  EXPECT_EQ(IsSoundHandlePlaying(h), 0);
  int stopped = GetSoundPosition(h);
  // Positions are in bytes: 300 ms at 4 bytes a frame is about 52920 bytes, above the 44100 bytes
  // (a quarter second) checked here.
  EXPECT_GT(stopped, 44100 * 4 / 4);
  // A stopped sound must not advance while the pump runs.
  Pump(200);
  EXPECT_EQ(GetSoundPosition(h), stopped);
  // Top-position 0 resumes from the stopped byte instead of rewinding.
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 0), 0);
  EXPECT_EQ(GetSoundPosition(h), stopped);
  EXPECT_EQ(IsSoundHandlePlaying(h), 1);
  Pump(100);
  int later = GetSoundPosition(h);
  // A play with top-position 0 while playing changes nothing.
  EXPECT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 0), 0);
  EXPECT_EQ(GetSoundPosition(h), later);
  EXPECT_EQ(IsSoundHandlePlaying(h), 1);
}

// Engine volume runs 0 to 10000 and is clamped; the rows fit device = clamp(set) - 10000, so 12000
// reads back as 10000 with 0 on the device, and -300 reads back as 0 with -10000 on the device.
TEST_F(SoundHandles, VolumeMapsToHundredthsOfADecibel) {
  int h = LoadSoundFile(OneSecond().c_str(), 2, -1);
  ASSERT_NE(h, -1);
  SoundRecord* r = GetSoundRecord(h);
  struct Case {
    int set, device, get;
  } cases[] = {{10000, 0, 10000}, {0, -10000, 0}, {12000, 0, 10000},
               {5000, -5000, 5000}, {-300, -10000, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(SetSoundVolume(c.set, h), 0);
    EXPECT_EQ(r->volume, c.device) << c.set;
    // Every buffer of the handle takes the value, not only the current one.
    for (int i = 0; i < r->bufferCount; ++i)
      EXPECT_EQ(SoundBufferGetVolume(&r->buffers[i]), c.device) << c.set;
    EXPECT_EQ(GetSoundVolume(h), c.get) << c.set;
  }
}

TEST_F(SoundHandles, PanAndFrequencyReachEveryBuffer) {
  int h = LoadSoundFile(OneSecond().c_str(), 2, -1);
  ASSERT_NE(h, -1);
  // Pan is clamped to -10000..10000, so -20000 reads back as -10000.
  EXPECT_EQ(SetSoundPan(-20000, h), 0);
  EXPECT_EQ(GetSoundPan(h), -10000);
  EXPECT_EQ(SetSoundPan(2500, h), 0);
  EXPECT_EQ(GetSoundPan(h), 2500);
  EXPECT_EQ(GetSoundFrequency(h), 44100);
  EXPECT_EQ(SetSoundFrequency(22050, h), 0);
  EXPECT_EQ(GetSoundFrequency(h), 22050);
  // A frequency of -1 goes back to the file's own rate.
  EXPECT_EQ(SetSoundFrequency(-1, h), 0);
  EXPECT_EQ(GetSoundFrequency(h), 44100);
  EXPECT_EQ(GetSoundTotalSamples(h), 44100);
  EXPECT_EQ(GetSoundTotalTime(h), 1000);
  // The position is in bytes: 88200 bytes are 22050 frames, half of the 44100-frame sound, so 500
  // ms.
  ASSERT_EQ(SetSoundPosition(44100 * 2, h), 0);
  EXPECT_EQ(GetSoundCurrentTime(h), 500);
}

// Sounds up to 180 seconds load into memory; at 181 seconds the load makes a stream. The
// 180-second case is 1440000 bytes of PCM.
TEST_F(SoundHandles, LongSoundsBecomeStreams) {
  // 8 kHz 8-bit mono: one byte per frame keeps the files small.
  struct Case {
    int seconds;
    int kind;
  } cases[] = {{180, SOUND_KIND_MEMORY}, {181, SOUND_KIND_STREAM}};
  for (const Case& c : cases) {
    std::vector<uint8_t> pcm(static_cast<size_t>(c.seconds) * 8000, 0x80);
    std::string path = WriteFile("long" + std::to_string(c.seconds) + ".wav",
                                 WaveImage(8000, 1, 8, pcm));
    int h = LoadSoundFile(path.c_str(), 1, -1);
    ASSERT_NE(h, -1) << c.seconds;
    SoundRecord* r = GetSoundRecord(h);
    EXPECT_EQ(r->kind, c.kind) << c.seconds;
    EXPECT_EQ(GetSoundTotalSamples(h), c.seconds * 8000);
    EXPECT_EQ(GetSoundTotalTime(h), c.seconds * 1000);
    DeleteSoundHandle(h);
  }
}

// Buffer counts are clamped to 1..10: 11 makes 10, and 0 or -5 make 1; every clamped handle must
// still play.
TEST_F(SoundHandles, BufferCountsAreClamped) {
  struct Case {
    int asked, made;
  } cases[] = {{11, 10}, {10, 10}, {1, 1}, {0, 1}, {-5, 1}};
  for (const Case& c : cases) {
    int h = LoadSoundFile(OneSecond().c_str(), c.asked, -1);
    ASSERT_NE(h, -1) << c.asked;
    SoundRecord* r = GetSoundRecord(h);
    EXPECT_EQ(r->bufferCount, c.made) << c.asked;
    EXPECT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
    DeleteSoundHandle(h);
  }
}

TEST_F(SoundHandles, PlayNormalReturnsWhenTheSoundEnds) {
  std::vector<uint8_t> pcm(22050, 0xC0);   // half a second, 8-bit mono
  std::string path = WriteFile("half.wav", WaveImage(44100, 1, 8, pcm));
  int h = LoadSoundFile(path.c_str(), 1, -1);
  ASSERT_NE(h, -1);
  // PLAY_NORMAL blocks until the sound ends: 22050 one-byte frames at 44100 Hz are 500 ms of the
  // headless clock, with under 20 ms allowed over.
  int64_t before = HeadlessNowMicroseconds();
  ASSERT_EQ(PlaySoundHandle(h, PLAY_NORMAL, 1), 0);
  int64_t waited = HeadlessNowMicroseconds() - before;
  EXPECT_GE(waited, 500000);
  EXPECT_LT(waited, 520000);
  EXPECT_EQ(IsSoundHandlePlaying(h), 0);
}

TEST_F(SoundHandles, PauseAndResumeAllSounds) {
  // Only a is played; b is never started, and resume must leave it stopped.
  int a = LoadSoundFile(OneSecond().c_str(), 1, -1);
  int b = LoadSoundFile(OneSecond().c_str(), 1, -1);
  ASSERT_TRUE(a != -1 && b != -1);
  PlaySoundHandle(a, PLAY_LOOP, 1);
  Pump(100);
  ASSERT_EQ(PauseAllSounds(), 0);
  EXPECT_EQ(IsSoundHandlePlaying(a), 0);
  int held = GetSoundPosition(a);
  Pump(100);
  EXPECT_EQ(GetSoundPosition(a), held);
  // A second pause keeps what the first one saved.
  ASSERT_EQ(PauseAllSounds(), 0);
  ASSERT_EQ(ResumeAllSounds(), 0);
  EXPECT_EQ(IsSoundHandlePlaying(a), 1);
  EXPECT_EQ(IsSoundHandlePlaying(b), 0);
  // 1000 ms runs past the one-second length, so a still playing shows the loop wrapped.
  Pump(1000);
  EXPECT_EQ(IsSoundHandlePlaying(a), 1);   // still looping
}

TEST_F(SoundHandles, BadFilesLeaveNoHandle) {
  std::vector<uint8_t> truncated = WaveImage(44100, 2, 16, Bytes(Ramp16(1000)));
  // 30 bytes end inside the fmt chunk, before any data chunk.
  truncated.resize(30);
  std::vector<uint8_t> junk(3000, 0x5A);
  std::vector<uint8_t> badRate = WaveImage(44100, 2, 16, Bytes(Ramp16(100)));
  badRate[24] = badRate[25] = badRate[26] = badRate[27] = 0;   // rate 0
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", "sound_test_no_such_file.wav"},
      {"truncated", WriteFile("truncated.wav", truncated)},
      {"junk", WriteFile("junk.wav", junk)},
      {"empty", WriteFile("empty.wav", {})},
      {"rate0", WriteFile("rate0.wav", badRate)},
  };
  // The file layer sets up its tables on the first open; count after it.
  DeleteSoundHandle(LoadSoundFile(OneSecond().c_str(), 1, -1));
  // Both counts are taken after the warm-up, so each failed load must release everything it
  // allocated.
  int before = GetHandleCount(HTYPE_SOUND);
  int live = GetAllocCount();
  for (const Case& c : cases) {
    EXPECT_EQ(LoadSoundFile(c.path.c_str(), 1, -1), -1) << c.name;
    EXPECT_EQ(GetHandleCount(HTYPE_SOUND), before) << c.name;
  }
  EXPECT_EQ(GetAllocCount(), live);
}

TEST_F(SoundHandles, InvalidHandlesAndStoppedSound) {
  int h = LoadSoundFile(OneSecond().c_str(), 1, -1);
  ASSERT_NE(h, -1);
  ASSERT_EQ(DeleteSoundHandle(h), 0);
  // A deleted handle is refused by every call, a second delete included.
  EXPECT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), -1);
  EXPECT_EQ(IsSoundHandlePlaying(h), -1);
  EXPECT_EQ(SetSoundVolume(5000, h), -1);
  EXPECT_EQ(DeleteSoundHandle(h), -1);
  EXPECT_EQ(IsSoundHandlePlaying(12345), -1);
  // Once the sound layer is stopped, loads and music calls return -1.
  Stop();
  EXPECT_EQ(LoadSoundFile(OneSecond().c_str(), 1, -1), -1);
  EXPECT_EQ(PlayMusicFile(OneSecond().c_str(), PLAY_LOOP), -1);
  EXPECT_EQ(IsMusicPlaying(), -1);
  EXPECT_EQ(StopMusicPlayback(), -1);
}

TEST_F(SoundHandles, MusicReplacesMusic) {
  ASSERT_EQ(PlayMusicFile(OneSecond().c_str(), PLAY_LOOP), 0);
  int first = SoundState.music;
  EXPECT_EQ(IsMusicPlaying(), 1);
  // New music deletes the previous music handle, so only one sound handle exists.
  ASSERT_EQ(PlayMusicFile(OneSecond().c_str(), PLAY_BACKGROUND), 0);
  EXPECT_EQ(GetSoundRecord(first), nullptr);
  EXPECT_NE(SoundState.music, first);
  EXPECT_EQ(GetHandleCount(HTYPE_SOUND), 1);
  EXPECT_EQ(IsMusicPlaying(), 1);
  // 1100 ms outlasts the one-second background music, which then reads as not playing.
  Pump(1100);
  EXPECT_EQ(IsMusicPlaying(), 0);   // a background music that ended
  ASSERT_EQ(PlayMusicFile(OneSecond().c_str(), PLAY_LOOP), 0);
  Pump(1500);
  EXPECT_EQ(IsMusicPlaying(), 1);
  EXPECT_EQ(StopMusicPlayback(), 0);
  EXPECT_EQ(IsMusicPlaying(), 0);
  // A missing file fails with no music left playing; stopping with no music still returns 0, and
  // no sound handle is left behind.
  EXPECT_EQ(PlayMusicFile("sound_test_no_such_music.mp3", PLAY_LOOP), -1);
  EXPECT_EQ(IsMusicPlaying(), 0);
  EXPECT_EQ(StopMusicPlayback(), 0);
  EXPECT_EQ(GetHandleCount(HTYPE_SOUND), 0);
}

TEST_F(SoundHandles, MusicHandlesKeepTheirBytes) {
  int m = CreateHandle(HTYPE_MUSIC, -1);
  ASSERT_NE(m, -1);
  // A 14-byte file; the size check below shows LoadMusicMem kept all of its bytes.
  std::string path = WriteFile("tune.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
  ASSERT_EQ(LoadMusicMem(m, path.c_str(), 0), 0);
  MusicRecord* r = CheckHandleAs<MusicRecord>(m, HTYPE_MUSIC);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->size, 14);
  EXPECT_EQ(r->volume, 255);
  EXPECT_EQ(IsMusicHandlePlaying(m), 0);
  EXPECT_EQ(StopMusicHandle(m), 0);
  EXPECT_EQ(LoadMusicMem(m, "sound_test_missing.mid", 0), -1);
  EXPECT_EQ(r->size, 14);   // a failed load keeps what was there
  // Deleting all music handles leaves m invalid, so the playing query returns -1.
  EXPECT_EQ(DeleteAllMusicHandles(), 0);
  EXPECT_EQ(IsMusicHandlePlaying(m), -1);
}

}  // namespace

namespace {
using namespace sndtest;

// A WAVE file with an empty data chunk loads, plays nothing and ends.
TEST_F(SoundHandles, EmptySoundPlaysNothing) {
  // A data chunk of zero bytes: the handle loads with 0 samples.
  std::string path = WriteFile("nodata.wav", WaveImage(44100, 2, 16, {}));
  int h = LoadSoundFile(path.c_str(), 2, -1);
  ASSERT_NE(h, -1);
  EXPECT_EQ(GetSoundTotalSamples(h), 0);
  EXPECT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  Pump(500);
  EXPECT_EQ(IsSoundHandlePlaying(h), 0);
  // Looping an empty sound must also return and let the pump run; the delete afterwards must
  // succeed.
  EXPECT_EQ(PlaySoundHandle(h, PLAY_LOOP, 1), 0);
  Pump(500);
  EXPECT_EQ(DeleteSoundHandle(h), 0);
}

}  // namespace

namespace {
using namespace sndtest;

// The game's own files, one per format, load and play through the handles.
TEST_F(SoundHandles, GameMediaOfEachFormatPlays) {
  // One WAVE, one Ogg and one MP3 file from the source tree's media folder, three buffers each.
  for (const char* name : {"se001.wav", "SofTalk.ogg", "bgm.mp3"}) {
    std::string path = std::string(QV_SOURCE_DIR) + "/media/" + name;
    int h = LoadSoundFile(path.c_str(), 3, -1);
    ASSERT_NE(h, -1) << name;
    EXPECT_GT(GetSoundTotalSamples(h), 0) << name;
    // Whatever the source format, the record's PCM format is 16-bit.
    EXPECT_EQ(GetSoundRecord(h)->format.bitsPerSample, 16) << name;
    ASSERT_EQ(PlaySoundHandle(h, PLAY_LOOP, 1), 0) << name;
    Pump(100);
    EXPECT_EQ(IsSoundHandlePlaying(h), 1) << name;
    EXPECT_GT(GetSoundPosition(h), 0) << name;
    EXPECT_EQ(DeleteSoundHandle(h), 0) << name;
  }
}

}  // namespace
