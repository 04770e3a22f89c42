// The SDL backend with SDL's dummy audio driver on a machine with more than
// one processor: the service thread refills stream sounds on its own, and
// the end of sound waits for it to stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sound/sound.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "qvlib.h"
#include "sound_test_util.h"

namespace {
using namespace sndtest;

TEST(SoundServiceThread, RefillsStreamsAndStopsAtTheEnd) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PlatSetBackend(PLATFORM_SDL);
  ProcessorCount = 2;
  StartAcm();
  ASSERT_EQ(StartSound(), 0);
  EXPECT_EQ(SoundState.threadCreated, 1);
  EXPECT_STREQ(AudioGetDriverName(), "dummy");

  // Three seconds streamed through a one-second ring: only refills by the
  // thread can carry the position past the first second.
  std::string path = WriteFile("sdl_stream.wav", WaveImage(44100, 2, 16, Bytes(Ramp16(44100 * 3))));
  int h = LoadSoundFile(path.c_str(), 1, -1);
  ASSERT_NE(h, -1);
  ASSERT_EQ(ConvertToStreamSound(h), 0);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  int position = 0;
  for (int waited = 0; waited < 10000 && position < 44100 * 4 * 2; waited += 20) {
    SleepMs(20);   // real time: nothing here services the stream
    position = GetSoundPosition(h);
  }
  EXPECT_GE(position, 44100 * 4 * 2);
  for (int waited = 0; waited < 10000 && IsSoundHandlePlaying(h) == 1; waited += 20) SleepMs(20);
  EXPECT_EQ(IsSoundHandlePlaying(h), 0);   // drained to the end and stopped

  ASSERT_EQ(EndSound(), 0);
  EndAcm();
  EXPECT_EQ(SoundState.stopRequest.load(), 2);
  EXPECT_EQ(SoundState.threadCreated, 0);
  EXPECT_EQ(AudioIsDeviceOpen(), 0);
}

}  // namespace
