// Sound inside the whole engine on the headless machine: the start and end
// log lines, and streams serviced by the message pump alone (one processor).
#include "sound_test_util.h"

#include <sys/stat.h>

#include "engine/core/log.h"
#include "platform/text.h"

namespace {
using namespace sndtest;

std::string LogText(const std::string& dir) {
  std::vector<uint8_t> raw = ReadFile(dir + "/Log.txt");
  return PlatCp932ToUtf8(std::string(raw.begin(), raw.end()).c_str());
}

void StartHeadlessEngine(const std::string& dir, const char* script) {
  PlatSetBackend(PLATFORM_HEADLESS);
  mkdir(dir.c_str(), 0755);
  std::remove((dir + "/Log.txt").c_str());
  SetLogFolder(dir.c_str());
  SetLogOutputEnabled(1);
  HeadlessSetClockForTest(0);   // "@ms" events count from a fresh clock
  HeadlessLoadScript(script);
  SetWindowTitleText(("sound engine test " + dir).c_str());
  ChangeWindowMode(1);
  ASSERT_EQ(StartEngine(), 0);
  SelectDrawScreen(TARGET_BACK);
}

TEST(EngineSound, StartsPlaysStreamsThroughThePumpAndEnds) {
  const std::string dir = "sound_test_engine_log";
  StartHeadlessEngine(dir, "");
  ASSERT_EQ(SoundState.started, 1);
  EXPECT_EQ(SoundState.threadCreated, 0);

  std::vector<int16_t> ramp = Ramp16(44100 * 3, 21);
  std::string path = WriteFile("engine_stream.wav", WaveImage(44100, 2, 16, Bytes(ramp)));
  int h = LoadSoundFile(path.c_str(), 1, -1);
  ASSERT_NE(h, -1);
  ASSERT_EQ(ConvertToStreamSound(h), 0);
  int64_t before = HeadlessNowMicroseconds();
  ASSERT_EQ(PlaySoundHandle(h, PLAY_NORMAL, 1), 0);
  int64_t waited = HeadlessNowMicroseconds() - before;
  // Three seconds through a one-second ring: the pump's refills carried it.
  EXPECT_GE(waited, 3000000);
  EXPECT_LT(waited, 3300000);
  EXPECT_EQ(IsSoundHandlePlaying(h), 0);
  EXPECT_EQ(GetSoundPosition(h), 0);   // a finished stream is back at its start

  ASSERT_EQ(PlayMusicFile(path.c_str(), PLAY_LOOP), 0);
  for (int i = 0; i < 30; ++i) {
    PumpMessages();
    SleepMs(16);
  }
  EXPECT_EQ(IsMusicPlaying(), 1);
  ASSERT_EQ(EndEngine(), 0);
  EXPECT_EQ(SoundState.started, 0);
  HeadlessLoadScript(nullptr);

  std::string log = LogText(dir);
  for (const char* line :
       {"DirectSound の初期化を行います", "DirectSound インターフェースの取得を行います....  成功",
        "DirectSound デバイスを列挙します", "モジュール名:       headless  ドライバ記述:",
        "最大サンプリングレート:200.00KHz 最小サンプリングレート:0.10KHz",
        " プライマリ １６bit = OK  ８bit = OK ", "DirectSound の初期化は正常に終了しました",
        "DirectSound の終了処理は正常に終了しました"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// Losing the focus pauses every playing sound until the focus comes back.
TEST(EngineSound, DeactivationPausesSounds) {
  StartHeadlessEngine("sound_test_engine_pause", "@1000 deactivate\n@2000 activate\n");
  std::string path = WriteFile("engine_pause.wav", WaveImage(44100, 2, 16, Bytes(Ramp16(44100 * 5, 31))));
  int h = LoadSoundFile(path.c_str(), 1, -1);
  ASSERT_NE(h, -1);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  int64_t started = HeadlessNowMicroseconds();
  while (HeadlessNowMicroseconds() < 3000000) {
    ASSERT_EQ(PumpMessages(), 0);
    SleepMs(10);
  }
  int64_t elapsedMs = (HeadlessNowMicroseconds() - started) / 1000;
  int playedMs = GetSoundPosition(h) / 4 * 1000 / 44100;
  // One second of the time went by while the application was inactive.
  EXPECT_GT(playedMs, elapsedMs - 1000 - 50);
  EXPECT_LT(playedMs, elapsedMs - 1000 + 50);
  EXPECT_EQ(IsSoundHandlePlaying(h), 1);
  EndEngine();
  HeadlessLoadScript(nullptr);
}

}  // namespace
