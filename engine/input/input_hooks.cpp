/*
 * Gives the input code its own names for four core services (main-thread check, close request, the
 * message-processing body and the default window procedure); each wrapper passes its arguments on
 * and returns the core result unchanged.
 */
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/input/platform_hooks.h"

// Core services the input code relies on (defined by the core).
int RunMessageProcessingBody();
int IsMainThreadCaller();
int IsCloseRequested();
intptr_t CoreDefWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

int InputIsMainThread() { return IsMainThreadCaller(); }
int InputIsCloseRequested() { return IsCloseRequested(); }
int InputRunMessageBody() { return RunMessageProcessingBody(); }
intptr_t InputDefWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  return CoreDefWindowProc(window, message, wParam, lParam);
}
