// Temporary weak stand-ins for engine calls that have not landed yet; the
// engine's strong definitions replace them at link time.
#include "game.h"

extern "C" {
__attribute__((weak)) int PrintText(int, int, const char*, unsigned int, unsigned int) { return 0; }
__attribute__((weak)) int SetDefaultFontType(int) { return 0; }
__attribute__((weak)) int SetDefaultFontSize(int) { return 0; }
}
