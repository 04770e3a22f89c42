// The per-frame message processing: drains the window's queue in batches,
// stays in the loop while the application is paused, then runs the
// per-frame services of sound, music, loading and input.
#include "engine/core/asyncload.h"
#include "engine/core/engine.h"
#include "engine/core/window.h"
#include "engine/graphics/drawstate.h"
#include "engine/input/input.h"
#include "engine/runtime/runtime.h"
#include "engine/sound/sound.h"
#include "platform/clock.h"
#include "qvlib.h"

namespace {
// Takes one message off the thread's queue: any message first, then a
// thread message or one of the main window.
int TakeMessage(PlatMsg* m) {
  if (PlatPeekMessage(m, 0, 0)) return PlatPeekMessage(m, 0, 1);
  if (PlatPeekMessage(m, -1, 1)) return 1;
  return PlatPeekMessage(m, MainWindow.window, 1);
}
}  // namespace

// The ring has 512 slots, filled at deferredTail by QueueOrHandleActivation. The head wraps from
// 511 back to 0, and deferredCount rather than a head and tail comparison tells an empty ring from
// a full one.
void DrainDeferredActivations() {
  MainWindowRecord& W = MainWindow;
  while (W.deferredCount > 0) {
    DeferredActivation a = W.deferred[W.deferredHead];
    W.deferredHead = (W.deferredHead + 1) % 512;
    W.deferredCount--;
    HandleActivation(a.wParam, a.isActivateApp);
  }
}

int RunMessageProcessingBody() {
  MainWindowRecord& W = MainWindow;
  // The flag is saved and later restored, so a nested run inside ChangeScreenMode or
  // WaitForActivation leaves the outer state intact. While the flag is set,
  // QueueOrHandleActivation queues activations instead of handling them at once.
  int wasRunning = W.messageProcessingRunning;
  W.messageProcessingRunning = 1;
  // With no window, or a destroyed one, nothing is pumped, but the return value still reports a
  // quit.
  if (!W.window || W.destroyed) {
    W.messageProcessingRunning = wasRunning;
    return W.quitReceived ? -1 : 0;
  }
  int dispatched = 0, passes = 0;
  for (;;) {
    bool paused = IsApplicationPaused();
    if (paused) {
      // A pending partial repaint is shown only once more than kRepaintDelayMs has passed: with
      // repaintTime 1000 and now 1065, the back screen is shown again and the pending flag is
      // cleared.
      SleepMs(1);
      int now = ReadMillisecondClock();
      if (W.repaintPending && now - W.repaintTime > kRepaintDelayMs) {
        RepaintFromBackScreen();
        W.repaintTime = now;
        W.repaintPending = 0;
      }
    }
    bool any = false, busy = false, stop = false;
    PlatMsg m;
    while (TakeMessage(&m)) {
      if (m.message == PLAT_WM_ACTIVATEAPP && W.windowed) W.active = (m.wParam & 0xFFFF) != 0;
      // Once a quit has been seen, the message just taken is dropped undispatched and the pass
      // loop ends.
      if (W.quitReceived) {
        stop = true;
        break;
      }
      if (m.message == PLAT_WM_QUIT) {
        MarkQuitReceived();
      }
      PlatTranslateMessage(&m);
      PlatDispatchMessage(&m);
      any = true;
      // The counter survives across passes, so after every fifth dispatched message the batch ends
      // with busy set and the loop breaks so the frame services below can run.
      if (++dispatched >= 5) {
        dispatched = 0;
        busy = true;
        break;
      }
    }
    if (stop) break;
    // While paused, each pass also services sound on single-processor machines and the main-thread
    // load work, then sleeps 24 ms.
    if (paused) {
      if (ProcessorCount <= 1) ServiceSound();
      RunMainThreadLoadWork();
      SleepMs(24);
    }
    passes++;
    // The loop ends on a quit, when called off the main thread, or after 10 passes once the
    // application is ending.
    if (W.quitReceived || !IsMainThreadCaller() || (W.ending && passes >= 10)) break;
    // While paused the loop keeps pumping, unless a close was requested or queued activations wait
    // to be drained below.
    if (IsApplicationPaused() && !W.closeRequested && W.deferredCount == 0) continue;
    // A pass that took messages but stopped short of five has emptied the queue, so the queue is
    // checked again; a busy batch or an empty pass ends the loop.
    if (any && !busy) continue;
    break;
  }
  if (IsMainThreadCaller() && !W.windowed) ApplyCursorVisibility();
  // Once a close is requested, queued activations stay in the ring undrained.
  if (!W.closeRequested) DrainDeferredActivations();
  if (ProcessorCount <= 1) ServiceSound();
  if (!W.quitReceived) RunMainThreadLoadWork();
  UpdateMusic();
  RefreshKeyboardState(0);
  UpdateJoypadVibration();
  ProcessCharInput();
  W.messageProcessingRunning = wasRunning;
  return W.quitReceived ? -1 : 0;
}

int WaitForActivation() {
  MainWindowRecord& W = MainWindow;
  if (DrawState.FlipInProgress || W.insidePaint || W.quitReceived || !W.window || W.destroyed) return 0;
  if (!IsApplicationPaused()) return 0;
  int r;
  do {
    r = RunMessageProcessingBody();
  } while (r != -1 && IsApplicationPaused() && !W.destroyed);
  return r;
}

