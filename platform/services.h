// The services a platform backend provides, one table of functions each.
// A backend (platform/sdl/, platform/headless/) fills every table; the
// backend in use is chosen once, in platform/backend.cpp, and the Plat*
// functions of platform/*.h forward to its tables. Nothing outside platform/
// includes this header: the engine calls the Plat* functions.
// platform/README.md says what each entry must do.
#pragma once
#include <cstdint>

#include "platform/ime.h"
#include "platform/joystick.h"
#include "platform/present.h"
#include "platform/window.h"

struct PlatWindowObject;   // the shared window record (platform/window/window_internal.h)
struct AudioBackend;       // the mixer's output (platform/audio/mixer.h)
struct GpuDeviceService;   // a 3D device's table (platform/gpu.h)

// The window and the events that feed its message queue. The queue, the
// window records, timers and key states are shared code; these entries are
// what a backend adds to them. Every entry is called on the window's owner
// thread unless noted.
struct PlatWindowService {
  // 1: the window can be damaged (shown, exposed, invalidated) and then asks
  // for PLAT_WM_PAINT; 0: it never is, so every presentation is one the program made.
  int tracksDamage;
  int (*create)(PlatWindowObject* w);             // before PLAT_WM_CREATE; 0 refuses the window
  void (*created)(PlatWindowObject* w);           // after PLAT_WM_CREATE
  void (*destroy)(PlatWindowObject* w);           // after PLAT_WM_DESTROY; the record is freed next
  int (*foreignWindowExists)(const char* className);   // held by another process
  void (*show)(PlatWindowObject* w, int command); // SW_ command; the record is already updated
  void (*setTitle)(PlatWindowObject* w);          // record's CP932 title changed
  void (*applyGeometry)(PlatWindowObject* w, int topmost);   // style, position or size changed
  void (*raise)(PlatWindowObject* w);
  // Turns pending system events into messages; firstOwned is the calling
  // thread's first window (null when it has none).
  void (*pumpEvents)(PlatWindowObject* firstOwned);
  int (*getCursorPos)(int* x, int* y);            // screen coordinates; 1 / 0
  void (*showCursor)(int show);                   // the display count says show (1) or hide
  void (*enableTextInput)(int enable);
  int (*getDesktopMode)(int* width, int* height, int* bits);   // 1 / 0 (unknown)
  int (*enumDisplayModes)(int index, int* width, int* height, int* bits, int* refresh);   // 1 / 0
  // w: the process's first window (may be null). 0 / -1.
  int (*changeDisplayMode)(PlatWindowObject* w, int width, int height, int bits, int refresh);
  int (*restoreDisplayMode)(PlatWindowObject* w);
  int (*refreshRate)();                           // Hz
};

// Presentation of the back screen and the vertical blank (platform/present.h).
struct PlatPresentService {
  int (*setBits)(PlatWindow window, const PresentBitmap* bitmap, int destX, int destY,
                 int clientWidth, int clientHeight);
  int (*stretchBits)(PlatWindow window, const PresentBitmap* bitmap, const PresentRect* src,
                     const PresentRect* dst, int clientWidth, int clientHeight);
  int (*openVBlank)(PlatWindow window);
  void (*closeVBlank)();
  int (*waitVBlank)();
  int (*vblankRate)();
};

// Clocks and waits (platform/clock.h). The counter ticks at this rate.
constexpr int64_t PLAT_COUNTER_FREQUENCY = 10000000;   // 100 ns ticks
struct PlatClockService {
  int64_t (*microseconds)();        // monotonic, since process start
  int64_t (*counter)();             // PLAT_COUNTER_FREQUENCY ticks, since process start
  uint64_t (*timeStampCounter)();
  void (*sleep)(int ms);            // ms >= 0; 0 yields
  int realTimeEverywhere;           // 1: every thread's clock reads and waits take real time
};

struct PlatJoystickService {
  int (*getCaps)(int id, PlatJoystickCaps* caps);   // 0 <= id < PLAT_JOYSTICK_MAX
  int (*open)();
  void (*close)();
  int (*list)(PlatJoystickInfo* out, int max);      // out non-null, max >= 0
  int (*acquire)(int device);
  void (*unacquire)(int device);
  int (*read)(int device, PlatJoystickState* state);   // state non-null
  int (*rumble)(int device, int low, int high, unsigned ms);   // 0..65535 each
};

// Reading the input method's state (platform/ime.h).
struct PlatImeService {
  PlatImeContext (*getContext)(void* window);
  int (*releaseContext)(void* window, PlatImeContext context);
  long (*getCompositionString)(PlatImeContext context, unsigned index, void* buf, unsigned bytes);
  unsigned (*getCandidateList)(PlatImeContext context, unsigned index, void* buf, unsigned bytes);
  int (*getOpenStatus)(PlatImeContext context);
};

// Machine facts (platform/system.h).
struct PlatSystemService {
  int (*processorCount)();
  int (*physicalMemory)(uint64_t* total, uint64_t* available);   // 1 / 0
  void (*osDescription)(char* name, int nameSize, int* build, char* extra, int extraSize);
  int (*cpuid)(uint32_t leaf, uint32_t regs[4]);
  void (*setScreenSaverEnabled)(int enabled);
};

// One 3D device the backend can draw with (platform/gpu.h). A backend
// lists its devices in its order of preference; PlatGpuSelect starts the
// one the user names, else the first tried by default, else none (the
// software renderer). The GL device's entries are made in platform/gl/
// (gl_context.h) from the backend's OpenGL context; a Direct3D 9 or WebGL 2
// device is one more entry of its own.
struct PlatGpuDeviceEntry {
  const char* name;       // what QV_RENDERER names it by: "gl"
  const char* logName;    // how the start log names it: "OpenGL"
  // 1: the device is tried without the user asking for it (a real window
  // and a driver that draws on a GPU); 0 with *whyNot saying why not, in
  // the words the log prints after logName.
  int (*triedByDefault)(const char** whyNot);
  // The device's table, made ready to draw on this backend (the GL device
  // learns the backend's context). Called with no device open.
  const GpuDeviceService* (*device)();
};

struct PlatServices {
  const char* name;
  const PlatWindowService* window;
  const PlatPresentService* present;
  const PlatClockService* clock;
  const PlatJoystickService* joystick;
  const PlatImeService* ime;
  const PlatSystemService* system;
  const AudioBackend* audio;
  // The 3D devices, in order of preference, ending with a null entry (a
  // backend without one lists only the null).
  const PlatGpuDeviceEntry* const* gpuDevices;
};

// The tables of the backend in use (platform/backend.h chooses it).
const PlatServices& PlatGetServices();
