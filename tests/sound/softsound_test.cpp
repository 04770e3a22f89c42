// Soft sounds: decoded data handles, and players that feed a device ring
// from their queue and run into silence when it is empty.
#include "sound_test_util.h"

#include <cstring>

#include "engine/core/handle.h"

namespace {
using namespace sndtest;

// Reuses SoundTest's start and stop; the tests add no state of their own.
class SoftSoundTest : public SoundTest {};

TEST_F(SoftSoundTest, PlayerPlaysItsQueueThenSilence) {
  const std::string capture = "sound_test_capture_soft.wav";
  StartWithCapture(capture);
  int p = CreateHandle(HTYPE_SOFT_SOUND, -1);
  ASSERT_NE(p, -1);
  ASSERT_EQ(AddSoftSoundData(p, 1, 2, 16, 44100, 0), 0);
  std::vector<int16_t> ramp = Ramp16(30000, 23);
  std::vector<uint8_t> bytes = Bytes(ramp);
  // The ramp is 16-bit stereo, so each frame is 4 bytes: a 3-byte chunk is refused, while 40000
  // bytes (10000 frames) and the remaining 80000 are accepted.
  EXPECT_EQ(QueueSoftSoundPlayer(p, bytes.data(), 3), -1);   // not whole frames
  ASSERT_EQ(QueueSoftSoundPlayer(p, bytes.data(), 40000), 0);
  // Queued in two pieces, the capture must still show the ramp with no seam between them.
  ASSERT_EQ(QueueSoftSoundPlayer(p, bytes.data() + 40000, static_cast<int>(bytes.size()) - 40000), 0);
  ASSERT_EQ(StartSoftSoundPlayer(p), 0);
  Pump(300);
  ASSERT_EQ(PauseAllSounds(), 0);
  Pump(200);   // paused: nothing is heard, nothing is lost
  ASSERT_EQ(ResumeAllSounds(), 0);
  Pump(1200);
  SoftSoundRecord* r = CheckHandleAs<SoftSoundRecord>(p, HTYPE_SOFT_SOUND);
  ASSERT_NE(r, nullptr);
  // 1.5 s of service passes outlast the 30000 frames (about 0.68 s), so the player has run its
  // queue dry.
  EXPECT_EQ(r->stopReached, 1);
  EXPECT_EQ(r->queuedFrames, 0);
  Stop();
  // Audible drops the silence the player runs into and the silence while paused; Ramp16 has no
  // silent frame, so equality means nothing was skipped, repeated or lost across the pause.
  EXPECT_TRUE(Audible(ReadCapture(capture)) == ramp);
}

TEST_F(SoftSoundTest, DataHandlesHoldTheDecodedFile) {
  Start();
  std::vector<int16_t> ramp = Ramp16(1000, 29);
  std::string path = WriteFile("soft.wav", WaveImage(22050, 2, 16, Bytes(ramp)));
  SoundLoadSettings settings{CREATE_DECODED, 0, 2, 0};
  int d = CreateHandle(HTYPE_SOFT_SOUND, -1);
  ASSERT_EQ(LoadSoftSoundFile(&settings, d, path.c_str(), nullptr, 0), 0);
  SoftSoundRecord* r = CheckHandleAs<SoftSoundRecord>(d, HTYPE_SOFT_SOUND);
  ASSERT_NE(r, nullptr);
  // 1000 stereo frames come from the 2000 samples; the memcmp covers all 4000 bytes.
  EXPECT_EQ(r->frames, 1000);
  EXPECT_EQ(r->format.samplesPerSec, 22050u);
  EXPECT_EQ(std::memcmp(r->samples, ramp.data(), ramp.size() * 2), 0);
  std::vector<uint8_t> junk(100, 1);
  int e = CreateHandle(HTYPE_SOFT_SOUND, -1);
  EXPECT_EQ(LoadSoftSoundFile(&settings, e, nullptr, junk.data(), 100), -1);
  EXPECT_EQ(DeleteAllSoftSoundData(), 0);
  // The handle whose load failed is counted too, and DeleteAllSoftSoundData removes it along with
  // the loaded one.
  EXPECT_EQ(GetHandleCount(HTYPE_SOFT_SOUND), 0);
}

}  // namespace
