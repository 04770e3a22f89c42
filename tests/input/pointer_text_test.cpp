// Mouse, typed text, press counts and the microsecond clock through the whole
// engine on the headless backend, driven by input-script lines.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/input/messages.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/ime.h"
#include "platform/text.h"
#include "platform/window.h"
#include "qvlib.h"

namespace {

// Each test starts the engine on the headless backend with its own input script. TearDown ends the
// engine and puts back windowed mode, 640 x 480 at 16 bits and code page 932, so settings one test
// changes do not reach the next.
class HeadlessInput : public ::testing::Test {
 protected:
  void Start(const char* script, int width = 640, int height = 480, int windowed = 1) {
    // The backend and script are set before StartEngine, so the engine starts on the headless
    // backend with these events queued.
    PlatSetBackend(PLATFORM_HEADLESS);
    HeadlessLoadScript(script);
    SetLogOutputEnabled(0);
    SetWindowTitleText("qvlib pointer test");
    // windowed 0 selects full screen, which PositionsAreInDrawSurfacePixels uses.
    ChangeWindowMode(windowed);
    SetScreenMode(width, height, 32, 60);
    // An ASSERT inside a helper returns only from the helper, so a failed start lets the calling
    // test body go on running.
    ASSERT_EQ(StartEngine(), 0);
    SelectDrawScreen(TARGET_BACK);
  }
  void TearDown() override {
    EndEngine();
    ChangeWindowMode(1);
    SetScreenMode(640, 480, 16, 60);
    SetCharEncoding(CHAR_ENCODING_CP932);
    HeadlessLoadScript(nullptr);
  }
  // One game-style frame: pump, snapshot, present (which applies the next
  // frame's script lines).
  static void Frame() {
    // Scratch only: tests that check the snapshot call GetKeyboardStateAll themselves.
    unsigned char keys[256];
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(GetKeyboardStateAll(keys), 0);
    FlipScreen();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // A pass of the pump handles a few messages: pump until none is left.
  static void Drain() {
    // The limit of 100 passes keeps a count that never drops from hanging the test.
    for (int i = 0; i < 100 && PlatPendingMessageCount() > 0; ++i) PumpMessages();
  }
  static std::string TakeAll() {
    std::string s;
    // Five bytes hold the longest UTF-8 character, four bytes, plus the terminator. TakeTypedChar
    // returns the byte count and 0 once the queue is empty, which ends the loop.
    char c[5];
    while (int n = TakeTypedChar(c)) s.append(c, size_t(n));
    return s;
  }
};

// ---- key presses -------------------------------------------------------------

TEST_F(HeadlessInput, TapsBetweenTwoFramesAreCountedInTheFrameAfter) {
  // Frame 4: X tapped twice within one gap; frame 6: Z goes down, up at 8.
  Start("4 down X\n4 up X\n4 down X\n4 up X\n6 down Z\n8 up Z\n");
  struct Row {
    int frame, xPress, xRelease, zPress, zRelease;
  };
  // In frame 4 the four X lines give two presses and two releases, yet the snapshot shows X up.
  // The counts are back to 0 in frame 5. Z is counted once at its down in frame 6 and once at its
  // up in frame 8, and frame 7, while Z is held, counts nothing.
  const Row rows[] = {{3, 0, 0, 0, 0}, {4, 2, 2, 0, 0}, {5, 0, 0, 0, 0},
                      {6, 0, 0, 1, 0}, {7, 0, 0, 0, 0}, {8, 0, 0, 0, 1}};
  // Three frames first, so the loop's first pass is the one the rows call frame 3.
  Frames(3);
  for (const Row& r : rows) {
    unsigned char keys[256];
    PumpMessages();
    GetKeyboardStateAll(keys);
    EXPECT_EQ(keys[KEY_INPUT_X], 0) << "frame " << r.frame;   // the snapshot never sees the taps
    EXPECT_EQ(GetKeyPressCount(KEY_INPUT_X), r.xPress) << "frame " << r.frame;
    EXPECT_EQ(GetKeyReleaseCount(KEY_INPUT_X), r.xRelease) << "frame " << r.frame;
    EXPECT_EQ(GetKeyPressCount(KEY_INPUT_Z), r.zPress) << "frame " << r.frame;
    EXPECT_EQ(GetKeyReleaseCount(KEY_INPUT_Z), r.zRelease) << "frame " << r.frame;
    FlipScreen();
  }
}

// PlatSetVirtualKeyState feeds key events with no pump in between, as happens while a load blocks.
TEST_F(HeadlessInput, PressesDuringALongLoadCountAtTheNextSnapshot) {
  Start("");
  Frame();
  // Nothing pumps while a load blocks; the events still reach the key
  // state one by one. Repeats of a held key are no new presses.
  for (int i = 0; i < 300; ++i) {
    PlatSetVirtualKeyState('A', 1);
    // The second down while A is already down counts as a repeat, so each pass adds exactly one
    // press and one release. The 300 passes overflow the 255 the counters can reach.
    PlatSetVirtualKeyState('A', 1);
    PlatSetVirtualKeyState('A', 0);
  }
  PlatSetVirtualKeyState(0x0D, 1);   // Enter feeds Return and pad Enter
  unsigned char keys[256];
  GetKeyboardStateAll(keys);
  EXPECT_EQ(GetKeyPressCount(KEY_INPUT_A), 255);   // saturated
  EXPECT_EQ(GetKeyReleaseCount(KEY_INPUT_A), 255);
  EXPECT_EQ(GetKeyPressCount(KEY_INPUT_RETURN), 1);
  EXPECT_EQ(GetKeyPressCount(KEY_INPUT_NUMPADENTER), 1);
  // The counts belong to the snapshot that reads them: the next GetKeyboardStateAll starts them
  // again at 0.
  GetKeyboardStateAll(keys);
  EXPECT_EQ(GetKeyPressCount(KEY_INPUT_A), 0);
  EXPECT_EQ(GetKeyPressCount(KEY_INPUT_RETURN), 0);
  PlatSetVirtualKeyState(0x0D, 0);
  // -1 and 256 lie just outside the 0 to 255 key codes. Both calls fail with -1 and leave failure
  // text that names the code.
  for (int code : {-1, 256}) {
    EXPECT_EQ(GetKeyPressCount(code), -1);
    EXPECT_NE(std::string(GetLastFailureText()).find(std::to_string(code)), std::string::npos);
    EXPECT_EQ(GetKeyReleaseCount(code), -1);
  }
}

// The named codes must be distinct and must equal the set of dik values in VirtualKeyTable. A
// table entry with no name, or a name with no entry, fails the last check.
TEST(KeyCodes, EveryMappedKeyHasANamedCode) {
  const int named[] = {
      KEY_INPUT_ESCAPE, KEY_INPUT_RETURN, KEY_INPUT_SPACE, KEY_INPUT_Z, KEY_INPUT_X, KEY_INPUT_C,
      KEY_INPUT_NUMPADENTER, KEY_INPUT_UP, KEY_INPUT_LEFT, KEY_INPUT_RIGHT, KEY_INPUT_DOWN, KEY_INPUT_A,
      KEY_INPUT_B, KEY_INPUT_D, KEY_INPUT_E, KEY_INPUT_F, KEY_INPUT_G, KEY_INPUT_H, KEY_INPUT_I, KEY_INPUT_J,
      KEY_INPUT_K, KEY_INPUT_L, KEY_INPUT_M, KEY_INPUT_N, KEY_INPUT_O, KEY_INPUT_P, KEY_INPUT_Q, KEY_INPUT_R,
      KEY_INPUT_S, KEY_INPUT_T, KEY_INPUT_U, KEY_INPUT_V, KEY_INPUT_W, KEY_INPUT_Y, KEY_INPUT_0, KEY_INPUT_1,
      KEY_INPUT_2, KEY_INPUT_3, KEY_INPUT_4, KEY_INPUT_5, KEY_INPUT_6, KEY_INPUT_7, KEY_INPUT_8, KEY_INPUT_9,
      KEY_INPUT_MINUS, KEY_INPUT_CARET, KEY_INPUT_YEN, KEY_INPUT_AT, KEY_INPUT_LBRACKET, KEY_INPUT_SEMICOLON,
      KEY_INPUT_COLON, KEY_INPUT_RBRACKET, KEY_INPUT_COMMA, KEY_INPUT_PERIOD, KEY_INPUT_SLASH,
      KEY_INPUT_BACKSLASH, KEY_INPUT_BACKSPACE, KEY_INPUT_TAB, KEY_INPUT_DELETE, KEY_INPUT_INSERT,
      KEY_INPUT_HOME, KEY_INPUT_END, KEY_INPUT_PAGEUP, KEY_INPUT_PAGEDOWN, KEY_INPUT_CAPSLOCK,
      KEY_INPUT_SCROLLLOCK, KEY_INPUT_PAUSE, KEY_INPUT_LSHIFT, KEY_INPUT_RSHIFT, KEY_INPUT_LCTRL,
      KEY_INPUT_RCTRL, KEY_INPUT_LALT, KEY_INPUT_RALT, KEY_INPUT_NUMPAD0, KEY_INPUT_NUMPAD1,
      KEY_INPUT_NUMPAD2, KEY_INPUT_NUMPAD3, KEY_INPUT_NUMPAD4, KEY_INPUT_NUMPAD5, KEY_INPUT_NUMPAD6,
      KEY_INPUT_NUMPAD7, KEY_INPUT_NUMPAD8, KEY_INPUT_NUMPAD9, KEY_INPUT_NUMPADSTAR, KEY_INPUT_NUMPADPLUS,
      KEY_INPUT_NUMPADMINUS, KEY_INPUT_NUMPADDOT, KEY_INPUT_NUMPADSLASH, KEY_INPUT_F1, KEY_INPUT_F2,
      KEY_INPUT_F3, KEY_INPUT_F4, KEY_INPUT_F5, KEY_INPUT_F6, KEY_INPUT_F7, KEY_INPUT_F8, KEY_INPUT_F9,
      KEY_INPUT_F10, KEY_INPUT_F11, KEY_INPUT_F12,
  };
  const std::set<int> names(std::begin(named), std::end(named));
  // The set drops duplicates, so a size smaller than the array means two names share a value.
  EXPECT_EQ(names.size(), std::size(named)) << "two names share a code";
  std::set<int> mapped;
  for (const VirtualKeyEntry* e = VirtualKeyTable; e->virtualKey != 0xFFFF; ++e) mapped.insert(e->dik);
  EXPECT_EQ(names, mapped);
}

// ---- mouse -------------------------------------------------------------------

TEST_F(HeadlessInput, ScriptedPointerButtonsWheelAndClicks) {
  Start("2 mouse move 100 50\n"
        "3 mouse down left\n3 mouse up left\n"    // a click shorter than a frame
        "4 mouse move 600 400\n4 mouse down right\n"
        "5 mouse wheel 2\n5 mouse hwheel -1\n5 mouse wheel -3\n"
        "6 mouse up right\n6 mouse down middle\n");
  struct Row {
    int frame, x, y, buttons;
  };
  // Frame 3 reports no buttons because the left button went down and up within that frame. Frame 6
  // shows only middle, because right was released in the same frame.
  const Row rows[] = {{2, 100, 50, 0},
                      {3, 100, 50, 0},
                      {4, 600, 400, MOUSE_INPUT_RIGHT},
                      {5, 600, 400, MOUSE_INPUT_RIGHT},
                      {6, 600, 400, MOUSE_INPUT_MIDDLE}};
  Frames(2);
  // Filled with 9 first, so the check shows that TakeMouseWheel writes zeros when nothing has
  // turned.
  int vertical = 9, horizontal = 9;
  EXPECT_EQ(TakeMouseWheel(&vertical, &horizontal), 0);
  EXPECT_EQ(vertical, 0);
  EXPECT_EQ(horizontal, 0);
  for (const Row& r : rows) {
    PumpMessages();
    int x = -9, y = -9;
    EXPECT_EQ(GetMousePosition(&x, &y), 0);
    EXPECT_EQ(x, r.x) << "frame " << r.frame;
    EXPECT_EQ(y, r.y) << "frame " << r.frame;
    EXPECT_EQ(GetMouseButtons(), r.buttons) << "frame " << r.frame;
    FlipScreen();
  }
  // The wheel turns add up until taken: vertical 2 + (-3) = -1, horizontal -1.
  EXPECT_EQ(TakeMouseWheel(&vertical, &horizontal), 0);
  EXPECT_EQ(vertical, -1);
  EXPECT_EQ(horizontal, -1);
  // Both outputs may be null.
  EXPECT_EQ(TakeMouseWheel(nullptr, nullptr), 0);
  // Oldest first, each taken once.
  const int expected[][3] = {{MOUSE_INPUT_LEFT, 100, 50}, {MOUSE_INPUT_RIGHT, 600, 400},
                             {MOUSE_INPUT_MIDDLE, 600, 400}};
  for (const auto& c : expected) {
    int button = 0, x = 0, y = 0;
    EXPECT_EQ(TakeMouseClick(&button, &x, &y), 1);
    EXPECT_EQ(button, c[0]);
    EXPECT_EQ(x, c[1]);
    EXPECT_EQ(y, c[2]);
  }
  // The log is empty after the three takes, and null outputs are accepted.
  EXPECT_EQ(TakeMouseClick(nullptr, nullptr, nullptr), 0);
}

TEST_F(HeadlessInput, ClickLogHoldsThirtyTwoUntilRead) {
  std::string script = "2 mouse move 7 9\n";
  // Forty clicks go in during frame 2. The log keeps 32 of them, all at 7, 9.
  for (int i = 0; i < 40; ++i) script += "2 mouse down left\n2 mouse up left\n";
  Start(script.c_str());
  Frames(3);
  // The 80 button events need more than one pump pass.
  Drain();
  int taken = 0, x = 0, y = 0;
  while (TakeMouseClick(nullptr, &x, &y) == 1) ++taken;
  EXPECT_EQ(taken, 32);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);
}

// Draw-surface pixels, whatever the client shows: 320 x 240 doubled, and a
// 640 x 480 screen on a client the window was stretched to.
TEST_F(HeadlessInput, PositionsAreInDrawSurfacePixels) {
  // Full screen shows a 320 x 240 screen on a 640 x 480 display.
  Start("2 mouse move 101 51\n2 mouse down left\n3 mouse move -3 479\n", 320, 240, 0);
  Frames(4);
  int sw = 0, sh = 0, cw = 0, ch = 0;
  GetScreenState(&sw, &sh, nullptr);
  GetMainClientSize(&cw, &ch);
  // The expected values below assume the client is exactly twice the screen size.
  ASSERT_EQ(sw * 2, cw);
  ASSERT_EQ(sh * 2, ch);
  int x = 0, y = 0, button = 0;
  EXPECT_EQ(GetMousePosition(&x, &y), 0);
  // The pointer moved to -3, 479 on the client, and halving floors the result: -3 / 2 gives -2,
  // not -1, and 479 / 2 gives 239.
  EXPECT_EQ(x, -2);   // left of the client stays left of the screen
  EXPECT_EQ(y, 239);
  EXPECT_EQ(TakeMouseClick(&button, &x, &y), 1);
  // The left down at 101, 51 on the client is logged at 50, 25.
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);
  // The second Start needs windowed mode and 32 bits again, so the engine is ended and both are
  // set before restarting.
  EndEngine();
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);

  Start("2 mouse move 300 150\n");
  Frames(3);
  // The client is stretched to 1280 x 960 with no new pointer event. The same client point, 300,
  // 150, now reads as 150, 75, scaled by 640 / 1280.
  PlatSetWindowPos(MainWindow.window, 0, 0, 0, 1280, 960, 0, 1);
  EXPECT_EQ(GetMousePosition(&x, &y), 0);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 75);
}

TEST_F(HeadlessInput, PointerShowsAndHides) {
  Start("");
  // A windowed start shows the pointer.
  EXPECT_EQ(MainWindow.cursorApplied, 1);   // windowed: shown
  EXPECT_EQ(SetMouseCursorVisible(0), 0);
  EXPECT_EQ(MainWindow.cursorApplied, 0);
  // The call adds one to the display count, and the next line takes it back, leaving the count
  // where SetMouseCursorVisible put it.
  EXPECT_LT(PlatShowCursor(1), 1);          // the display count went negative
  PlatShowCursor(0);
  EXPECT_EQ(SetMouseCursorVisible(1), 0);
  EXPECT_EQ(MainWindow.cursorApplied, 1);
  EndEngine();
  // After EndEngine both calls fail with -1. GetMousePosition still writes 0 to its outputs and
  // names itself in the failure text.
  EXPECT_EQ(SetMouseCursorVisible(1), -1);
  int x = 5, y = 5;
  EXPECT_EQ(GetMousePosition(&x, &y), -1);
  EXPECT_EQ(x, 0);
  EXPECT_NE(std::string(GetLastFailureText()).find("GetMousePosition"), std::string::npos);
}

TEST(HeadlessScriptMouse, BadMouseAndTextLinesAreSkipped) {
  // Rejected lines: wrong argument counts, non-numbers, a move beyond range, wheel 0 and 101,
  // unknown buttons and verbs, empty text, and a frame that is not a number. Each gives no event
  // and one error.
  const char* bad[] = {
      "1 mouse",           "1 mouse move 1",      "1 mouse move 1 2 3",   "1 mouse move x 2",
      "1 mouse move 40000 0", "1 mouse down",     "1 mouse down thumb",   "1 mouse wheel 0",
      "1 mouse wheel 101",  "1 mouse hwheel -x",  "1 mouse jump 1",       "1 text",
      "x text abc",         "1 mouse up left right",
  };
  for (const char* line : bad) {
    HeadlessEvent* events = nullptr;
    int count = -1, errors = 0;
    HeadlessParseScript(line, &events, &count, &errors);
    EXPECT_EQ(count, 0) << line;
    EXPECT_EQ(errors, 1) << line;
  }
  HeadlessEvent* events = nullptr;
  int count = 0, errors = 0;
  // @20 gives a time in ms instead of a frame. Text keeps its inner space but loses trailing
  // spaces, and a wheel turn of -100 is accepted.
  HeadlessParseScript("@20 mouse move -5 7\n3 text a b  \n4 mouse wheel -100\n", &events, &count, &errors);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(events[0].kind, HEV_MOUSE_MOVE);
  EXPECT_EQ(events[0].ms, 20);
  EXPECT_EQ(events[0].x, -5);
  EXPECT_EQ(events[0].y, 7);
  EXPECT_EQ(events[1].kind, HEV_TEXT);
  EXPECT_EQ(events[1].name, "a b");
  EXPECT_EQ(events[2].kind, HEV_WHEEL);
  EXPECT_EQ(events[2].x, -100);
}

// ---- typed text --------------------------------------------------------------

TEST_F(HeadlessInput, TypedTextInEitherEncoding) {
  // é has no code page 932 form; 日 has; the emoji is beyond both.
  Start("2 text aé日\xF0\x9F\x98\x80\n4 text zz\n");
  Frames(3);
  Drain();
  // Filled with "xxxx", so a call that wrote nothing would show.
  char c[5] = "xxxx";
  // Peek leaves the character queued: the second peek sees the same "a".
  EXPECT_EQ(PeekTypedChar(c), 1);
  EXPECT_STREQ(c, "a");
  EXPECT_EQ(PeekTypedChar(c), 1);
  // In code page 932, é and the emoji have no form and each becomes "?".
  EXPECT_EQ(TakeAll(), "a?" + PlatUtf8ToCp932("日") + "?");
  // An empty queue returns 0 and writes an empty string.
  EXPECT_EQ(TakeTypedChar(c), 0);
  EXPECT_STREQ(c, "");

  // The encoding is switched and the engine restarted, so the same text arrives as whole UTF-8
  // characters.
  SetCharEncoding(CHAR_ENCODING_UTF8);
  HeadlessLoadScript("2 text aé日\xF0\x9F\x98\x80\n");
  EndEngine();
  Start("2 text aé日\xF0\x9F\x98\x80\n");
  Frames(3);
  Drain();
  std::vector<std::string> chars;
  while (TakeTypedChar(c)) chars.push_back(c);
  EXPECT_EQ(chars, (std::vector<std::string>{"a", "é", "日", "\xF0\x9F\x98\x80"}));
  // A null buffer is refused with -1 by both calls.
  EXPECT_EQ(PeekTypedChar(nullptr), -1);
  EXPECT_EQ(TakeTypedChar(nullptr), -1);
}

TEST_F(HeadlessInput, Utf8CharactersComeOutWholeOrNotAtAll) {
  Start("");
  SetCharEncoding(CHAR_ENCODING_UTF8);
  // Empties the queue, so the pushes below start from nothing.
  ClearTypedChars();
  char c[5];
  struct Step {
    const char* push;
    int expectBytes;
    const char* expect;
  };
  // A character whose trail bytes are still on their way waits; bytes that
  // cannot start or continue one come out alone.
  const Step steps[] = {
      {"\xE6", 0, ""},   {"\x97", 0, ""},        {"\xA5", 3, "日"},
      {"\xE6" "a", 1, "\xE6"}, {"", 1, "a"},     {"\x97", 1, "\x97"},
      {"\xF0\x9F\x98", 0, ""}, {"\x80", 4, "\xF0\x9F\x98\x80"}, {"\x1D", 1, "\x1D"},
  };
  for (const Step& s : steps) {
    for (const char* p = s.push; *p; ++p) PushCharCode(static_cast<uint8_t>(*p));
    EXPECT_EQ(TakeTypedChar(c), s.expectBytes) << "after pushing " << s.push;
    EXPECT_STREQ(c, s.expect);
  }
  PushCharCode('q');
  // Clearing returns 0 and drops the pending 'q'.
  EXPECT_EQ(ClearTypedChars(), 0);
  EXPECT_EQ(TakeTypedChar(c), 0);
}

// Sets a composition and a candidate list through the IME window messages, then reads both back in
// each encoding.
TEST_F(HeadlessInput, CompositionAndCandidatesReadInTheApiEncoding) {
  Start("");
  PlatWindow w = MainWindow.window;
  PlatImeSetComposition("かんじ", 2);
  ImeWindowProc(reinterpret_cast<void*>(w), QV_WM_IME_STARTCOMPOSITION, 0, 0);
  ImeWindowProc(reinterpret_cast<void*>(w), QV_WM_IME_COMPOSITION, 0,
                QV_GCS_COMPSTR | QV_GCS_CURSORPOS);
  const char* words[] = {"漢字", "感じ", "幹事"};
  PlatImeSetCandidates(words, 3, 1);
  ImeWindowProc(reinterpret_cast<void*>(w), QV_WM_IME_NOTIFY, QV_IMN_OPENCANDIDATE, 0);

  for (int encoding : {CHAR_ENCODING_CP932, CHAR_ENCODING_UTF8}) {
    SetCharEncoding(encoding);
    // Converts an expected UTF-8 string into the encoding being tested.
    auto api = [&](const char* utf8) { return encoding == CHAR_ENCODING_UTF8 ? std::string(utf8) : PlatUtf8ToCp932(utf8); };
    char buf[64];
    int cursor = -1;
    EXPECT_EQ(GetImeComposition(buf, sizeof buf, &cursor), int(api("かんじ").size()));
    EXPECT_EQ(buf, api("かんじ"));
    EXPECT_EQ(cursor, 2);
    EXPECT_EQ(GetImeComposition(nullptr, 0, nullptr), int(api("かんじ").size()));
    // A short buffer gets whole characters only.
    EXPECT_EQ(GetImeComposition(buf, 5, nullptr), int(api("かんじ").size()));
    EXPECT_EQ(buf, api(encoding == CHAR_ENCODING_UTF8 ? "か" : "かん"));
    int selected = -2;
    EXPECT_EQ(GetImeCandidateCount(&selected), 3);
    EXPECT_EQ(selected, 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(GetImeCandidate(i, buf, sizeof buf), int(api(words[i]).size()));
      EXPECT_EQ(buf, api(words[i]));
    }
    // With three candidates, -1 and 3 are out of range.
    for (int i : {-1, 3}) EXPECT_EQ(GetImeCandidate(i, buf, sizeof buf), -1);
  }
  SetCharEncoding(CHAR_ENCODING_CP932);

  // A list whose string offset points past its end is refused, not read.
  uint8_t* block = static_cast<uint8_t*>(ImeState.candidateList);
  const uint32_t outside = uint32_t(ImeState.candidateSize) + 10;
  std::memcpy(block + 24, &outside, 4);
  char buf[16];
  EXPECT_EQ(GetImeCandidate(0, buf, sizeof buf), -1);
  // A huge value written at byte 8 makes GetImeCandidateCount report 0 rather than use it.
  uint32_t huge = 0x7FFFFFFF;
  std::memcpy(block + 8, &huge, 4);
  EXPECT_EQ(GetImeCandidateCount(nullptr), 0);

  ImeWindowProc(reinterpret_cast<void*>(w), QV_WM_IME_NOTIFY, QV_IMN_CLOSECANDIDATE, 0);
  ImeWindowProc(reinterpret_cast<void*>(w), QV_WM_IME_ENDCOMPOSITION, 0, 0);
  // Filled with 5, so the checks show that both are written: selected -1 and cursor 0.
  int selected = 5, cursor = 5;
  EXPECT_EQ(GetImeCandidateCount(&selected), 0);
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(GetImeComposition(buf, sizeof buf, &cursor), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(cursor, 0);
  PlatImeReset();
}

// ---- microsecond clock ---------------------------------------------------------

TEST_F(HeadlessInput, MicrosecondClockForDeltaTime) {
  // Before Start the clock returns -1.
  EXPECT_EQ(GetNowMicroCount(), -1);
  Start("");
  const long long a = GetNowMicroCount();
  Frame();   // one blank: 1/60 s of virtual time
  const long long b = GetNowMicroCount();
  EXPECT_GE(a, 0);
  // One blank is 1/60 s, about 16667 µs. The bounds allow for up to about two blanks.
  EXPECT_GE(b - a, 16000);
  EXPECT_LT(b - a, 34000);
  // The microsecond clock agrees with the millisecond one within 2 ms.
  EXPECT_NEAR(double(GetNowMicroCount()) / 1000.0, double(GetNowCount()), 2.0);
}

}  // namespace
