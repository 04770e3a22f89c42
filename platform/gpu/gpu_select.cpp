// The choice of device among the backend's entries, and the test hooks
// that reach every device the backend offers.
#include <cstdlib>
#include <cstring>

#include "platform/gpu.h"
#include "platform/services.h"

namespace {
// PlatGpuSelect sets the selected device and its entry together. While Current is null, PlatGpu
// answers with the null device.
const GpuDeviceService* Current = nullptr;
const PlatGpuDeviceEntry* CurrentEntry = nullptr;
// Read only by PlatGpuWanted, and only when the environment names no choice.
int ProgramWantsDevice = 1;   // SetUseHardwareRenderer's default

// The backend's null-terminated entry list. A backend without one is read as an empty list, so
// every loop below finds nothing.
const PlatGpuDeviceEntry* const* Entries() {
  static const PlatGpuDeviceEntry* const kNone[] = {nullptr};
  const PlatGpuDeviceEntry* const* list = PlatGetServices().gpuDevices;
  return list ? list : kNone;
}

const PlatGpuDeviceEntry* EntryNamed(const char* name) {
  for (const PlatGpuDeviceEntry* const* e = Entries(); *e; ++e)
    if (std::strcmp((*e)->name, name) == 0) return *e;
  return nullptr;
}

// The device the user names: QV_RENDERER=<name>, or QV_GL=1 for "gl".
// Null when the user names none of this backend's devices.
const PlatGpuDeviceEntry* UserEntry() {
  const char* renderer = std::getenv("QV_RENDERER");
  // QV_RENDERER=software gives null here just as no choice does. PlatGpuUserChoice tells the two
  // apart.
  if (renderer && std::strcmp(renderer, "software") == 0) return nullptr;
  // A name this backend lacks is not an error: it falls through to QV_GL, so QV_RENDERER=foo with
  // QV_GL=1 still picks "gl".
  if (renderer)
    if (const PlatGpuDeviceEntry* e = EntryNamed(renderer)) return e;
  const char* gl = std::getenv("QV_GL");
  return gl && std::strcmp(gl, "1") == 0 ? EntryNamed("gl") : nullptr;
}

// The first device the backend tries unasked; null with *whyNot from the
// first device when none is.
const PlatGpuDeviceEntry* DefaultEntry(const char** whyNot) {
  *whyNot = "no 3D device on this backend";
  const char* first = nullptr;
  for (const PlatGpuDeviceEntry* const* e = Entries(); *e; ++e) {
    const char* why = "";
    if ((*e)->triedByDefault(&why)) return *e;
    // Only the first refusing entry's reason is kept: if entries A and B both refuse, *whyNot is
    // A's.
    if (!first) first = why;
  }
  if (first) *whyNot = first;
  return nullptr;
}

// Reaches every entry's device, not just the selected one, so a test can arm a hook before any
// selection. A device with no test table or no such hook is skipped.
template <typename Hook, typename... Args>
void ForEachDeviceHook(Hook GpuTestHooks::*hook, Args... args) {
  for (const PlatGpuDeviceEntry* const* e = Entries(); *e; ++e) {
    const GpuDeviceService* device = (*e)->device();
    if (device->test && device->test->*hook) (device->test->*hook)(args...);
  }
}
}  // namespace

// Never null: before a selection, or after a failed one, it is the null device.
const GpuDeviceService& PlatGpu() { return Current ? *Current : *GpuNullDevice(); }

// 0 for software, 1 when the environment names a device this backend has, and -1 when it names
// none.
int PlatGpuUserChoice() {
  const char* renderer = std::getenv("QV_RENDERER");
  if (renderer && std::strcmp(renderer, "software") == 0) return 0;
  return UserEntry() ? 1 : -1;
}

void PlatGpuSetProgramWish(int wanted) { ProgramWantsDevice = wanted ? 1 : 0; }

// The user's choice wins over the program's wish. Otherwise a device is wanted only if the program
// asks for one and some entry is tried by default.
int PlatGpuWanted() {
  const int user = PlatGpuUserChoice();
  if (user >= 0) return user;
  const char* ignored;
  return ProgramWantsDevice && DefaultEntry(&ignored) != nullptr;
}

int PlatGpuSelect(const char** reason) {
  const char* ignored;
  if (!reason) reason = &ignored;
  // Reset first, so every early return below leaves the null device selected and no entry
  // recorded.
  Current = GpuNullDevice();
  CurrentEntry = nullptr;
  const int user = PlatGpuUserChoice();
  if (user == 0) {
    *reason = "QV_RENDERER=software";
    return 0;
  }
  // When user is greater than 0, UserEntry has already found an entry. Otherwise DefaultEntry
  // fills *reason when it finds none.
  const PlatGpuDeviceEntry* entry = user > 0 ? UserEntry() : DefaultEntry(reason);
  if (!entry) return 0;
  CurrentEntry = entry;
  Current = entry->device();
  *reason = "";
  return 1;
}

const char* PlatGpuLogName() {
  if (CurrentEntry) return CurrentEntry->logName;
  // With no selection, logs use the first entry's name, or "3D device" when the backend lists
  // none.
  const PlatGpuDeviceEntry* first = Entries()[0];
  return first ? first->logName : "3D device";
}

void GpuForceDeviceLost() { ForEachDeviceHook(&GpuTestHooks::markLost); }
void GpuTestSetMaxTextureSize(int size) { ForEachDeviceHook(&GpuTestHooks::setMaxTextureSize, size); }
void GpuTestHideCompressedFormats(int hide) {
  ForEachDeviceHook(&GpuTestHooks::hideCompressedFormats, hide);
}
void GpuTestFailNextCreate(const char* reason) {
  ForEachDeviceHook(&GpuTestHooks::failNextCreate, reason);
}
