// The pump interface, the quit flag and the fatal stop.
#include "engine/core/pump.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/window.h"

int EngineStarted = 0;
int EngineStarting = 0;

namespace {
// Each hook stays null until InstallPumpHooks runs, and every wrapper tests for null first, so a
// pump call before then answers 0 and an abort only exits.
PumpHooks g_pump = {nullptr, nullptr, nullptr};
int g_quit = 0;   // IsQuitRequested
}  // namespace

void InstallPumpHooks(const PumpHooks& hooks) { g_pump = hooks; }

int ProcessMessages() { return g_pump.processMessages ? g_pump.processMessages() : 0; }
int WaitWhileInactive() { return g_pump.waitWhileInactive ? g_pump.waitWhileInactive() : 0; }

void SetQuitFlag() { g_quit = 1; }
void ClearQuitFlag() { g_quit = 0; }
int IsQuitRequested() { return g_quit; }

int IsCloseRequested() { return MainWindow.closeRequested; }
// Any one of the three ends the run: the flag set by SetQuitFlag, or the window record's
// quit-received or destroyed mark.
int IsShutdownRequested() { return g_quit || MainWindow.quitReceived || MainWindow.destroyed; }
int IsMainThreadCaller() {
  return MainWindow.mainThreadId == 0 || CurrentThreadId() == MainWindow.mainThreadId;
}

void AbortEngine(const char* text) {
  LogWrite(text ? text : "");
  LogWrite("\n");
  if (g_pump.endBeforeAbort) g_pump.endBeforeAbort();
  // _Exit runs no atexit handlers or static destructors, so endBeforeAbort is the only cleanup
  // before the process ends with -1.
  std::_Exit(-1);
}

void AbortEngineFormat(const char* format, ...) {
  if (!format) AbortEngine("");
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  AbortEngine(buf);
}
