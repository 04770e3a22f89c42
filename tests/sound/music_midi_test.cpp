// Music handles and MIDI music on the headless machine: the synthesizer's
// rendering plays in the mixer like any sound (capture, loop, stop,
// replacement), and broken files or a missing soundfont refuse the load
// without touching what plays.
#include "../sounddec/midi_fixture.h"
#include "engine/core/handle.h"
#include "platform/codec.h"
#include "sound_test_util.h"

namespace {
using namespace sndtest;

class MidiMusic : public SoundTest {
 protected:
  void SetUp() override {
    if (access("/usr/share/sounds/sf2/TimGM6mb.sf2", R_OK) != 0 &&
        access("/usr/share/sounds/sf2/FluidR3_GM.sf2", R_OK) != 0)
      GTEST_SKIP() << "no General MIDI soundfont installed";
    MediaSetMidiEffects(0);
  }
  void TearDown() override {
    SoundTest::TearDown();
    MediaSetSoundFonts(nullptr);
    MediaSetMidiEffects(1);
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    files_.push_back(WriteFile(name + std::to_string(getpid()), bytes));
    return files_.back();
  }
  std::string Tune() { return Write("tune.mid", midifix::SmallMidiFile()); }
  std::vector<std::string> files_;
};

TEST_F(MidiMusic, HandlePlaysTheRenderingInTheMixer) {
  std::string capture = "sound_test_midi_capture_" + std::to_string(getpid()) + ".wav";
  files_.push_back(capture);
  StartWithCapture(capture);
  int m = LoadMusicFile(Tune().c_str());
  ASSERT_NE(m, -1);
  EXPECT_EQ(IsMusicHandlePlaying(m), 0);
  ASSERT_EQ(PlayMusicHandle(m, PLAY_BACKGROUND), 0);
  EXPECT_EQ(IsMusicHandlePlaying(m), 1);
  // The rendering lasts as long as the score (and the synthesizer's tail
  // the player renders): poll with a generous virtual deadline.
  for (int ms = 0; ms < 20000 && IsMusicHandlePlaying(m) == 1; ms += 100) Pump(100);
  EXPECT_EQ(IsMusicHandlePlaying(m), 0);
  // What was heard is the rendering itself, sample for sample.
  MusicRecord* r = CheckHandleAs<MusicRecord>(m, HTYPE_MUSIC);
  ASSERT_NE(r, nullptr);
  SoundRecord* s = GetSoundRecord(r->sound);
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> pcm(static_cast<int16_t*>(s->pcm),
                           static_cast<int16_t*>(s->pcm) + s->pcmSize / 2);
  EXPECT_EQ(DeleteMusicHandle(m), 0);
  EXPECT_EQ(IsMusicHandlePlaying(m), -1);
  Stop();
  std::vector<int16_t> heard = Audible(ReadCapture(capture));
  std::vector<int16_t> want = Audible(pcm);
  ASSERT_GT(want.size(), 1000u);
  EXPECT_EQ(heard, want);
}

TEST_F(MidiMusic, LoopStopAndReplace) {
  Start();
  int m = LoadMusicFile(Tune().c_str());
  ASSERT_NE(m, -1);
  ASSERT_EQ(PlayMusicHandle(m, PLAY_LOOP), 0);
  Pump(3000);   // past two loop seams
  EXPECT_EQ(IsMusicHandlePlaying(m), 1);
  EXPECT_EQ(StopMusicHandle(m), 0);
  EXPECT_EQ(IsMusicHandlePlaying(m), 0);
  // The background music calls take MIDI files too.
  ASSERT_EQ(PlayMusicFile(Tune().c_str(), PLAY_LOOP), 0);
  int first = SoundState.music;
  EXPECT_EQ(IsMusicPlaying(), 1);
  ASSERT_EQ(PlayMusicFile(Tune().c_str(), PLAY_BACKGROUND), 0);
  EXPECT_EQ(GetSoundRecord(first), nullptr);
  EXPECT_EQ(IsMusicPlaying(), 1);
  EXPECT_EQ(StopMusicPlayback(), 0);
  EXPECT_EQ(IsMusicPlaying(), 0);
}

TEST_F(MidiMusic, BrokenFilesAndNoSoundfontLeaveThePlayingMusicAlone) {
  Start();
  int m = LoadMusicFile(Tune().c_str());
  ASSERT_NE(m, -1);
  ASSERT_EQ(PlayMusicHandle(m, PLAY_LOOP), 0);
  std::vector<uint8_t> good = midifix::SmallMidiFile();
  const std::vector<uint8_t> broken[] = {
      std::vector<uint8_t>(good.begin(), good.begin() + 9),    // MThd cut
      std::vector<uint8_t>(good.begin(), good.end() - 7),      // MTrk cut
      std::vector<uint8_t>(good.begin(), good.begin() + 14),   // no track at all
  };
  int handles = GetHandleCount(HTYPE_MUSIC);
  for (const auto& b : broken) {
    EXPECT_EQ(LoadMusicFile(Write("broken.mid", b).c_str()), -1);
    EXPECT_EQ(LoadMusicMemory(b.data(), int(b.size())), -1);
  }
  MediaSetSoundFonts("/nonexistent/qv.sf2");
  EXPECT_EQ(LoadMusicFile(Tune().c_str()), -1);
  EXPECT_EQ(GetHandleCount(HTYPE_MUSIC), handles);
  Pump(200);
  EXPECT_EQ(IsMusicHandlePlaying(m), 1);
}

}  // namespace
