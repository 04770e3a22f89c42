// Allocator, handle and message-queue costs. The allocator is measured
// beside plain malloc/free in the same run, since that is its peer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/memory.h"
#include "platform/backend.h"
#include "platform/window.h"

namespace {
void BM_TaggedAllocFree(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = TaggedAlloc(n, __FILE__, __LINE__);
    benchmark::DoNotOptimize(p);
    TaggedFree(p);
  }
}
BENCHMARK(BM_TaggedAllocFree)->Arg(16)->Arg(4096)->Arg(1 << 20);

void BM_MallocFree(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(n);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(4096)->Arg(1 << 20);

// Many live blocks: free in the middle of the list stays constant time.
void BM_TaggedFreeAmongMany(benchmark::State& state) {
  // Ten thousand 32-byte blocks stay live while each iteration frees one and allocates its
  // replacement. The stride 7919 shares no factor with 10000, so the index visits every slot
  // before repeating: 0, 7919, 5838, 3757 and so on.
  std::vector<void*> live(10000);
  for (void*& p : live) p = TaggedAlloc(32, __FILE__, __LINE__);
  size_t i = 0;
  for (auto _ : state) {
    TaggedFree(live[i]);
    live[i] = TaggedAlloc(32, __FILE__, __LINE__);
    i = (i + 7919) % live.size();
  }
  // All blocks are released after the timed loop, so the cleanup is not counted in the timing.
  for (void* p : live) TaggedFree(p);
}
BENCHMARK(BM_TaggedFreeAmongMany);

// Rec puts a HandleHeader ahead of its payload, and its size is passed to RegisterHandleType.
struct Rec {
  HandleHeader h;
  int v;
};

void BM_HandleCreateDelete(benchmark::State& state) {
  // Each handle benchmark registers type 30 and unregisters it itself, so the two benchmarks never
  // hold it at the same time.
  RegisterHandleType(30, sizeof(Rec), 32768, nullptr, nullptr, "bench");
  for (auto _ : state) {
    int h = CreateHandle(30, -1);
    benchmark::DoNotOptimize(h);
    DeleteHandle(h);
  }
  UnregisterHandleType(30);
}
BENCHMARK(BM_HandleCreateDelete);

// Validation runs on every API call that takes a handle.
void BM_HandleValidate(benchmark::State& state) {
  RegisterHandleType(30, sizeof(Rec), 32768, nullptr, nullptr, "bench");
  std::vector<int> handles;
  // A thousand handles are created before timing starts, and CheckHandle then walks through them
  // in order, one per iteration.
  for (int i = 0; i < 1000; i++) handles.push_back(CreateHandle(30, -1));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CheckHandle(handles[i], 30));
    i = (i + 1) % handles.size();
  }
  UnregisterHandleType(30);
}
BENCHMARK(BM_HandleValidate);

// NullProc answers every message with 0, so the dispatch cost is the routing alone.
intptr_t NullProc(PlatWindow, uint32_t, uintptr_t, intptr_t) { return 0; }

void BM_PostPeekDispatch(benchmark::State& state) {
  // The headless backend needs no display for the window.
  PlatSetBackend(PLATFORM_HEADLESS);
  PlatRegisterClass("bench window", NullProc);
  PlatWindow w = PlatCreateWindow("bench window", "bench", PLAT_WS_CAPTION, 0, 0, 0, 64, 64);
  PlatMsg m;
  for (auto _ : state) {
    PlatPostMessage(w, PLAT_WM_USER, 1, 2);
    PlatPeekMessage(&m, 0, 1);
    PlatDispatchMessage(&m);
  }
  // The window is destroyed before its class is unregistered.
  PlatDestroyWindow(w);
  PlatUnregisterClass("bench window");
}
BENCHMARK(BM_PostPeekDispatch);
}  // namespace

BENCHMARK_MAIN();
