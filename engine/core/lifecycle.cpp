// The engine's outer shell: the API lock, the start and end sequences, and
// the per-frame message processing with its paused loop.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/asyncload.h"
#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/sysdll.h"
#include "engine/core/window.h"
#include "engine/file/stream.h"
#include "engine/graphics/drawstate.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/sound/decode/converter.h"
#include "engine/sound/sound.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "qvlib.h"

// EngineStarted is set only when a start sequence completes and cleared by the end steps.
// EngineStarting is 1 while a start sequence runs.
int EngineStarted = 0;
int EngineStarting = 0;


namespace {
constexpr const char* kEngineVersion = "3.09f";
// The most threads that can queue for the API lock. Further callers poll with 1 ms sleeps until a
// slot frees.
constexpr int kWaiterSlots = 4096;

// held/owner/depth make the lock recursive. slots is a queue, oldest first, of the threads
// waiting. Each slot owns one event for the whole life of the record. cs guards every field.
struct EngineApiLockRecord {
  int created;
  int held;
  int owner;
  int depth;
  int waiters;
  struct {
    int threadId;
    PlatEvent* event;
  } slots[kWaiterSlots];
  CriticalSection cs;
};
EngineApiLockRecord g_apiLock;

struct EngineRecord {
  int quit;                       // IsQuitRequested
  char startDir[1024];            // restored at the end
  int onScreenLogFont;            // -1: none
  int baseImageStarted;
};
EngineRecord g_engine = {0, "", -1, 0};

}  // namespace

// ---- EngineApiLock: recursive, first come first served -------------------
void AcquireApiLock() {
  EngineApiLockRecord& L = g_apiLock;
  if (!L.created) {
    L.created = 1;
    for (auto& s : L.slots) {
      s.threadId = 0;
      s.event = PlatEventCreate(1, 0);
    }
    InitCriticalSection(&L.cs);
  }
  int me = CurrentThreadId();
  for (;;) {
    EnterCriticalSection(&L.cs);
    bool take = false;
    // The lock is taken when it is free with nobody queued, or when the caller already owns it. A
    // free lock with waiters goes only to the thread in slot 0, so a newcomer queues even though
    // the lock is free.
    if (!L.held || L.owner == me) {
      if (L.held || L.waiters == 0) {
        take = true;
      } else if (L.slots[0].threadId == me) {
        // The freed lock goes to the oldest waiter; the queue moves up,
        // each waiter keeping its own event.
        PlatEvent* kept = L.slots[0].event;
        // Example: waiters A, B, C hold events e0, e1, e2. When A takes the lock, B moves to slot
        // 0 with e1 and C to slot 1 with e2. e0 goes to the freed slot 2 and waiters becomes 2.
        // Each thread keeps waiting on the event it already knows.
        for (int i = 1; i < L.waiters; i++) L.slots[i - 1] = L.slots[i];
        L.slots[L.waiters - 1].event = kept;
        L.slots[L.waiters - 1].threadId = 0;
        L.waiters--;
        take = true;
      }
    }
    if (take) {
      L.held = 1;
      L.owner = me;
      L.depth++;
      LeaveCriticalSection(&L.cs);
      return;
    }
    // Already queued? Then just wait on our own slot again.
    int slot = -1;
    // A thread woken while not at the front finds its own slot here and waits again instead of
    // queuing twice.
    for (int i = 0; i < L.waiters; i++)
      if (L.slots[i].threadId == me) slot = i;
    if (slot < 0) {
      if (L.waiters >= kWaiterSlots) {
        LeaveCriticalSection(&L.cs);
        PlatSleep(1);
        continue;
      }
      slot = L.waiters++;
      L.slots[slot].threadId = me;
    }
    PlatEvent* ev = L.slots[slot].event;
    LeaveCriticalSection(&L.cs);
    // The wait happens outside cs so the releasing thread can enter it. The event is reset before
    // the lock is retried.
    PlatEventWait(ev, -1);
    PlatEventReset(ev);
  }
}

void ReleaseApiLock() {
  EngineApiLockRecord& L = g_apiLock;
  if (!L.created) return;
  EnterCriticalSection(&L.cs);
  bool wake = false;
  // Only the outermost release frees the lock and wakes the oldest waiter. PlatSleep(0) gives that
  // thread a chance to run.
  if (L.depth == 1) {
    L.held = 0;
    L.owner = -1;
    wake = L.waiters > 0;
  }
  if (L.depth > 0) L.depth--;
  PlatEvent* ev = wake ? L.slots[0].event : nullptr;
  LeaveCriticalSection(&L.cs);
  if (ev) {
    PlatEventSet(ev);
    PlatSleep(0);
  }
}

namespace {
// Destroys every event and the guard. The next AcquireApiLock builds the lock again from scratch.
void DestroyApiLock() {
  EngineApiLockRecord& L = g_apiLock;
  if (!L.created) return;
  L.created = 0;
  for (auto& s : L.slots) {
    PlatEventDestroy(s.event);
    s.event = nullptr;
    s.threadId = 0;
  }
  DeleteCriticalSection(&L.cs);
  L.held = 0;
  L.owner = -1;
  L.depth = 0;
  L.waiters = 0;
}

// ---- system report ----------------------------------------------------------
void DetectCpu() {
  CpuFeaturesRecord& C = CpuFeatures;
  std::memset(&C, 0, sizeof(C));
  uint32_t r[4];
  bool cpuid = PlatCpuid(0, r) != 0;
  char vendor[13] = "";
  // The vendor string is taken in the EBX, EDX, ECX order of CPUID leaf 0. SSE is counted only
  // with MMX, and SSE2 only with SSE. The 48-byte brand string is read only when leaf 0x80000004
  // exists.
  if (cpuid) {
    std::memcpy(vendor, &r[1], 4);
    std::memcpy(vendor + 4, &r[3], 4);
    std::memcpy(vendor + 8, &r[2], 4);
    uint32_t f[4];
    PlatCpuid(1, f);
    C.tsc = (f[3] >> 4) & 1;
    C.mmx = (f[3] >> 23) & 1;
    C.sse = C.mmx && ((f[3] >> 25) & 1);
    C.sse2 = C.sse && ((f[3] >> 26) & 1);
    uint32_t e[4];
    PlatCpuid(0x80000000u, e);
    if (e[0] >= 0x80000004u) {
      for (uint32_t leaf = 0; leaf < 3; leaf++) {
        uint32_t b[4];
        PlatCpuid(0x80000002u + leaf, b);
        std::memcpy(C.name + leaf * 16, b, 16);
      }
      C.name[48] = 0;
    }
  }
  // Cycles are counted over a 100 ms busy wait. diff*10 gives cycles per second and diff/100000
  // gives MHz. Example: a diff of 300,000,000 gives 3000 MHz, logged as 3.00 GHz.
  if (C.tsc) {
    uint64_t t0 = PlatTimeStampCounter();
    int start = ReadMillisecondClock();
    while (ReadMillisecondClock() - start < 100) {
    }
    uint64_t diff = PlatTimeStampCounter() - t0;
    C.tscPerSecond = static_cast<int64_t>(diff * 10);
    C.mhz = static_cast<int>(diff * 0.00001);
    LogFormat("ＣＰＵ動作速度：大体%.2fGHz", C.mhz * 0.001);
  }
  if (!cpuid) {
    LogWrite("ＣＰＵＩＤ命令は使えません\n");
  } else if (!C.mmx) {
    LogWrite("ＭＭＸは使えません\n");
  } else {
    LogWrite("ＭＭＸ命令を使用します\n");
    if (C.sse) LogWrite("ＳＳＥ命令が使用可能です\n");
    if (C.sse2) LogWrite("ＳＳＥ２命令が使用可能です\n");
  }
  if (cpuid) {
    LogWrite("ＣＰＵベンダ：");
    // Only 4 bytes are ever copied in, so the fifth stays 0 and each piece is terminated.
    char piece[5] = "";
    for (int i = 0; i < 3; i++) {
      std::memcpy(piece, vendor + i * 4, 4);
      LogWrite(piece);
    }
    LogWrite("\n");
    if (C.name[0]) {
      // Brand strings are padded with leading spaces on some processors.
      const char* name = C.name;
      while (*name == ' ') name++;
      // memmove, because the trimmed name overlaps its own buffer.
      std::memmove(C.name, name, std::strlen(name) + 1);
      LogFormat("ＣＰＵ名：%s", C.name);
    }
  }
}

void ReportSystemInformation() {
  LogWrite("システムの情報を出力します\n");
  LogIndentIn();
  LogFormat("ＱＶライブラリ Ver%s", kEngineVersion);
  // Message processing reads ProcessorCount to decide whether to service sound itself, which it
  // does when there is at most one processor.
  ProcessorCount = PlatProcessorCount();
  LogFormat("論理プロセッサの数 : %d", ProcessorCount);
  char name[128], extra[128];
  int build = 0;
  PlatOsDescription(name, sizeof(name), &build, extra, sizeof(extra));
  // The Windows 7 paths (desktop composition and later) are the ones that
  // fit this platform; the line names the real system.
  OsVersionCode = 265;
  LogWrite("ＯＳ  ");
  LogFormat("%s ( Build %d %s )", name, build, extra);
  DetectCpu();
  LogIndentOut();
}

void EndSequenceSteps();

// Start step 4: a full-screen start without a matching mode runs windowed.
void CheckFullScreenMode() {
  if (MainWindow.windowed) return;
  // The size falls back from the window size to the screen size, then to 640x480. 320x240 needs no
  // display mode of its own: it is emulated on a 640x480 screen. A forced software renderer always
  // runs windowed.
  int w = ScreenSettings.WindowWidth ? ScreenSettings.WindowWidth : (ScreenSettings.Width ? ScreenSettings.Width : 640);
  int h = ScreenSettings.WindowHeight ? ScreenSettings.WindowHeight : (ScreenSettings.Height ? ScreenSettings.Height : 480);
  bool small = w == 320 && h == 240;
  if ((!IsDisplayModeAvailable(w, h, 0) && !small) || RendererState.ForceSoftware) ChangeWindowMode(1);
  if (small) {
    DrawState.Emulate320x240 = 1;
    ScreenSettings.Width = 640;
    ScreenSettings.Height = 480;
  }
}

int StartSequence() {
  if (EngineStarted) return 0;
  EngineStarting = 1;
  g_engine.quit = 0;
  // DLLs load first because LogWrite writes nothing until the WINMM DLL is loaded. The log folder
  // defaults to the start directory before StartLog recreates the file.
  LoadSystemDlls();
  CheckFullScreenMode();
  StartArchiveModule();
  SetFileAccessTable(nullptr);
  g_engine.startDir[0] = 0;
  FileGetDir(g_engine.startDir);
  if (!GetLogFolder()[0]) SetLogFolder(g_engine.startDir);
  StartLog();
  int bits = 0;
  GetDesktopMode(nullptr, nullptr, &bits);
  int requested = ScreenSettings.ColorBits ? ScreenSettings.ColorBits : 16;
  // The default depth is 16. A 24-bit request, or a windowed start on a 24-bit desktop, is
  // refused.
  if ((bits == 24 && MainWindow.windowed) || requested == 24) {
    LogWrite("ＱＶライブラリは２４ビットカラーモードに対応していません\n");
    return -1;
  }
  // The high-resolution counter is used only when it reports a non-zero frequency.
  SetHighResolutionCounter(PlatCounterFrequency() != 0, PlatCounterFrequency());
  ReportSystemInformation();
  SetRestoreGraphCallback(nullptr);
  StartCom();
  // From window creation on, any failure goes through the end steps. Those steps also run for the
  // parts that never started.
  if (CreateMainWindow() != 0) goto failure;
  if (StartInput() != 0) goto failure;
  StartAcm();
  StartSound();
  g_engine.baseImageStarted = 1;
  // Both types store only the bare header, with room for 8192 soft images and 100 movies.
  RegisterHandleType(HTYPE_SOFT_IMAGE, sizeof(HandleHeader), 8192, nullptr, nullptr, "ソフトイメージ");
  RegisterHandleType(HTYPE_MOVIE, sizeof(HandleHeader), 100, nullptr, nullptr, "ムービー");
  if (InitGraphics() < 0) goto failure;
  StartCharInput();
  EngineStarted = 1;
  if (!MainWindow.windowed) BringWindowToForeground(MainWindow.window, 1);
  g_engine.onScreenLogFont = -1;
  // The on-screen log font is created only when a main window exists, otherwise it stays -1.
  if (GetMainWindowHandle()) g_engine.onScreenLogFont = CreateFontToHandle(nullptr, 16, 4, 1, -1, -1, 0, -1);
  SelectDrawScreen(TARGET_BACK);
  SelectDrawScreen(TARGET_FRONT);
  EngineStarting = 0;
  return 0;

failure:
  EndSequenceSteps();
  EngineStarting = 0;
  return -1;
}

// The end steps, also run by a failing start for what had started.
void EndSequenceSteps() {
  // The ending flag is set first. It makes message processing stop after 10 passes while the
  // window is torn down.
  MainWindow.ending = 1;
  DeleteAllHandles(HTYPE_SOFT_IMAGE, nullptr);
  if (g_engine.onScreenLogFont != -1) {
    DeleteFontHandle(g_engine.onScreenLogFont);
    g_engine.onScreenLogFont = -1;
  }
  TermGraphics();
  g_engine.baseImageStarted = 0;
  UnregisterHandleType(HTYPE_SOFT_IMAGE);
  UnregisterHandleType(HTYPE_MOVIE);
  EndInput();
  EndCharInput();
  EndSound();
  EndAcm();
  DestroyMainWindow();
  EndCom();
  EngineStarted = 0;
  // Messages are pumped until quit or destruction, then the class is unregistered. The window is
  // destroyed again every 100 ms for as long as the class lookup still finds it.
  if (MainWindow.window) {
    for (;;) {
      if (RunMessageProcessingBody() == -1 || MainWindow.quitReceived || MainWindow.destroyed) break;
    }
    PlatUnregisterClass(MainWindow.className);
    while (MainWindow.window && PlatFindWindow(MainWindow.className) == MainWindow.window) {
      PlatDestroyWindow(MainWindow.window);
      SleepMs(100);
    }
  }
  // The working directory is restored before the archive module and the DLLs are released. The
  // DLLs go last.
  if (g_engine.startDir[0]) FileChDir(g_engine.startDir);
  EndArchiveModule();
  DumpLiveBlocks();
  FreeSystemDlls();
}

int EndSequence() {
  if (!EngineStarted) return 0;
  EndSequenceSteps();
  return 0;
}

// A 512-entry ring: the head advances modulo 512 and the count shrinks once per activation
// handled.
void DrainDeferred() {
  MainWindowRecord& W = MainWindow;
  while (W.deferredCount > 0) {
    DeferredActivation a = W.deferred[W.deferredHead];
    W.deferredHead = (W.deferredHead + 1) % 512;
    W.deferredCount--;
    HandleActivation(a.wParam, a.isActivateApp);
  }
}

// Takes one message off the thread's queue: any message first, then a
// thread message or one of the main window.
int TakeMessage(PlatMsg* m) {
  if (PlatPeekMessage(m, 0, 0)) return PlatPeekMessage(m, 0, 1);
  if (PlatPeekMessage(m, -1, 1)) return 1;
  return PlatPeekMessage(m, MainWindow.window, 1);
}
}  // namespace

void SetQuitFlag() { g_engine.quit = 1; }
int IsQuitRequested() { return g_engine.quit; }

void DrainDeferredActivations() { DrainDeferred(); }

// Returns 0 at once while character input is being processed, so no call made from there re-enters
// this body. messageProcessingRunning is saved and restored so that nested calls leave the outer
// value intact.
int RunMessageProcessingBody() {
  MainWindowRecord& W = MainWindow;
  if (W.charInputRunning) return 0;
  int wasRunning = W.messageProcessingRunning;
  W.messageProcessingRunning = 1;
  if (!W.window || W.destroyed) {
    W.messageProcessingRunning = wasRunning;
    return W.quitReceived ? -1 : 0;
  }
  int dispatched = 0, passes = 0;
  for (;;) {
    bool paused = IsApplicationPaused();
    if (paused) {
      SleepMs(1);
      int now = ReadMillisecondClock();
      // While paused, the screen is redrawn at most once every 64 ms, and only when a repaint is
      // pending.
      if (W.repaintPending && now - W.repaintTime > 64) {
        FlipScreenKeepBack();
        W.repaintTime = now;
        W.repaintPending = 0;
      }
    }
    bool any = false, busy = false, stop = false;
    PlatMsg m;
    while (TakeMessage(&m)) {
      // Windowed mode takes its active state from the low word of wParam before the message is
      // dispatched.
      if (m.message == WM_ACTIVATEAPP && W.windowed) W.active = (m.wParam & 0xFFFF) != 0;
      // Once quit has been received, the message just taken is dropped and the loop ends.
      if (W.quitReceived) {
        stop = true;
        break;
      }
      if (m.message == WM_QUIT) {
        W.quitReceived = 1;
        SetQuitFlag();
      }
      PlatTranslateMessage(&m);
      PlatDispatchMessage(&m);
      any = true;
      // The count carries across passes and resets only at 5. Example: 3 messages in one pass plus
      // 2 in the next marks the pass busy and ends processing.
      if (++dispatched >= 5) {
        dispatched = 0;
        busy = true;
        break;
      }
    }
    if (stop) break;
    if (paused) {
      if (ProcessorCount <= 1) ServiceSound();
      RunMainThreadLoadWork();
      SleepMs(24);
    }
    passes++;
    // The loop ends on quit, off the main thread, or after 10 passes while ending. While paused it
    // keeps going unless a close is requested or activations are waiting. Otherwise it repeats
    // only after a pass that handled some messages without hitting the limit of 5.
    if (W.quitReceived || !IsMainThreadCaller() || (W.ending && passes >= 10)) break;
    if (IsApplicationPaused() && !W.closeRequested && W.deferredCount == 0) continue;
    if (any && !busy) continue;
    break;
  }
  if (IsMainThreadCaller() && !W.windowed) ApplyCursorVisibility();
  if (!W.closeRequested) DrainDeferred();
  if (ProcessorCount <= 1) ServiceSound();
  // Main-thread load work is skipped once quit has been received.
  if (!W.quitReceived) RunMainThreadLoadWork();
  UpdateMusic();
  RefreshKeyboardState(0);
  W.charInputRunning = 1;
  ProcessCharInput();
  W.charInputRunning = 0;
  W.messageProcessingRunning = wasRunning;
  return W.quitReceived ? -1 : 0;
}

int WaitWhileInactive() {
  MainWindowRecord& W = MainWindow;
  // Returns 0 at once during a flip or paint, after quit, or without a window. Otherwise it pumps
  // until the application is no longer paused, the window is destroyed, or processing returns -1.
  if (DrawState.FlipInProgress || W.insidePaint || W.quitReceived || !W.window || W.destroyed) return 0;
  if (!IsApplicationPaused()) return 0;
  int r;
  do {
    r = RunMessageProcessingBody();
  } while (r != -1 && IsApplicationPaused() && !W.destroyed);
  return r;
}

extern "C" int StartEngine(void) {
  if (EngineStarted) return 0;
  AcquireApiLock();
  int r = StartSequence();
  ReleaseApiLock();
  return r;
}

// The lock is destroyed after its release, so a later start builds a new one.
extern "C" int EndEngine(void) {
  if (!EngineStarted) return 0;
  AcquireApiLock();
  int r = EndSequence();
  ReleaseApiLock();
  DestroyApiLock();
  return r;
}

extern "C" int PumpMessages(void) {
  AcquireApiLock();
  int r = RunMessageProcessingBody();
  ReleaseApiLock();
  return r;
}

extern "C" int GetNowCount(void) { return ReadMillisecondClock(); }

void AbortEngine(const char* text) {
  LogWrite(text ? text : "");
  LogWrite("\n");
  if (EngineStarted) EndSequence();
  DestroyApiLock();
  // _Exit ends the process without running atexit handlers or static destructors.
  std::_Exit(-1);
}

void AbortEngineFormat(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  // The formatted text is cut to fit the 1024-byte buffer, and a null format prints nothing.
  std::vsnprintf(buf, sizeof(buf), format ? format : "", args);
  va_end(args);
  AbortEngine(buf);
}

// Tests: how many threads wait for the API lock right now.
int ApiLockWaiterCount() { return g_apiLock.created ? g_apiLock.waiters : 0; }
