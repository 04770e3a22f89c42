// Long and hostile files through the media framework on the headless
// machine: long FLAC and MIDI files stream holding one unit rather than
// their whole decode, a long MIDI score is synthesized once, files that
// claim hours are refused with a log line in bounded memory, and a long
// decode into memory lets the application's messages through.
#include <sys/stat.h>

#include <cstdlib>

#include "../sounddec/midi_fixture.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/pump.h"
#include "engine/core/sysdll.h"
#include "platform/codec.h"
#include "platform/text.h"
#include "sound_test_util.h"

namespace {
using namespace sndtest;

bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool HaveSoundFont() {
  return access("/usr/share/sounds/sf2/TimGM6mb.sf2", R_OK) == 0 ||
         access("/usr/share/sounds/sf2/FluidR3_GM.sf2", R_OK) == 0;
}

class LongMedia : public SoundTest {
 protected:
  void SetUp() override {
    logDir_ = "sound_test_long_media_log_" + std::to_string(getpid());
    mkdir(logDir_.c_str(), 0755);
    std::remove((logDir_ + "/Log.txt").c_str());
    LoadSystemDlls();   // the log writes only with the timer module loaded
    SetLogFolder(logDir_.c_str());
    SetLogOutputEnabled(1);
    StartLog();
    // The small soundfont keeps the renders quick; effects off as elsewhere.
    MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2:/usr/share/sounds/sf2/FluidR3_GM.sf2");
    MediaSetMidiEffects(0);
    Start();
    // The first sound handle sets up the handle table: out of the measures.
    DeleteSoundHandle(LoadSoundFile(
        Write("warm.wav", WaveImage(8000, 1, 8, std::vector<uint8_t>(80, 0x80))).c_str(), 1, -1));
  }
  void TearDown() override {
    SoundTest::TearDown();
    InstallPumpHooks(PumpHooks{nullptr, nullptr, nullptr});
    MediaSetSoundFonts(nullptr);
    MediaSetMidiEffects(1);
    for (const std::string& f : files_) std::remove(f.c_str());
    SetLogOutputEnabled(0);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    files_.push_back(WriteFile(std::to_string(getpid()) + name, bytes));
    return files_.back();
  }
  std::string Log() {
    std::vector<uint8_t> raw = ReadFile(logDir_ + "/Log.txt");
    return PlatCp932ToUtf8(std::string(raw.begin(), raw.end()).c_str());
  }
  std::vector<std::string> files_;
  std::string logDir_;
};

constexpr const char* TOO_LONG_LINE =
    "音声データが長すぎるため変換を打ち切りました (一つのファイルは 44.1kHz ステレオで二時間まで)";

// A 200-second file of each kind the media framework streams: the load
// becomes a stream that holds the file and one unit of PCM (plus the ring),
// never the 35 MB the whole decode takes, and what it plays is the file.
TEST_F(LongMedia, LongFlacAndMidiStreamWithoutTheirWholeDecode) {
  struct Case {
    const char* name;
    bool available;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  cases.push_back({"midi", HaveSoundFont(), midifix::LongMidiFile(200)});
  Case flac{"flac", HaveTool("sox"), {}};
  if (flac.available) {
    std::string path = "sound_test_long_" + std::to_string(getpid()) + ".flac";
    files_.push_back(path);
    flac.available = std::system(("sox -n -r 44100 -c 2 -b 16 " + path +
                                  " synth 200 sine 300-900 vol 0.5 >/dev/null 2>&1").c_str()) == 0;
    flac.file = ReadFile(path);
  }
  cases.push_back(flac);
  int ran = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.available) continue;
    ++ran;
    std::string path = Write(std::string("long.") + c.name, c.file);
    int64_t before = GetAllocTotalSize();
    ResetAllocPeakSize();
    int h = LoadSoundFile(path.c_str(), 1, -1);
    ASSERT_NE(h, -1);
    SoundRecord* r = GetSoundRecord(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, SOUND_KIND_STREAM);
    EXPECT_GE(GetSoundTotalTime(h), 200000);
    EXPECT_LE(GetSoundTotalTime(h), 204000);
    ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
    Pump(2000);
    EXPECT_EQ(IsSoundHandlePlaying(h), 1);
    EXPECT_GT(GetSoundPosition(h), 44100 * 4);
    const int64_t margin = 2 << 20;
    EXPECT_LE(GetAllocTotalSize() - before, int64_t(c.file.size()) + margin);
    EXPECT_LE(GetAllocPeakSize() - before, int64_t(c.file.size()) + margin);
    // A seek back to the start and one far ahead both go on playing.
    EXPECT_EQ(SetSoundPosition(0, h), 0);
    Pump(200);
    EXPECT_EQ(SetSoundPosition(44100 * 4 * 150, h), 0);
    Pump(200);
    EXPECT_EQ(IsSoundHandlePlaying(h), 1);
    EXPECT_GE(GetSoundPosition(h), 44100 * 4 * 150);
    EXPECT_EQ(DeleteSoundHandle(h), 0);
  }
  if (!ran) GTEST_SKIP() << "needs sox or a soundfont";
}

// Long background music from a MIDI file: one synthesizer (one soundfont
// load) for the whole load and play, not a whole render thrown away first.
TEST_F(LongMedia, LongMidiMusicIsSynthesizedOnce) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI soundfont installed";
  std::string path = Write("long_music.mid", midifix::LongMidiFile(240));
  int starts = MediaMidiSynthStarts();
  int m = LoadMusicFile(path.c_str());
  ASSERT_NE(m, -1);
  ASSERT_EQ(PlayMusicHandle(m, PLAY_BACKGROUND), 0);
  Pump(500);
  EXPECT_EQ(IsMusicHandlePlaying(m), 1);
  EXPECT_EQ(MediaMidiSynthStarts() - starts, 1);
  EXPECT_EQ(DeleteMusicHandle(m), 0);
  // A short score is rendered into memory, once too.
  starts = MediaMidiSynthStarts();
  int s = LoadSoundFile(Write("short.mid", midifix::SmallMidiFile()).c_str(), 1, -1);
  ASSERT_NE(s, -1);
  EXPECT_EQ(GetSoundRecord(s)->kind, SOUND_KIND_MEMORY);
  EXPECT_EQ(MediaMidiSynthStarts() - starts, 1);
}

// Files whose length fields promise hours: refused at once with the log
// line, having allocated no more than the file and a little.
TEST_F(LongMedia, FilesClaimingHoursAreRefusedInBoundedMemory) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  // A FLAC stream header claiming 2^36 - 1 samples (some 430 hours at
  // 44.1 kHz) in front of no audio at all.
  std::vector<uint8_t> flac = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
  const uint8_t info[34] = {0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0,    0,    0,    0x0A, 0xC4,
                            0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0,    0,    0,    0,    0,    0};
  flac.insert(flac.end(), info, info + 34);
  std::vector<uint8_t> slowest, held;
  midifix::Tempo(slowest, 0, 0xFFFFFF);
  midifix::EndOfTrack(slowest);
  held.insert(held.end(), {0x00, 0x90, 60, 100});
  midifix::Var(held, 1 << 21);
  held.insert(held.end(), {0x80, 60, 0});
  midifix::EndOfTrack(held);
  const Case cases[] = {
      {"flac header", flac},
      // 2^28 - 1 ticks at 96 a quarter, 120 a minute: 388 hours of one note.
      {"huge delta", midifix::HeldNoteMidi(0x0FFFFFFF, 500000)},
      // The slowest tempo there is: a single 2^21-tick note takes 100 hours.
      {"slowest tempo", midifix::HeldNoteMidi(1 << 21, 0xFFFFFF)},
      // A conductor track slows the note of another track down to 100 hours.
      {"tempo of another track", midifix::MidiFile({slowest, held})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file[0] == 'M' && !HaveSoundFont()) continue;
    std::string path = Write("claims_hours", c.file);
    int64_t before = GetAllocTotalSize();
    ResetAllocPeakSize();
    EXPECT_EQ(LoadSoundFile(path.c_str(), 1, -1), -1);
    EXPECT_LE(GetAllocPeakSize() - before, int64_t(c.file.size()) + (1 << 20));
    EXPECT_EQ(GetAllocTotalSize(), before);
  }
  std::string log = Log();
  EXPECT_NE(log.find(TOO_LONG_LINE), std::string::npos) << log;
  // A tempo of 0 makes its ticks take no time: a short file, and it loads.
  std::string zero = Write("tempo0.mid", midifix::HeldNoteMidi(0x0FFFFFFF, 0));
  int h = LoadSoundFile(zero.c_str(), 1, -1);
  if (HaveSoundFont()) {
    ASSERT_NE(h, -1);
    EXPECT_LT(GetSoundTotalTime(h), 10000);
  }
}

int g_pumps = 0;
int g_quitAfter = -1;
int CountingPump() {
  ++g_pumps;
  return g_quitAfter >= 0 && g_pumps > g_quitAfter ? -1 : 0;
}

// A minute of MIDI rendered into memory lets the messages through as it
// goes; a quit meanwhile abandons the load with the log line.
TEST_F(LongMedia, LongRenderPumpsMessagesAndStopsOnQuit) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI soundfont installed";
  std::string path = Write("minute.mid", midifix::LongMidiFile(60));
  g_pumps = 0;
  g_quitAfter = -1;
  InstallPumpHooks(PumpHooks{CountingPump, nullptr, nullptr});
  int h = LoadSoundFile(path.c_str(), 1, -1);
  ASSERT_NE(h, -1);
  EXPECT_EQ(GetSoundRecord(h)->kind, SOUND_KIND_MEMORY);
  EXPECT_GE(g_pumps, 20);   // every two seconds of 63
  g_pumps = 0;
  g_quitAfter = 3;
  EXPECT_EQ(LoadSoundFile(path.c_str(), 1, -1), -1);
  EXPECT_EQ(g_pumps, 4);
  EXPECT_NE(Log().find("MP3変換の途中でソフトが終了しました"), std::string::npos);
}

// A WAVE file the media step is left with (its tag unknown to the earlier
// steps) whose header is damaged: refused, and the log says why.
TEST_F(LongMedia, DamagedWaveHeaderLogsItsReason) {
  std::vector<uint8_t> w = WaveImage(8000, 1, 16, std::vector<uint8_t>(64, 1));
  w[20] = 0x34;   // an unknown format tag: no earlier step takes it
  w[21] = 0x12;
  w[22] = 0;      // and no channels
  w[23] = 0;
  EXPECT_EQ(LoadSoundFile(Write("damaged.wav", w).c_str(), 1, -1), -1);
  EXPECT_NE(Log().find("音声が含まれていないか、オーディオフォーマットの取得に失敗しました。"),
            std::string::npos);
}

}  // namespace
