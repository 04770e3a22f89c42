// The archives kept open between file opens, and which archive (if any)
// covers a path. Slots, counts and the last-archive cache change only under
// the module lock, which the open-file table shares.
#include <cstring>
#include <new>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/file/archive.h"
#include "engine/file/charset.h"
#include "engine/file/filetable.h"
#include "engine/file/path.h"
#include "platform/file.h"
#include "platform/text.h"

// When empty, ArchiveFileExtension gives "QVA".
char ArchiveExtension[16] = "";
char ArchiveKeyString[64] = "";
// ArchiveKeyString is passed to the reader only while this is nonzero; otherwise the null key
// string gives the fill-byte key.
int ArchiveKeyStringOn = 0;

namespace {

// refCount counts AcquireArchive calls not yet matched by ReleaseArchive; a slot at zero stays
// open until a purge.
struct ArchiveSlot {
  int refCount;
  ArchiveReader* reader;   // null: the slot is free
  char path[256];
};

struct ArchiveModuleRecord {
  int started;
  CriticalSection lock;
  ArchiveSlot* slots;
  int usedSlots;
  // The last archive found, and how many leading characters of a full path stand for it.
  char cachePath[FILE_PATH_MAX];   // prefix + "." + extension
  int cachePrefixLength;           // 0: nothing cached
  int cacheSlot;
};

ArchiveModuleRecord ArchiveModule;

// Runs under the module lock and keeps usedSlots equal to the number of slots with a reader.
void CloseSlot(ArchiveSlot* s) {
  CloseArchive(s->reader);
  QV_FREE(s->reader);
  s->reader = nullptr;
  s->refCount = 0;
  s->path[0] = 0;
  --ArchiveModule.usedSlots;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

const char* Extension() { return ArchiveFileExtension(); }

}  // namespace

const char* ArchiveFileExtension() { return ArchiveExtension[0] ? ArchiveExtension : "QVA"; }

// One lock covers both this module's slots and the open-file table.
CriticalSection* GetOpenFileLock() { return &ArchiveModule.lock; }
int ArchiveModuleStarted() { return ArchiveModule.started; }
void LockArchiveModule() { EnterCriticalSection(&ArchiveModule.lock); }
void UnlockArchiveModule() { LeaveCriticalSection(&ArchiveModule.lock); }

int StartArchiveModule() {
  if (ArchiveModule.started) return -1;
  // Zeroed memory leaves every slot free.
  auto* slots = static_cast<ArchiveSlot*>(QV_ALLOC_ZERO(sizeof(ArchiveSlot) * ARCHIVE_SLOT_COUNT));
  if (!slots) return -1;
  InitCriticalSection(&ArchiveModule.lock);
  ArchiveModule.slots = slots;
  ArchiveModule.usedSlots = 0;
  ArchiveModule.cachePrefixLength = 0;
  ArchiveModule.cacheSlot = -1;
  ArchiveModule.started = 1;
  PurgeArchives();
  return 0;
}

int EndArchiveModule() {
  if (!ArchiveModule.started) return -1;
  // The lock is held while closing slots and is deleted only after release, so no other thread may
  // enter the module once ending starts.
  LockArchiveModule();
  PurgeArchives();
  // Whatever is still referenced is closed too: nothing may outlive the module.
  for (int i = 0; i < ARCHIVE_SLOT_COUNT; ++i)
    if (ArchiveModule.slots[i].reader) CloseSlot(&ArchiveModule.slots[i]);
  QV_FREE(ArchiveModule.slots);
  ArchiveModule.slots = nullptr;
  ArchiveModule.cachePrefixLength = 0;
  ArchiveModule.started = 0;
  UnlockArchiveModule();
  DeleteCriticalSection(&ArchiveModule.lock);
  return 0;
}

int PurgeArchives() {
  if (!ArchiveModule.started) return -1;
  LockArchiveModule();
  for (int i = 0; i < ARCHIVE_SLOT_COUNT; ++i) {
    ArchiveSlot* s = &ArchiveModule.slots[i];
    // Only unreferenced archives are closed; archives in use stay open.
    if (s->reader && s->refCount <= 0) CloseSlot(s);
  }
  UnlockArchiveModule();
  return 0;
}

ArchiveReader* GetArchiveSlotReader(int slot) {
  if (!ArchiveModule.started || slot < 0 || slot >= ARCHIVE_SLOT_COUNT) return nullptr;
  return ArchiveModule.slots[slot].reader;
}

int AcquireArchive(const char* archivePath, int hint) {
  if (!ArchiveModule.started || !archivePath) return -1;
  // The path must fit the slot's path buffer.
  if (std::strlen(archivePath) >= sizeof(ArchiveSlot::path)) return -1;
  CriticalSectionLock guard(&ArchiveModule.lock);
  ArchiveSlot* slots = ArchiveModule.slots;
  // A valid hint skips the scan; a stale or wrong hint falls through to it.
  if (hint >= 0 && hint < ARCHIVE_SLOT_COUNT && slots[hint].reader &&
      std::strcmp(slots[hint].path, archivePath) == 0) {
    ++slots[hint].refCount;
    return hint;
  }
  for (int i = 0; i < ARCHIVE_SLOT_COUNT; ++i) {
    if (slots[i].reader && std::strcmp(slots[i].path, archivePath) == 0) {
      ++slots[i].refCount;
      return i;
    }
  }
  // When every slot is used, unreferenced archives are closed to make room.
  if (ArchiveModule.usedSlots >= ARCHIVE_SLOT_COUNT) {
    PurgeArchives();
    if (ArchiveModule.usedSlots >= ARCHIVE_SLOT_COUNT) return -1;
  }
  auto* reader = static_cast<ArchiveReader*>(QV_ALLOC_ZERO(sizeof(ArchiveReader)));
  if (!reader) return -1;
  // The archive is opened and its tables fully validated while the lock is held.
  if (OpenArchiveStream(reader, archivePath, ArchiveKeyStringOn ? ArchiveKeyString : nullptr) < 0) {
    QV_FREE(reader);
    return -1;
  }
  // Members reopen the archive by path: keep the name as the file system
  // spells it so those opens need no case-insensitive search.
  char exact[1024];
  // If the path cannot be resolved or the text is too long, the reader keeps the path as given.
  if (PlatResolvePath(archivePath, exact, sizeof(exact))) {
    std::string cp = PlatUtf8ToText(exact);
    if (cp.size() < sizeof(reader->path)) std::strcpy(reader->path, cp.c_str());
  }
  for (int i = 0; i < ARCHIVE_SLOT_COUNT; ++i) {
    if (!slots[i].reader) {
      slots[i].reader = reader;
      slots[i].refCount = 1;
      std::strcpy(slots[i].path, archivePath);
      ++ArchiveModule.usedSlots;
      return i;
    }
  }
  CloseArchive(reader);
  QV_FREE(reader);
  return -1;
}

int ReleaseArchive(int slot) {
  if (!ArchiveModule.started || slot < 0 || slot >= ARCHIVE_SLOT_COUNT) return -1;
  CriticalSectionLock guard(&ArchiveModule.lock);
  ArchiveSlot* s = &ArchiveModule.slots[slot];
  // A release without a matching acquire is refused, so refCount never goes negative.
  if (!s->reader || s->refCount <= 0) return -1;
  --s->refCount;
  return 0;
}

int ResolveArchivePath(const char* path, int* slotOut, char* archivePathOut, char* innerPathOut) {
  if (!ArchiveModule.started || !path) return -1;
  char full[FILE_PATH_MAX];
  // The path is made absolute first so the cached prefix compares like with like.
  if (ConvertFullPathEx(path, full, nullptr, 1) < 0) return -1;
  CriticalSectionLock guard(&ArchiveModule.lock);
  const char* ext = Extension();
  int slot = -1, prefix = 0;
  char candidate[FILE_PATH_MAX];

  int cached = ArchiveModule.cachePrefixLength;
  // A hit also needs a separator right after the prefix, so a cached "C:\data" matches
  // "C:\data\x.bmp" but not "C:\database\x.bmp".
  if (cached > 0 && std::strncmp(full, ArchiveModule.cachePath, size_t(cached)) == 0 &&
      IsSep(full[cached])) {
    // The cached slot serves as the hint; the hit takes a new reference like any acquire.
    slot = AcquireArchive(ArchiveModule.cachePath, ArchiveModule.cacheSlot);
    if (slot < 0) return -1;
    ArchiveModule.cacheSlot = slot;
    prefix = cached;
    std::strcpy(candidate, ArchiveModule.cachePath);
  } else {
    // One component at a time; the leading separators of a rooted or
    // network path stay with the first component.
    int i = 0;
    // A network path keeps both leading separators with its first component.
    if (IsSep(full[0])) i = IsSep(full[1]) ? 2 : 1;
    for (;;) {
      // PathCharBytes steps whole characters, so double-byte characters are not split at a
      // separator byte.
      int start = i;
      while (full[i] && !IsSep(full[i])) i += PathCharBytes(full + i);
      // The last component (the file name) is never tried, so running out of folders fails.
      if (!full[i] || i == start) return -1;   // the file name, or an empty component
      // E.g. "C:\game\data\a.bmp" with "QVA" tries "C:.QVA", then "C:\game.QVA", then
      // "C:\game\data.QVA"; the first that opens wins.
      size_t need = size_t(i) + 1 + std::strlen(ext);
      if (need < FILE_PATH_MAX) {
        std::memcpy(candidate, full, size_t(i));
        candidate[i] = '.';
        std::strcpy(candidate + i + 1, ext);
        slot = AcquireArchive(candidate, -1);
        if (slot >= 0) break;
      }
      // Steps over the separator to the next component.
      ++i;
    }
    prefix = i;
    // Each search that finds an archive replaces the cache.
    std::strcpy(ArchiveModule.cachePath, candidate);
    ArchiveModule.cachePrefixLength = prefix;
    ArchiveModule.cacheSlot = slot;
  }
  if (slotOut) *slotOut = slot;
  if (archivePathOut) std::strcpy(archivePathOut, candidate);
  if (innerPathOut) {
    // Member names are code page 932 inside the archive whatever the API speaks.
    std::string inner = PlatTextIsUtf8() ? PlatUtf8ToCp932(full + prefix + 1) : full + prefix + 1;
    if (inner.size() >= FILE_PATH_MAX) return -1;
    std::strcpy(innerPathOut, inner.c_str());
  }
  return 0;
}
