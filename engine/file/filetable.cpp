// The file-access table: the engine-facing calls, the archive-aware default
// table with its open-file table, and the plain table.
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/file/archive.h"
#include "engine/file/filetable.h"
#include "engine/file/plainfile.h"
#include "platform/file.h"

// Chooses the default table when SetFileAccessTable is given null: nonzero picks the archive-aware
// table, zero the plain one.
int UseArchives = 1;
// When nonzero, ArcOpen tries a loose file first and an archive member only if that fails; when
// zero, the archive comes first.
int PlainFilesFirst = 0;

namespace {

// Archive-table handles hold a slot index in the low 28 bits under this tag, so slot 5 gives
// 0xF0000005; the tag keeps every handle nonzero, since 0 means a failed open.
constexpr intptr_t SLOT_TAG = 0xF0000000;
constexpr intptr_t SLOT_MASK = 0x0FFFFFFF;

// inArchive selects which half is live: file for a loose file, or archiveSlot and member for an
// archive member.
struct OpenFileEntry {
  int inArchive;
  PlainFile* file;
  int archiveSlot;
  ArchiveMember member;
};

// A find handle of the archive table is this record's address; inArchive selects archiveFind or
// platformFind.
struct FindRecord {
  int inArchive;
  int archiveSlot;
  ArchiveFind* archiveFind;
  PlatHandle platformFind;
};

struct OpenFileTableRecord {
  OpenFileEntry* entries[OPEN_FILE_SLOT_COUNT];
  int openCount;
  int lowestFree;   // no slot below this one is empty
};

OpenFileTableRecord OpenFiles;

// Returns null for a value without the tag, a slot past the table, or a slot already closed.
OpenFileEntry* EntryOf(FileHandle fh) {
  if ((fh & ~SLOT_MASK) != SLOT_TAG) return nullptr;
  intptr_t slot = fh & SLOT_MASK;
  if (slot >= OPEN_FILE_SLOT_COUNT) return nullptr;
  return OpenFiles.entries[slot];
}

void ConvertFindData(const PlatFindData& src, FileFindData* out) {
  if (!out) return;
  std::memset(out, 0, sizeof(*out));
  // strnlen is used because the platform name need not be terminated within its array; a name
  // longer than out->name is cut to fit and still ends in NUL.
  size_t n = strnlen(src.name, sizeof(src.name));
  if (n >= sizeof(out->name)) n = sizeof(out->name) - 1;
  std::memcpy(out->name, src.name, n);
  out->name[n] = 0;
  out->isDirectory = (src.attributes & PLAT_FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
  out->sizeLow = uint32_t(src.size);
  out->sizeHigh = uint32_t(src.size >> 32);
  FileTimeToFindTime(src.creationTime, &out->creationTime);
  FileTimeToFindTime(src.lastWriteTime, &out->lastWriteTime);
}

// ---- archive-aware table ------------------------------------------------

bool OpenArchived(OpenFileEntry* e, const char* path, int async, bool* covered) {
  int slot;
  char inner[FILE_PATH_MAX];
  *covered = false;
  // A negative result means the path lies in no archive: covered stays false and the caller may
  // look for a loose file.
  if (ResolveArchivePath(path, &slot, nullptr, inner) < 0) return false;
  *covered = true;
  // Once an archive covers the path, a missing member is a failure, and the slot resolved above is
  // given back.
  if (OpenArchiveMember(&e->member, GetArchiveSlotReader(slot), inner, async) < 0) {
    LogWrite("ＱＶＡファイルの中に指定のファイルは見つかりませんでした\n");
    ReleaseArchive(slot);
    return false;
  }
  e->inArchive = 1;
  e->archiveSlot = slot;
  return true;
}

FileHandle ArcOpen(const char* path, int useCache, int /*reserved*/, int async) {
  if (!path) return 0;
  if (!ArchiveModuleStarted() && StartArchiveModule() < 0) return 0;
  CriticalSectionLock guard(GetOpenFileLock());
  if (OpenFiles.openCount >= OPEN_FILE_SLOT_COUNT) {
    LogWrite("同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  // lowestFree guarantees that every slot below it is taken, so the search can start there.
  int slot = OpenFiles.lowestFree;
  while (slot < OPEN_FILE_SLOT_COUNT && OpenFiles.entries[slot]) ++slot;
  if (slot == OPEN_FILE_SLOT_COUNT) return 0;
  void* mem = QV_ALLOC_ZERO(sizeof(OpenFileEntry));
  if (!mem) {
    LogWrite("ファイルの情報を格納するメモリの確保に失敗しました\n");
    return 0;
  }
  auto* e = new (mem) OpenFileEntry();
  bool ok = false, covered = false;
  if (PlainFilesFirst) {
    e->file = OpenPlainFile(path, useCache, async);
    ok = e->file != nullptr || OpenArchived(e, path, async, &covered);
  } else {
    ok = OpenArchived(e, path, async, &covered);
    // With archives first, a loose file is tried only when no archive covers the path, so a member
    // missing from its archive is not replaced by a loose file of the same name.
    if (!covered) {
      e->file = OpenPlainFile(path, useCache, async);
      ok = e->file != nullptr;
    }
  }
  if (!ok) {
    QV_FREE(e);
    return 0;
  }
  OpenFiles.entries[slot] = e;
  ++OpenFiles.openCount;
  // Every slot up to this one is now taken, because it was the first empty one at or after
  // lowestFree.
  OpenFiles.lowestFree = slot + 1;
  return intptr_t(slot) | SLOT_TAG;
}

int ArcClose(FileHandle fh) {
  // After the module has ended there is no lock left to take; members keep
  // what they need to close on their own.
  bool locked = ArchiveModuleStarted();
  if (locked) EnterCriticalSection(GetOpenFileLock());
  // Leaves the lock on every return, including the -1 for an unknown handle.
  struct Unlock {
    bool on;
    ~Unlock() {
      if (on) LeaveCriticalSection(GetOpenFileLock());
    }
  } unlock{locked};
  OpenFileEntry* e = EntryOf(fh);
  if (!e) return -1;
  if (e->inArchive) {
    CloseArchiveMember(&e->member);
    ReleaseArchive(e->archiveSlot);
  } else {
    ClosePlainFile(e->file);
  }
  QV_FREE(e);
  // Clearing the slot makes the closed handle value unknown to EntryOf until the slot is reused.
  OpenFiles.entries[fh & SLOT_MASK] = nullptr;
  --OpenFiles.openCount;
  // Lowering lowestFree keeps the rule that no slot below it is empty.
  if (int(fh & SLOT_MASK) < OpenFiles.lowestFree) OpenFiles.lowestFree = int(fh & SLOT_MASK);
  return 0;
}

int32_t ArcTell(FileHandle fh) {
  OpenFileEntry* e = EntryOf(fh);
  if (!e) return -1;
  // Tell, Seek, Read, Eof and IdleCheck take no lock; they only dispatch on inArchive to the
  // member or the loose file.
  return e->inArchive ? TellArchiveMember(&e->member) : TellPlainFile(e->file);
}

int ArcSeek(FileHandle fh, int32_t offset, int origin) {
  OpenFileEntry* e = EntryOf(fh);
  if (!e) return -1;
  return e->inArchive ? SeekArchiveMember(&e->member, offset, origin)
                      : SeekPlainFile(e->file, offset, origin);
}

size_t ArcRead(void* buffer, size_t elementSize, size_t count, FileHandle fh) {
  OpenFileEntry* e = EntryOf(fh);
  if (!e || elementSize == 0) return 0;
  if (!e->inArchive) return ReadPlainFile(buffer, elementSize, count, e->file);
  // count is clamped so that elementSize * count cannot overflow; the bytes read are turned back
  // into whole elements, so 10 bytes of 4-byte elements returns 2.
  if (count > SIZE_MAX / elementSize) count = SIZE_MAX / elementSize;
  return ReadArchiveMember(&e->member, buffer, elementSize * count) / elementSize;
}

int ArcEof(FileHandle fh) {
  OpenFileEntry* e = EntryOf(fh);
  if (!e) return -1;
  return e->inArchive ? EofArchiveMember(&e->member) : EofPlainFile(e->file);
}

int ArcIdleCheck(FileHandle fh) {
  OpenFileEntry* e = EntryOf(fh);
  if (!e) return -1;
  return e->inArchive ? IdleCheckArchiveMember(&e->member) : IdleCheckPlainFile(e->file);
}

int ArcChDir(const char* path) {
  PlatSetCurrentDirectory(path);
  return 0;
}

int ArcGetDir(char* buffer) {
  // The buffer holds 256 characters: a result of 0 or below, or 256 and over, leaves an empty
  // string.
  int n = PlatGetCurrentDirectory(256, buffer);
  if (n <= 0 || n >= 256) buffer[0] = 0;
  return 0;
}

FindHandle ArcFindFirst(const char* pattern, FileFindData* out) {
  if (!pattern) return -1;
  if (!ArchiveModuleStarted() && StartArchiveModule() < 0) return -1;
  auto* f = static_cast<FindRecord*>(QV_ALLOC_ZERO(sizeof(FindRecord)));
  if (!f) return -1;
  int slot;
  char inner[FILE_PATH_MAX];
  bool found = false;
  {
    CriticalSectionLock guard(GetOpenFileLock());
    // A pattern inside an archive is searched only there: even when the archive has no match,
    // inArchive stays set and no disk search follows.
    if (ResolveArchivePath(pattern, &slot, nullptr, inner) == 0) {
      f->inArchive = 1;
      f->archiveSlot = slot;
      f->archiveFind = ArchiveFindFirst(GetArchiveSlotReader(slot), inner, out);
      found = f->archiveFind != nullptr;
      // Without a match, nothing will call ArcFindEnd for this slot, so it is released here.
      if (!found) ReleaseArchive(slot);
    }
  }
  if (!f->inArchive) {
    PlatFindData data;
    f->platformFind = PlatFindFirstFile(pattern, &data);
    found = f->platformFind != PLAT_INVALID_HANDLE;
    if (found) ConvertFindData(data, out);
  }
  if (!found) {
    QV_FREE(f);
    return -1;
  }
  return reinterpret_cast<FindHandle>(f);
}

int ArcFindNext(FindHandle fh, FileFindData* out) {
  // Rejects -1, the result of a failed FindFirst, and 0.
  if (fh == -1 || fh == 0) return -1;
  auto* f = reinterpret_cast<FindRecord*>(fh);
  if (f->inArchive) return ArchiveFindNext(f->archiveFind, out);
  PlatFindData data;
  if (!PlatFindNextFile(f->platformFind, &data)) return -1;
  ConvertFindData(data, out);
  return 0;
}

int ArcFindEnd(FindHandle fh) {
  if (fh == -1 || fh == 0) return -1;
  auto* f = reinterpret_cast<FindRecord*>(fh);
  if (f->inArchive) {
    ArchiveFindEnd(f->archiveFind);
    // The slot is released only while the archive module is running; after the module has ended,
    // the release is skipped along with the lock.
    if (ArchiveModuleStarted()) {
      CriticalSectionLock guard(GetOpenFileLock());
      ReleaseArchive(f->archiveSlot);
    }
  } else {
    PlatFindClose(f->platformFind);
  }
  QV_FREE(f);
  return 0;
}

// ---- plain table ----------------------------------------------------------

PlainFile* PlainOf(FileHandle fh) { return reinterpret_cast<PlainFile*>(fh); }

// Plain-table handles are the PlainFile pointers themselves, with 0 on failure: there is no slot
// table, no lock and no open-file limit.
FileHandle PlainOpen(const char* path, int useCache, int, int async) {
  return reinterpret_cast<FileHandle>(OpenPlainFile(path, useCache, async));
}
int PlainClose(FileHandle fh) { return fh ? ClosePlainFile(PlainOf(fh)) : -1; }
int32_t PlainTell(FileHandle fh) { return fh ? TellPlainFile(PlainOf(fh)) : -1; }
int PlainSeek(FileHandle fh, int32_t offset, int origin) {
  return fh ? SeekPlainFile(PlainOf(fh), offset, origin) : -1;
}
size_t PlainRead(void* buffer, size_t elementSize, size_t count, FileHandle fh) {
  return fh ? ReadPlainFile(buffer, elementSize, count, PlainOf(fh)) : 0;
}
int PlainEof(FileHandle fh) { return fh ? EofPlainFile(PlainOf(fh)) : -1; }
int PlainIdleCheck(FileHandle fh) { return fh ? IdleCheckPlainFile(PlainOf(fh)) : -1; }
int PlainChDir(const char* path) { return PlatSetCurrentDirectory(path); }
// Fills up to FILE_PATH_MAX characters, where ArcGetDir stops at 256.
int PlainGetDir(char* buffer) { return PlatGetCurrentDirectory(FILE_PATH_MAX, buffer); }
FindHandle PlainFindFirst(const char* pattern, FileFindData* out) {
  PlatFindData data;
  PlatHandle h = PlatFindFirstFile(pattern, &data);
  if (h == PLAT_INVALID_HANDLE) return -1;
  ConvertFindData(data, out);
  // Plain-table find handles are the platform find handles.
  return h;
}
int PlainFindNext(FindHandle fh, FileFindData* out) {
  PlatFindData data;
  if (!PlatFindNextFile(fh, &data)) return -1;
  ConvertFindData(data, out);
  return 0;
}
int PlainFindEnd(FindHandle fh) { return PlatFindClose(fh) ? 0 : -1; }

// The initializers follow the member order of FileAccessTable, so reordering either one breaks
// every call through the table.
const FileAccessTable ARCHIVE_TABLE = {ArcOpen,   ArcClose,     ArcTell,     ArcSeek,
                                       ArcRead,   ArcEof,       ArcIdleCheck, ArcChDir,
                                       ArcGetDir, ArcFindFirst, ArcFindNext, ArcFindEnd};
const FileAccessTable PLAIN_TABLE = {PlainOpen,   PlainClose,     PlainTell,     PlainSeek,
                                     PlainRead,   PlainEof,       PlainIdleCheck, PlainChDir,
                                     PlainGetDir, PlainFindFirst, PlainFindNext, PlainFindEnd};

// All File* calls dispatch through this copy; a handle must go back to the table that opened it,
// since archive handles are tagged slots and plain handles are pointers.
FileAccessTable CurrentTable = ARCHIVE_TABLE;

// ---- file stream ops --------------------------------------------------------

FileHandle AsFile(void* data) { return reinterpret_cast<FileHandle>(data); }
// File streams keep the FileHandle itself in the stream's data pointer and send every operation
// through CurrentTable.
int32_t StreamTell(void* d) { return CurrentTable.Tell(AsFile(d)); }
int StreamSeek(void* d, int32_t offset, int origin) { return CurrentTable.Seek(AsFile(d), offset, origin); }
size_t StreamRead(void* buffer, size_t size, size_t count, void* d) {
  return CurrentTable.Read(buffer, size, count, AsFile(d));
}
int StreamEof(void* d) { return CurrentTable.Eof(AsFile(d)); }
int StreamIdleCheck(void* d) { return CurrentTable.IdleCheck(AsFile(d)); }
int StreamClose(void* d) { return CurrentTable.Close(AsFile(d)); }

const StreamOps FILE_STREAM_OPS = {StreamTell, StreamSeek, StreamRead,
                                   StreamEof,  StreamIdleCheck, StreamClose};

}  // namespace

const FileAccessTable* GetArchiveFileAccessTable() { return &ARCHIVE_TABLE; }
const FileAccessTable* GetPlainFileAccessTable() { return &PLAIN_TABLE; }
int GetOpenFileCount() { return OpenFiles.openCount; }

int SetFileAccessTable(const FileAccessTable* table) {
  // The table is copied, so the caller's table need not outlive the call; null restores the
  // default chosen by UseArchives.
  if (table) CurrentTable = *table;
  else CurrentTable = UseArchives ? ARCHIVE_TABLE : PLAIN_TABLE;
  return 0;
}

FileAccessTable* GetFileAccessTable() { return &CurrentTable; }
const StreamOps* GetFileStreamOps() { return &FILE_STREAM_OPS; }

FileHandle FileOpen(const char* path, int useCache, int reserved, int async) {
  return CurrentTable.Open(path, useCache, reserved, async);
}
int FileClose(FileHandle fh) { return CurrentTable.Close(fh); }
int32_t FileTell(FileHandle fh) { return CurrentTable.Tell(fh); }
int FileSeek(FileHandle fh, int32_t offset, int origin) { return CurrentTable.Seek(fh, offset, origin); }
size_t FileRead(void* buffer, size_t elementSize, size_t count, FileHandle fh) {
  return CurrentTable.Read(buffer, elementSize, count, fh);
}
int FileEof(FileHandle fh) { return CurrentTable.Eof(fh); }
int FileIdleCheck(FileHandle fh) { return CurrentTable.IdleCheck(fh); }
int FileChDir(const char* path) { return CurrentTable.ChDir(path); }
int FileGetDir(char* buffer) { return CurrentTable.GetDir(buffer); }
FindHandle FileFindFirst(const char* pattern, FileFindData* out) {
  return CurrentTable.FindFirst(pattern, out);
}
int FileFindNext(FindHandle fh, FileFindData* out) { return CurrentTable.FindNext(fh, out); }
int FileFindEnd(FindHandle fh) { return CurrentTable.FindEnd(fh); }

// Seeks to the end to read the size, then returns to the old position; at 100 in a 4000-byte file
// it returns 4000 and leaves the position at 100. A failed seek to the end gives -1.
int32_t FileSize(FileHandle fh) {
  int32_t here = FileTell(fh);
  if (FileSeek(fh, 0, STREAM_SEEK_END) < 0) return -1;
  int32_t size = FileTell(fh);
  FileSeek(fh, here, STREAM_SEEK_SET);
  return size;
}

int OpenFileStreamData(const char* path, StreamData* out) {
  // Opened without cache and synchronously; closing the stream through FILE_STREAM_OPS closes the
  // file.
  FileHandle fh = FileOpen(path, 0, 1, 0);
  if (!fh) return -1;
  out->ops = FILE_STREAM_OPS;
  out->data = reinterpret_cast<void*>(fh);
  return 0;
}
