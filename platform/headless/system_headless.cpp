// The headless machine's facts: fixed answers, so logs match anywhere. The
// screen never sleeps, so there is no screen saver to hold off.
#include <cstdio>
#include <cstring>

#include "platform/headless/headless.h"
#include "platform/headless/headless_backend.h"

namespace {
int ProcessorCount() { return HEADLESS_PROCESSORS; }

// Fixed constants, so every run reports the same memory; always returns 1.
int PhysicalMemory(uint64_t* total, uint64_t* available) {
  *total = HEADLESS_TOTAL_MEMORY;
  *available = HEADLESS_FREE_MEMORY;
  return 1;
}

// Output is cut to the given buffer sizes; the build number is always 0.
void OsDescription(char* name, int nameSize, int* build, char* extra, int extraSize) {
  std::snprintf(name, nameSize, "Linux (headless)");
  *build = 0;
  std::snprintf(extra, extraSize, "virtual machine");
}

int Cpuid(uint32_t leaf, uint32_t regs[4]) {
  static const char vendor[] = "QvVirtualCPU";
  static const char brand[49] = "QvLib Virtual Processor";
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 0) {
    regs[0] = 1;
    // The 12-character vendor goes into regs 1, 3 and 2 in that order, the register order x86
    // CPUID uses for it.
    std::memcpy(&regs[1], vendor, 4);
    std::memcpy(&regs[3], vendor + 4, 4);
    std::memcpy(&regs[2], vendor + 8, 4);
  } else if (leaf == 1) {
    // Leaf 1 sets four fixed feature bits in regs[3] and nothing else.
    regs[3] = (1u << 4) | (1u << 23) | (1u << 25) | (1u << 26);
  } else if (leaf == 0x80000000u) {
    // Reports 0x80000004 as the highest extended leaf, so callers go on to read the three brand
    // leaves.
    regs[0] = 0x80000004u;
  } else if (leaf >= 0x80000002u && leaf <= 0x80000004u) {
    // Each brand leaf copies 16 bytes: 0x80000003 takes bytes 16..31. The array is zero-padded to
    // 49, so the name ends in zeros.
    std::memcpy(regs, brand + (leaf - 0x80000002u) * 16, 16);
  }
  return 1;
}

void SetScreenSaverEnabled(int) {}
}  // namespace

const PlatSystemService kHeadlessSystemService = {ProcessorCount, PhysicalMemory, OsDescription, Cpuid,
                                                  SetScreenSaverEnabled};
