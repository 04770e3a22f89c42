// Start, end and per-frame message processing.
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int EngineStarted = 0;
int EngineStarting = 0;

int IsQuitRequested() { return 0; }
int WaitWhileInactive() { return 0; }

void AbortEngine(const char* text) {
  LogWrite(text ? text : "");
  LogWrite("\n");
  std::_Exit(255);
}

void AbortEngineFormat(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof(buf), format ? format : "", args);
  va_end(args);
  AbortEngine(buf);
}
