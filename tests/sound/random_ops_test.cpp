// A fixed pseudo-random sequence of calls over memory sounds, streams and
// music: whatever the order, no call crashes or reads outside a buffer (the
// sanitizer run catches that), every answer stays in its range, and ending
// sound leaves no engine memory behind.
#include "sound_test_util.h"

#include <random>

#include "engine/core/handle.h"
#include "engine/core/memory.h"

namespace {
using namespace sndtest;

class RandomOps : public SoundTest {};

TEST_F(RandomOps, AnyOrderOfCallsStaysConsistent) {
  Start();
  const std::string files[] = {
      WriteFile("rnd_a.wav", WaveImage(44100, 2, 16, Bytes(Ramp16(9000, 1)))),
      WriteFile("rnd_b.wav", WaveImage(22050, 1, 8, std::vector<uint8_t>(7000, 0x90))),
      WriteFile("rnd_c.wav", WaveImage(8000, 1, 16, Bytes(Ramp16(1500, 2)))),
  };
  // The file layer sets up its tables on the first open; count after it.
  DeleteSoundHandle(LoadSoundFile(files[0].c_str(), 1, -1));
  int allocsBefore = GetAllocCount();
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<int> handles;
  for (int step = 0; step < 3000; ++step) {
    int h = handles.empty() ? -1 : handles[pick(static_cast<int>(handles.size()))];
    switch (pick(12)) {
      case 0: {
        int n = LoadSoundFile(files[pick(3)].c_str(), pick(4), -1);
        ASSERT_NE(n, -1);
        handles.push_back(n);
        break;
      }
      case 1: PlaySoundHandle(h, pick(2) ? PLAY_BACKGROUND : PLAY_LOOP, pick(2)); break;
      case 2: StopSoundHandle(h); break;
      case 3: SetSoundPosition(pick(40000) - 1000, h); break;
      case 4: SetSoundVolume(pick(14000) - 1000, h); break;
      case 5: SetSoundPan(pick(30000) - 15000, h); break;
      case 6: SetSoundFrequency(pick(60000) - 1, h); break;
      case 7: ConvertToStreamSound(h); break;
      case 8:
        if (h != -1 && pick(3) == 0) {
          DeleteSoundHandle(h);
          handles.erase(std::find(handles.begin(), handles.end(), h));
        }
        break;
      case 9: PlayMusicFile(files[pick(3)].c_str(), pick(2) ? PLAY_BACKGROUND : PLAY_LOOP); break;
      case 10:
        if (pick(2)) PauseAllSounds();
        else ResumeAllSounds();
        break;
      default: Pump(pick(80) + 1, 1 + pick(20)); break;
    }
    for (int x : handles) {
      int playing = IsSoundHandlePlaying(x);
      ASSERT_TRUE(playing == 0 || playing == 1) << step;
      int position = GetSoundPosition(x);
      ASSERT_GE(position, 0) << step;
      int total = GetSoundTotalSamples(x);
      ASSERT_GE(total, 0) << step;
      int ms = GetSoundCurrentTime(x);
      ASSERT_GE(ms, 0) << step;
      ASSERT_LE(ms, GetSoundTotalTime(x)) << step;
      int volume = GetSoundVolume(x);
      ASSERT_TRUE(volume >= 0 && volume <= 10000) << step;
    }
  }
  DeleteAllSoundHandles();
  EXPECT_EQ(GetAllocCount(), allocsBefore);
}

}  // namespace
