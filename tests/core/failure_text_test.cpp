// Why a call failed: every public call that returns -1 leaves its reason in
// GetLastFailureText, in the API's encoding, whether or not the log is on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core_test_util.h"
#include "engine/core/log.h"
#include "engine/graphics/drawstate.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "qvlib.h"

namespace {

class FailureText : public ::testing::Test {
 protected:
  void Start() {
    PlatSetBackend(PLATFORM_HEADLESS);
    HeadlessLoadScript("");
    SetLogOutputEnabled(0);
    SetWindowTitleText("qvlib failure text test");
    ChangeWindowMode(1);
    ASSERT_EQ(StartEngine(), 0);
    SelectDrawScreen(TARGET_BACK);
  }
  void TearDown() override {
    EndEngine();
    SetCharEncoding(CHAR_ENCODING_CP932);
    SetScreenMode(640, 480, 16, 60);
    HeadlessLoadScript(nullptr);
  }
};

struct FailingCall {
  const char* name;
  std::function<int()> call;
};

TEST_F(FailureText, EveryFailingCallSaysWhy) {
  Start();
  const int image = MakeDrawableImage(8, 8, 0);
  ASSERT_GE(image, 0);
  ASSERT_EQ(DeleteImage(image), 0);   // `image` is now a deleted handle
  const int font = CreateFontToHandle(0, 0, nullptr, 16, 4, -1, -1, -1, 0, -1, 0);
  ASSERT_GE(font, 0);
  ASSERT_EQ(DeleteFontHandle(font), 0);
  const int junk = 0x12345678;   // a value no handle has
  unsigned char bytes[16];
  char text[8];
  const FailingCall calls[] = {
      {"SetScreenMode 24 bits", [] { return SetScreenMode(640, 480, 24, 60); }},
      {"SetScreenMode 0 wide", [] { return SetScreenMode(0, 480, 32, 60); }},
      {"SetBlendMode 99", [] { return SetBlendMode(99, 255); }},
      {"SetBlendMode -1", [] { return SetBlendMode(-1, 0); }},
      {"SetCharEncoding 5", [] { return SetCharEncoding(5); }},
      {"SetUseHardwareRenderer after start", [] { return SetUseHardwareRenderer(1); }},
      {"SelectDrawScreen -7", [] { return SelectDrawScreen(-7); }},
      {"SelectDrawScreen deleted", [&] { return SelectDrawScreen(image); }},
      {"DrawImage deleted", [&] { return DrawImage(0, 0, image, 1); }},
      {"DrawImage -1", [] { return DrawImage(0, 0, -1, 1); }},
      {"DrawImage junk", [&] { return DrawImage(0, 0, junk, 1); }},
      {"DrawImageRect deleted", [&] { return DrawImageRect(0, 0, 0, 0, 4, 4, image, 1); }},
      {"GetImageSize deleted", [&] {
         int w, h;
         return GetImageSize(image, &w, &h);
       }},
      {"DeleteImage deleted", [&] { return DeleteImage(image); }},
      {"DeriveImage deleted", [&] { return DeriveImage(0, 0, 2, 2, image); }},
      {"MakeDrawableImage 0 x 0", [] { return MakeDrawableImage(0, 0, 0); }},
      {"LoadImageFile missing", [] { return LoadImageFile("no such folder/no such file.png", 0); }},
      {"LoadBlendImage missing", [] { return LoadBlendImage("no such file.png"); }},
      {"SetBlendImage junk", [&] { return SetBlendImage(junk, 0, 64); }},
      {"LoadSoundFile missing", [] { return LoadSoundFile("no such file.wav", 1, -1); }},
      {"PlaySoundHandle junk", [&] { return PlaySoundHandle(junk, 0, 1); }},
      {"StopSoundHandle junk", [&] { return StopSoundHandle(junk); }},
      {"DeleteSoundHandle junk", [&] { return DeleteSoundHandle(junk); }},
      {"SetSoundVolume junk", [&] { return SetSoundVolume(100, junk); }},
      {"SetSoundPan junk", [&] { return SetSoundPan(0, junk); }},
      {"SetSoundFrequency junk", [&] { return SetSoundFrequency(0, junk); }},
      {"SetSoundPosition junk", [&] { return SetSoundPosition(0, junk); }},
      {"ConvertToStreamSound junk", [&] { return ConvertToStreamSound(junk); }},
      {"PlayMusicFile missing", [] { return PlayMusicFile("no such file.mp3", 0); }},
      {"LoadMusicFile missing", [] { return LoadMusicFile("no such file.mid"); }},
      {"PlayMusicHandle junk", [&] { return PlayMusicHandle(junk, 0); }},
      {"StopMusicHandle junk", [&] { return StopMusicHandle(junk); }},
      {"DeleteMusicHandle junk", [&] { return DeleteMusicHandle(junk); }},
      {"OpenFileToHandle missing", [] { return OpenFileToHandle("no such file.bin", 0); }},
      {"ReadFileHandle junk", [&] { return ReadFileHandle(junk, bytes, 4); }},
      {"SeekFileHandle junk", [&] { return SeekFileHandle(junk, 0, 0); }},
      {"TellFileHandle junk", [&] { return TellFileHandle(junk); }},
      {"CloseFileHandle junk", [&] { return CloseFileHandle(junk); }},
      {"DeleteFontHandle deleted", [&] { return DeleteFontHandle(font); }},
      {"SetFontSpacing deleted", [&] { return SetFontSpacing(1, font); }},
      {"GetFontSize deleted", [&] { return GetFontSize(font); }},
      {"GetKeyboardStateAll null", [] { return GetKeyboardStateAll(nullptr); }},
      {"GetKeyPressCount 300", [] { return GetKeyPressCount(300); }},
      {"GetKeyReleaseCount -5", [] { return GetKeyReleaseCount(-5); }},
      {"TakeTypedChar null", [] { return TakeTypedChar(nullptr); }},
      {"PeekTypedChar null", [] { return PeekTypedChar(nullptr); }},
      {"GetImeCandidate 0 of none", [&] { return GetImeCandidate(0, text, sizeof text); }},
  };
  for (const FailingCall& c : calls) {
    ForgetLastLogLine();
    EXPECT_EQ(c.call(), -1) << c.name;
    EXPECT_STRNE(GetLastFailureText(), "") << c.name << " failed without saying why";
  }
}

TEST_F(FailureText, TheReasonComesInTheApiEncodingAndSurvivesTheLogBeingOff) {
  Start();
  const int missing = LoadImageFile("nowhere/画像.png", 0);
  EXPECT_EQ(missing, -1);
  const std::string cp932 = GetLastFailureText();
  EXPECT_NE(cp932.find(Utf8ToCp932("画像.png")), std::string::npos) << Cp932ToUtf8(cp932);
  SetCharEncoding(CHAR_ENCODING_UTF8);
  // The line written in code page 932 mode reads in UTF-8 now.
  EXPECT_EQ(std::string(GetLastFailureText()), Cp932ToUtf8(cp932));
  EXPECT_EQ(SetBlendMode(42, 0), -1);
  const std::string utf8 = GetLastFailureText();
  EXPECT_NE(utf8.find("ブレンドモード 42"), std::string::npos) << utf8;
  SetCharEncoding(CHAR_ENCODING_CP932);
  EXPECT_EQ(std::string(GetLastFailureText()), Utf8ToCp932(utf8));
}

TEST_F(FailureText, AFailedStartKeepsItsReasonThroughTheEndSteps) {
  PlatSetBackend(PLATFORM_HEADLESS);
  HeadlessLoadScript("");
  SetLogOutputEnabled(0);
  ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
  // Before the start the call fails too, and says why although no log is open.
  ForgetLastLogLine();
  EXPECT_EQ(GetNowMicroCount(), -1);
  EXPECT_STRNE(GetLastFailureText(), "");
  SetWindowTitleText("qvlib failure text start");
  ChangeWindowMode(1);
  ASSERT_EQ(StartEngine(), 0);
  EXPECT_STREQ(GetLastFailureText(), "");   // a good start clears it
  EndEngine();
  // A 24-bit screen is refused at the start; the end steps that follow log
  // lines of their own, which must not replace the reason.
  ScreenSettings.ColorBits = 24;   // SetScreenMode refuses it; a stale setting is the same
  EXPECT_EQ(StartEngine(), -1);
  ScreenSettings.ColorBits = 32;
  EXPECT_EQ(Cp932ToUtf8(GetLastFailureText()), "ＱＶライブラリは２４ビットカラーモードに対応していません");
}

TEST(FailureTextLines, PiecesJoinAndBlankLinesLeaveTheLastLine) {
  ForgetLastLogLine();
  LogWrite("first ");
  EXPECT_EQ(LastLogLineUtf8(), "first ");   // an open line is the newest
  LogWrite("part\n");
  EXPECT_EQ(LastLogLineUtf8(), "first part");
  LogWrite("a\nb\r\n");
  EXPECT_EQ(LastLogLineUtf8(), "b");
  LogWrite("\n");
  LogWrite("  \n");
  EXPECT_EQ(LastLogLineUtf8(), "b");
  HoldLastLogLine(1);
  LogWrite("held\n");
  HoldLastLogLine(0);
  EXPECT_EQ(LastLogLineUtf8(), "b");
  // A very long line is kept up to 1023 bytes, never cut inside a character.
  std::string longLine;
  for (int i = 0; i < 400; ++i) longLine += "あ";
  LogWrite((longLine + "\n").c_str());
  const std::string kept = LastLogLineUtf8();
  EXPECT_EQ(kept.size(), 1023u / 3 * 3);
  EXPECT_EQ(kept, longLine.substr(0, kept.size()));
  ForgetLastLogLine();
  EXPECT_STREQ(GetLastFailureText(), "");
}

}  // namespace
