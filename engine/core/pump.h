// The message pump as every subsystem sees it. The runtime owns the main
// window's message processing and installs its bodies here, so a subsystem
// that must wait for the application (a draw while it is minimised) or let
// messages through (a key read) never names the layer above it. Until the
// runtime has installed them there is nothing to pump and each call answers 0.
#pragma once

struct PumpHooks {
  int (*processMessages)();     // one pass of message processing: 0, or -1 once a quit came
  int (*waitWhileInactive)();   // pumps until the application is active again
  void (*endBeforeAbort)();     // what AbortEngine runs before the process goes
};
void InstallPumpHooks(const PumpHooks& hooks);

int ProcessMessages();
int WaitWhileInactive();

// Shutdown requests, read from the main window record and the quit flag.
int IsCloseRequested();       // the window was asked to close
int IsShutdownRequested();    // a quit came or the window is gone
int IsMainThreadCaller();     // true before the main window names its thread
