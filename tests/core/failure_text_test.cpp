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

// Fixture whose Start brings up the headless engine windowed with the log off, so each reason
// checked must come from the failure text alone; TearDown ends the engine and resets the encoding
// and screen mode, since tests here change both and these settings persist in the process.
class FailureText : public ::testing::Test {
 protected:
  void Start() {
    // Selected again here so the start does not depend on the static selection in the helpers
    // having already run.
    PlatSetBackend(PLATFORM_HEADLESS);
    // An empty script gives the headless machine no scripted events, so nothing deactivates or
    // closes the window during a test.
    HeadlessLoadScript("");
    SetLogOutputEnabled(0);
    SetWindowTitleText("qvlib failure text test");
    ChangeWindowMode(1);
    // A fatal assertion in a helper only returns from Start, so the test body still runs after a
    // failed start, with the test already marked failed.
    ASSERT_EQ(StartEngine(), 0);
    // Drawing targets the back screen; the "DeriveImage of the screen" case below passes this same
    // target and expects a refusal.
    SelectDrawScreen(TARGET_BACK);
  }
  void TearDown() override {
    EndEngine();
    SetCharEncoding(CHAR_ENCODING_CP932);
    SetScreenMode(640, 480, 16, 60);
    // A null script clears the one loaded in Start.
    HeadlessLoadScript(nullptr);
  }
};

// One case: a label that appears in failure messages and a call that must return -1.
struct FailingCall {
  const char* name;
  std::function<int()> call;
};

// Runs the cases in order; a case passes only if its call returns -1 and leaves non-empty failure
// text.
void ExpectEachSaysWhy(const FailingCall* calls, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const FailingCall& c = calls[i];
    // The last line is forgotten before each call, so text left by an earlier case cannot satisfy
    // the check for this one.
    ForgetLastLogLine();
    EXPECT_EQ(c.call(), -1) << c.name;
    EXPECT_STRNE(GetLastFailureText(), "") << c.name << " failed without saying why";
  }
}

// Builds stale handles first: an image and a font are made and deleted, so their handles once
// existed, then a live 8 x 8 image and a value no handle takes are added before the cases run.
TEST_F(FailureText, EveryFailingCallSaysWhy) {
  Start();
  const int image = MakeDrawableImage(8, 8, 0);
  ASSERT_GE(image, 0);
  // Deleting must succeed, or the deleted-handle cases would test an existing image instead.
  ASSERT_EQ(DeleteImage(image), 0);   // `image` is now a deleted handle
  const int font = CreateFontToHandle(0, 0, nullptr, 16, 4, -1, -1, -1, 0, -1, 0);
  ASSERT_GE(font, 0);
  // The font's deletion is asserted for the same reason, so the font cases below see a handle that
  // is no longer valid.
  ASSERT_EQ(DeleteFontHandle(font), 0);
  // live stays valid, so "DeriveImage outside" fails on its bounds and not its handle: x 9 lies
  // past the last column 7 of this 8 x 8 image.
  const int live = MakeDrawableImage(8, 8, 0);
  ASSERT_GE(live, 0);
  const int junk = 0x12345678;   // a value no handle has
  // Buffers for the read, IME and memory-load cases; text is 8 bytes and its size is what
  // GetImeCandidate receives.
  unsigned char bytes[16];
  char text[8];
  // Each case is expected to fail, so none should change state that a later case depends on; the
  // capturing cases use image, font, live, junk or the buffers.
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
         // Locals give the call valid out-pointers, so only the deleted handle can be the cause of
         // the failure.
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
      // No pad is plugged in on the headless backend.
      {"GetJoypadState 0 of none", [] {
         // A real state buffer, so the missing pad is the only reason to fail; the next case
         // differs only in its index of -1.
         JOYPAD_STATE s;
         return GetJoypadState(0, &s);
       }},
      {"GetJoypadState -1", [] {
         JOYPAD_STATE s;
         return GetJoypadState(-1, &s);
       }},
      {"GetJoypadState null", [] { return GetJoypadState(0, nullptr); }},
      {"SetJoypadKeyMap pad 16", [] { return SetJoypadKeyMap(16, 0, -1, -1); }},
      {"SetJoypadKeyMap button 32", [] { return SetJoypadKeyMap(0, 32, -1, -1); }},
      {"SetJoypadKeyMap key 256", [] { return SetJoypadKeyMap(0, 0, 256, -1); }},
      {"StartJoypadVibration 0 of none", [] { return StartJoypadVibration(0, 500, 100); }},
      {"StartJoypadVibration 99", [] { return StartJoypadVibration(99, 500, 100); }},
      {"StopJoypadVibration 0 of none", [] { return StopJoypadVibration(0); }},
      {"StopJoypadVibration -3", [] { return StopJoypadVibration(-3); }},
      {"GetFontInfo deleted", [&] {
         int size;
         return GetFontInfo(font, nullptr, 0, &size, nullptr);
       }},
      {"GetTextWidth deleted", [&] { return GetTextWidth("abc", font); }},
      {"SetDrawableImageChannels 3", [] { return SetDrawableImageChannels(3, 8, 0); }},
      {"LoadImageMemory null", [] { return LoadImageMemory(nullptr, 10); }},
      {"LoadImageMemory junk", [&] { return LoadImageMemory(bytes, sizeof bytes); }},
      {"MakeImageFromBaseImage null", [] { return MakeImageFromBaseImage(nullptr, nullptr); }},
      {"DeriveImage of the screen", [] { return DeriveImage(0, 0, 4, 4, TARGET_BACK); }},
      {"DeriveImage outside", [&] { return DeriveImage(9, 0, 2, 2, live); }},
      {"DrawImageStretched deleted", [&] { return DrawImageStretched(0, 0, 4, 4, image, 1); }},
      {"DrawImageRectStretched junk", [&] {
         return DrawImageRectStretched(0, 0, 4, 4, 0, 0, 2, 2, junk, 1);
       }},
      {"DrawImageRotated deleted", [&] { return DrawImageRotated(4, 4, 0, 0, 1, 0, image, 1, 0); }},
      {"IsSoundHandlePlaying junk", [&] { return IsSoundHandlePlaying(junk); }},
      {"GetSoundVolume junk", [&] { return GetSoundVolume(junk); }},
      {"GetSoundPan junk", [&] { return GetSoundPan(junk); }},
      {"GetSoundFrequency junk", [&] { return GetSoundFrequency(junk); }},
      {"GetSoundPosition junk", [&] { return GetSoundPosition(junk); }},
      {"GetSoundTotalSamples junk", [&] { return GetSoundTotalSamples(junk); }},
      {"GetSoundTotalTime junk", [&] { return GetSoundTotalTime(junk); }},
      {"GetSoundCurrentTime junk", [&] { return GetSoundCurrentTime(junk); }},
      {"LoadMusicMemory null", [] { return LoadMusicMemory(nullptr, 4); }},
      {"IsMusicHandlePlaying junk", [&] { return IsMusicHandlePlaying(junk); }},
      {"SetMusicHandleVolume junk", [&] { return SetMusicHandleVolume(100, junk); }},
      {"GetMusicHandleVolume junk", [&] { return GetMusicHandleVolume(junk); }},
      {"SetMusicHandlePan junk", [&] { return SetMusicHandlePan(0, junk); }},
      {"GetMusicHandlePan junk", [&] { return GetMusicHandlePan(junk); }},
      {"SetMidiSoundFont missing", [] { return SetMidiSoundFont("no such font.sf2"); }},
      {"GetFileHandleSize junk", [&] { return GetFileHandleSize(junk); }},
      {"IsFileHandleAtEnd junk", [&] { return IsFileHandleAtEnd(junk); }},
      {"IsFileHandleIdle junk", [&] { return IsFileHandleIdle(junk); }},
  };
  // The count is taken from the array length, so adding a case needs no other change.
  ExpectEachSaysWhy(calls, sizeof calls / sizeof calls[0]);
}

// The CPU-side image calls need no engine: they fail with a reason too.
TEST_F(FailureText, ImageRecordCallsSayWhy) {
  // empty is zeroed and has no pixels; small is a real 4 x 4 ARGB record; dxt borrows small's
  // pixels but claims compression kind 9; odd is 3 x 3, odd on both sides.
  BASEIMAGE empty{};
  BASEIMAGE small{};
  ASSERT_EQ(CreateARGB8BaseImage(4, 4, &small), 0);
  BASEIMAGE dxt{};
  // Compression kind 9 is what the size and decode cases below are expected to reject.
  dxt.format.compression = 9;
  dxt.width = dxt.height = 4;
  // dxt shares small's pixel buffer and is never released itself, so releasing small at the end
  // frees that buffer only once.
  dxt.pixels = small.pixels;
  BASEIMAGE odd{};
  ASSERT_EQ(CreateARGB8BaseImage(3, 3, &odd), 0);
  // A zeroed colour format for the "no format" case of CreateBaseImage.
  COLORFORMAT none{};
  // Sixteen zero bytes serve as the halving target and as data that LoadBaseImageMem is expected
  // not to load.
  unsigned char bytes[16] = {};
  const FailingCall calls[] = {
      {"CreateARGB8BaseImage -1 wide", [] {
         BASEIMAGE b{};
         return CreateARGB8BaseImage(-1, 4, &b);
       }},
      {"CreateXRGB8BaseImage null", [] { return CreateXRGB8BaseImage(4, 4, nullptr); }},
      {"CreateBaseImage no format", [&] {
         BASEIMAGE b{};
         return CreateBaseImage(4, 4, &none, &b);
       }},
      {"GetBaseImageDataSize compression 9", [&] { return GetBaseImageDataSize(&dxt); }},
      {"SetBaseImagePixel outside", [&] { return SetBaseImagePixel(&small, 9, 9, 0, 0, 0, 0); }},
      {"GetBaseImagePixel outside", [&] {
         uint32_t r, g, b, a;
         // x -1 lies left of column 0, while the set case above uses 9, past the last index 3 of
         // the 4 x 4 image.
         return GetBaseImagePixel(&small, -1, 0, &r, &g, &b, &a);
       }},
      {"BltBaseImage null", [&] { return BltBaseImage(0, 0, 2, 2, 0, 0, nullptr, &small); }},
      {"BltBaseImageWhole null", [&] { return BltBaseImageWhole(0, 0, &small, nullptr); }},
      {"StretchBltBaseImage null", [&] {
         return StretchBltBaseImage(0, 0, 2, 2, nullptr, 0, 0, 4, 4, &small, 0);
       }},
      {"ReverseBaseImageH empty", [&] { return ReverseBaseImageH(&empty); }},
      {"RotateBaseImage180 empty", [&] { return RotateBaseImage180(&empty); }},
      {"HalveBaseImage odd", [&] {
         // Uses odd's format, pixels and pitch with a 3 x 3 area, odd on both sides, and the
         // 16-byte buffer as the other image.
         return HalveBaseImage(&odd.format, bytes, 8, odd.pixels, odd.pitch, 0, 0, 0, 0, 3, 3);
       }},
      {"DecodeBaseImageDxt kind 9", [&] { return DecodeBaseImageDxt(&dxt); }},
      {"LoadBaseImage missing", [] {
         BASEIMAGE b{};
         // The file is missing in both LoadBaseImage cases, so the null-record case passes
         // whichever of the two reasons is reported.
         return LoadBaseImage("no such file.png", &b, 0);
       }},
      {"LoadBaseImage null", [] { return LoadBaseImage("no such file.png", nullptr, 0); }},
      {"LoadBaseImageMem junk", [&] {
         BASEIMAGE b{};
         return LoadBaseImageMem(bytes, sizeof bytes, &b, 0);
       }},
      {"LoadBaseImageMem null", [] {
         BASEIMAGE b{};
         // A null buffer with a non-zero size of 4.
         return LoadBaseImageMem(nullptr, 4, &b, 0);
       }},
  };
  ExpectEachSaysWhy(calls, sizeof calls / sizeof calls[0]);
  // Only small and odd own pixels: dxt borrows small's buffer and empty was never filled.
  ReleaseBaseImage(&small);
  ReleaseBaseImage(&odd);
}

// Before the start there is nothing to draw on nor to play through.
TEST_F(FailureText, CallsBeforeTheStartSayWhy) {
  // No Start here; TearDown still ends the engine, which returns 0 before a start, and resets the
  // encoding and screen mode.
  PlatSetBackend(PLATFORM_HEADLESS);
  // With the log off and nothing started, each reason must come from the failure text alone.
  SetLogOutputEnabled(0);
  const FailingCall calls[] = {
      {"RedetectJoypads", [] { return RedetectJoypads(); }},
      {"SetDrawArea", [] { return SetDrawArea(0, 0, 4, 4); }},
      {"FlipScreen", [] { return FlipScreen(); }},
      {"DrawImage", [] { return DrawImage(0, 0, 0, 1); }},
      {"DrawLineSeg", [] { return DrawLineSeg(0, 0, 4, 4, 0, 1); }},
      {"DrawRect", [] { return DrawRect(0, 0, 4, 4, 0, 1); }},
      {"DrawCircleShape", [] { return DrawCircleShape(4, 4, 2, 0, 1); }},
      {"DrawTriangleShape", [] { return DrawTriangleShape(0, 0, 4, 0, 0, 4, 0, 1); }},
      {"SetBlendImage", [] { return SetBlendImage(0, 0, 64); }},
      {"PlayMusicFile", [] { return PlayMusicFile("music.mid", 0); }},
      {"IsMusicPlaying", [] { return IsMusicPlaying(); }},
      {"StopMusicPlayback", [] { return StopMusicPlayback(); }},
      {"SetMusicVolume", [] { return SetMusicVolume(9000); }},
      {"GetMusicVolume", [] { return GetMusicVolume(); }},
      {"SetMusicPan", [] { return SetMusicPan(0); }},
      {"GetMusicPan", [] { return GetMusicPan(); }},
      {"LoadMusicFile", [] { return LoadMusicFile("music.mid"); }},
      {"LoadSoundFile", [] { return LoadSoundFile("sound.wav", 1, -1); }},
  };
  ExpectEachSaysWhy(calls, sizeof calls / sizeof calls[0]);
}

// Checks the reason's encoding both ways: a code page 932 reason read after switching to UTF-8,
// and a UTF-8 reason read after switching back.
TEST_F(FailureText, TheReasonComesInTheApiEncodingAndSurvivesTheLogBeingOff) {
  Start();
  // The Japanese file name makes the encoding visible, since its bytes differ between code page
  // 932 and UTF-8.
  const int missing = LoadImageFile("nowhere/画像.png", 0);
  EXPECT_EQ(missing, -1);
  // Kept as bytes so it can be compared after the encoding has changed.
  const std::string cp932 = GetLastFailureText();
  EXPECT_NE(cp932.find(Utf8ToCp932("画像.png")), std::string::npos) << Cp932ToUtf8(cp932);
  // The successful switch does not clear the reason; only a good start does, as the last test in
  // this fixture shows.
  SetCharEncoding(CHAR_ENCODING_UTF8);
  // The line written in code page 932 mode reads in UTF-8 now.
  EXPECT_EQ(std::string(GetLastFailureText()), Cp932ToUtf8(cp932));
  // Blend mode 42 is out of range, and the reason is expected to name the value in UTF-8 text.
  EXPECT_EQ(SetBlendMode(42, 0), -1);
  const std::string utf8 = GetLastFailureText();
  EXPECT_NE(utf8.find("ブレンドモード 42"), std::string::npos) << utf8;
  SetCharEncoding(CHAR_ENCODING_CP932);
  // Switching back gives the same reason as code page 932 bytes, so the conversion works in both
  // directions.
  EXPECT_EQ(std::string(GetLastFailureText()), Utf8ToCp932(utf8));
}

// Three phases: a call before the start fails with a reason and no log open, a good start clears
// that reason, and a refused 24-bit start keeps the refusal although its end steps log more lines.
TEST_F(FailureText, AFailedStartKeepsItsReasonThroughTheEndSteps) {
  PlatSetBackend(PLATFORM_HEADLESS);
  HeadlessLoadScript("");
  SetLogOutputEnabled(0);
  // 32 bits is accepted; the 24-bit depth is later set on ScreenSettings directly because
  // SetScreenMode refuses it.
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
  // ColorBits is put back at once, so the refused depth does not remain for later tests or the
  // TearDown reset.
  ScreenSettings.ColorBits = 32;
  // The exact text is compared, so any line logged by the end steps would make this differ from
  // the refusal.
  EXPECT_EQ(Cp932ToUtf8(GetLastFailureText()), "ＱＶライブラリは２４ビットカラーモードに対応していません");
}

// Drives the last-line record through LogWrite with no engine: pieces without a line end join, a
// multi-line write leaves its last line, blank lines are skipped and held writes are ignored.
TEST(FailureTextLines, PiecesJoinAndBlankLinesLeaveTheLastLine) {
  // Cleared first, since lines from earlier tests remain in the record.
  ForgetLastLogLine();
  LogWrite("first ");
  EXPECT_EQ(LastLogLineUtf8(), "first ");   // an open line is the newest
  // The line end closes the open piece, and the newline itself is not kept.
  LogWrite("part\n");
  EXPECT_EQ(LastLogLineUtf8(), "first part");
  // Both \n and \r\n end a line, and only the last of the two, b, stays.
  LogWrite("a\nb\r\n");
  EXPECT_EQ(LastLogLineUtf8(), "b");
  LogWrite("\n");
  // A line of spaces counts as blank too and leaves b in place.
  LogWrite("  \n");
  EXPECT_EQ(LastLogLineUtf8(), "b");
  // While held, new lines do not replace the record; once released, b is still the last line.
  HoldLastLogLine(1);
  LogWrite("held\n");
  HoldLastLogLine(0);
  EXPECT_EQ(LastLogLineUtf8(), "b");
  // A very long line is kept up to 1023 bytes, never cut inside a character.
  std::string longLine;
  // 400 copies of a three-byte UTF-8 character make 1200 bytes, over the 1023-byte limit.
  for (int i = 0; i < 400; ++i) longLine += "あ";
  LogWrite((longLine + "\n").c_str());
  const std::string kept = LastLogLineUtf8();
  // 1023 / 3 * 3 = 1020 bytes, that is 341 whole characters; a 342nd would need 1026 bytes.
  EXPECT_EQ(kept.size(), 1023u / 3 * 3);
  EXPECT_EQ(kept, longLine.substr(0, kept.size()));
  // Forgetting the last line also empties the failure text, so the two read the same record.
  ForgetLastLogLine();
  EXPECT_STREQ(GetLastFailureText(), "");
}

}  // namespace
