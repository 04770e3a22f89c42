// What the input code needs from the runtime core and the platform.
#pragma once
#include <cstdint>

#include "platform/joystick.h"
#include "platform/window.h"

int InputIsMainThread();
int InputIsCloseRequested();
// One run of the core's message processing body; non-zero when a quit came.
int InputRunMessageBody();
// DefWindowProc for the messages the IME code passes on.
intptr_t InputDefWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
