// Temporary weak stand-ins for core services not landed yet; the core's
// strong definitions replace them at link time.
#include <cstdint>

#include "engine/core/engine.h"

__attribute__((weak)) int RunMessageProcessingBody() { return 0; }
__attribute__((weak)) int IsMainThreadCaller() { return 1; }
__attribute__((weak)) int IsCloseRequested() { return IsQuitRequested(); }
__attribute__((weak)) intptr_t CoreDefWindowProc(void*, unsigned, uintptr_t, intptr_t) { return 0; }
__attribute__((weak)) int PlatGetKeyboardState(uint8_t* state) {
  for (int i = 0; i < 256; ++i) state[i] = 0;
  return 0;
}
