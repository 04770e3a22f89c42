// Temporary stand-ins for calls of other parts that have not landed yet;
// the real definitions replace them at link time.
#include "platform/headless/headless.h"
#include "platform/window.h"

__attribute__((weak)) void HeadlessOnPresent(HeadlessPresentInfo* info) {
  info->frame = 0;
  info->dump = 0;
  info->dumpName[0] = 0;
  info->frameDir[0] = 0;
}
__attribute__((weak)) void* PlatGetSdlWindow(PlatWindow) { return nullptr; }
