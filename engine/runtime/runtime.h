// The runtime: the layer above every subsystem. It owns the start and end
// sequences, the API lock, the main window's procedure and message loop,
// activation, repaint and the mode changes that restart graphics and fonts.
// Subsystems never call up into it; they reach the pump through
// engine/core/pump.h, whose bodies the runtime installs.
#pragma once
#include <cstdint>

#include "platform/window.h"

// ---- API lock: recursive, waiting threads served in arrival order ----------
// StartEngine, EndEngine and PumpMessages hold it for their whole run.
void AcquireApiLock();
void ReleaseApiLock();
void DestroyApiLock();
int ApiLockWaiterCount();   // tests: threads waiting right now

// ---- start and end -----------------------------------------------------------
int StartSequence();
int EndSequence();

// ---- message processing --------------------------------------------------------
// A partial repaint of the window is made at most this often (ms).
constexpr int kRepaintDelayMs = 64;
// One run of the message processing body: 0, or -1 once a quit came.
int RunMessageProcessingBody();
// Presents the back screen again for a repaint, never waiting for the blank.
void RepaintFromBackScreen();
// Pumps while the application is inactive or minimised.
int WaitForActivation();
// Activation messages queued while the loop ran, handled oldest first.
void DrainDeferredActivations();

// ---- the window procedure --------------------------------------------------------
intptr_t MainWindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Pauses or resumes sound, graphics and input as the application loses or
// gains the focus.
int HandleActivation(uintptr_t wParam, int isActivateApp);
// Tests: a hook that sees every message the window procedure gets first;
// a non-zero return means "handled", with *result as the answer.
using WindowMessageHook = int (*)(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result);
void SetWindowMessageHook(WindowMessageHook hook);

// ---- graphics with its fonts ------------------------------------------------------
// Graphics starts before the fonts that draw into it and ends after them.
int StartGraphicsAndFonts();
void EndGraphicsAndFonts();
// Full screen at this size is impossible: no display mode matches and the
// size is not 320 x 240, or the renderer is forced to software.
bool FullScreenRefused(int width, int height);
// -1 in an argument keeps the current value.
int ChangeScreenMode(int width, int height, int colorBits, int force, int refreshRate);
