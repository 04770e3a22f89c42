// What the headless backend's files share, and the service tables the
// backend chooser (platform/backend.cpp) hands out.
#pragma once
#include "platform/services.h"

// The whole backend: every service table.
const PlatServices* HeadlessServices();

extern const PlatWindowService kHeadlessWindowService;     // window_headless.cpp
extern const PlatPresentService kHeadlessPresentService;   // present_headless.cpp
extern const PlatClockService kHeadlessClockService;       // headless_clock.cpp
extern const PlatJoystickService kHeadlessJoystickService; // joystick_headless.cpp
extern const PlatSystemService kHeadlessSystemService;     // system_headless.cpp
const AudioBackend* HeadlessAudioBackend();                // audio_headless.cpp

// The input script follows the newest window (headless_script.cpp).
void HeadlessWindowCreated(PlatWindow handle);
void HeadlessWindowDestroyed(PlatWindow handle);
// The window the script drives, 0 when none.
PlatWindow HeadlessScriptWindow();
