// The headless backend as tests and its own files see it (nothing else
// includes this): a fixed virtual machine that runs in virtual time
// and takes its input from a script, so two runs with the same inputs give
// the same frames, sound and log.
//
// Virtual clock: advances only when the main thread waits (PlatSleep, the
// vertical-blank wait: blanks fall on multiples of 1/60 s) plus 1 us per
// clock read on the main thread. Other threads read it without moving it.
//
// Input script (QV_INPUT_SCRIPT=file), one event per line, '#' comments:
//   <frame> down|up <KEY>   <frame> close|deactivate|activate|minimize|restore
//   <frame> dump <name>     @<ms> <event>  (once the virtual clock reaches ms)
//   <frame> pad <n> connect [gamepad|joystick|bare|locked] | disconnect |
//           down <b> | up <b> | axis <X|Y|Z|RX|RY|RZ> <v> | pov <-1|0..35999>
//     (pad n 0..15, button b 0..31, axis value v -32768..32767; a bare
//     device has no axes and no buttons, a locked one cannot be opened)
//   <frame> mouse move <x> <y> | down <button> | up <button> |
//           wheel <n> | hwheel <n>
//     (x, y client pixels -32768..32767; button left, right or middle,
//     pressed where the pointer is; n notches -100..100, not 0, positive
//     away from the user / to the right)
//   <frame> text <text>     typed characters: the rest of the line, UTF-8
// The events of frame N take effect right after presentation N-1 (frame 0:
// when the window is created). KEY: Z X ESCAPE UP DOWN LEFT RIGHT RETURN
// SPACE A-Z 0-9 or 0xNN (a virtual-key code).
// QV_FRAME_DIR=dir, QV_FRAME_EVERY=n: which presentations are dumped (the
// presentation code writes <dir>/<name>.png). QV_MAX_FRAMES=n,
// QV_MAX_SECONDS=s: the window is closed after n presentations or s seconds
// of virtual time.
#pragma once
#include <cstdint>
#include <string>

// ---- virtual clock --------------------------------------------------------
int64_t HeadlessNowMicroseconds();        // no advance
int64_t HeadlessReadMicroseconds();       // advances 1 us when on the main thread
void HeadlessAdvanceMicroseconds(int64_t us);   // main thread only; others ignored
void HeadlessSleep(int ms);               // main thread: virtual; others: real
// Waits for the next vertical blank (the next multiple of 1/60 s).
void HeadlessWaitVBlank();
// Whether the virtual clock stands at a blank (for "in vblank" queries).
int HeadlessInVBlank();

// ---- presented picture ----------------------------------------------------
// The last presented picture as 8-bit RGB rows of the client size (null
// before the first presentation). Tests read it.
const uint8_t* HeadlessGetPresentedFrame(int* width, int* height);
// Tests: forget the kept picture.
void HeadlessForgetPresentedFrame();

// ---- joysticks --------------------------------------------------------------
// Pads 0..15 of the machine; none is connected until a script line (or a
// test) connects it. A new session (window creation) unplugs them all.
enum HeadlessPadOp { HPAD_CONNECT, HPAD_DISCONNECT, HPAD_DOWN, HPAD_UP, HPAD_AXIS, HPAD_POV };
// What a connect plugs in.
enum HeadlessPadKind { HPAD_JOYSTICK, HPAD_GAMEPAD, HPAD_BARE, HPAD_LOCKED };
struct HeadlessPadEvent {
  int pad;                 // 0..15
  HeadlessPadOp op;
  int index;               // down/up: button 0..31; axis: 0..5 (X Y Z RX RY RZ)
  int value;               // connect: a HeadlessPadKind; axis -32768..32767; pov -1 or 0..35999
};
void HeadlessApplyPadEvent(const HeadlessPadEvent& e);
void HeadlessResetPads();
// The pad's motors as the engine last set them; -1 when it is not connected.
int HeadlessPadRumble(int pad, int* low, int* high);

// ---- presentation hook ----------------------------------------------------
struct HeadlessPresentInfo {
  int frame;               // index of this presentation, from 0
  int dump;                // 1 when this presentation must be written
  char dumpName[128];      // file name without extension ("title" / "frame_000012")
  char frameDir[1024];     // QV_FRAME_DIR (empty: none)
};
// The presentation code calls this once per presentation (every flip,
// repaint and front-screen timer present) before writing the frame. It
// counts the presentation, answers whether and under what name to dump it,
// applies the next frame's script events and enforces QV_MAX_FRAMES /
// QV_MAX_SECONDS (by closing the window).
void HeadlessOnPresent(HeadlessPresentInfo* info);
int HeadlessPresentCount();               // presentations made so far

// ---- input script ---------------------------------------------------------
enum HeadlessEventKind {
  HEV_DOWN, HEV_UP, HEV_CLOSE, HEV_DEACTIVATE, HEV_ACTIVATE, HEV_MINIMIZE,
  HEV_RESTORE, HEV_DUMP, HEV_PAD, HEV_LOSE_DEVICE,
  HEV_MOUSE_MOVE, HEV_MOUSE_DOWN, HEV_MOUSE_UP, HEV_WHEEL, HEV_HWHEEL, HEV_TEXT,
};
struct HeadlessEvent {
  int frame;               // -1 for a timed event
  int64_t ms;              // for a timed event
  HeadlessEventKind kind;
  int vk;                  // down/up; mouse down/up: 1 left, 2 right, 4 middle
  std::string name;        // dump; text: the UTF-8 text
  HeadlessPadEvent pad;    // pad
  int x = 0, y = 0;        // mouse move: client position; wheel: notches in x
};
// Parses a whole script; bad lines are skipped (reported through *errors).
int HeadlessParseScript(const char* text, HeadlessEvent** events, int* count, int* errors);
int HeadlessKeyNameToVk(const char* name);   // -1 when unknown
// Replaces the script (tests); null text reads QV_INPUT_SCRIPT again.
void HeadlessLoadScript(const char* text);
// Applies every timed event whose time has come (the message pump calls it).
void HeadlessPollTimedEvents();
// Where the script last moved the pointer, in client coordinates.
void HeadlessPointer(int* x, int* y);

// Resets the presentation counter, reloads the script and the environment
// settings. The window creation calls it; tests may call it between runs.
void HeadlessResetSession();
// Tests only: put the virtual clock back to a value.
void HeadlessSetClockForTest(int64_t us);
// Tests only: window creation fails while refuse is 1 (a desktop out of
// window resources); the class registration before it still succeeds.
void HeadlessRefuseWindowsForTest(int refuse);

// ---- fixed virtual machine ------------------------------------------------
constexpr int HEADLESS_DESKTOP_WIDTH = 1024;
constexpr int HEADLESS_DESKTOP_HEIGHT = 768;
constexpr int HEADLESS_DESKTOP_BITS = 32;
constexpr int HEADLESS_PROCESSORS = 1;
constexpr uint64_t HEADLESS_TOTAL_MEMORY = 2048ull << 20;
constexpr uint64_t HEADLESS_FREE_MEMORY = 1024ull << 20;
constexpr uint64_t HEADLESS_TSC_PER_US = 3000;   // a 3 GHz processor
