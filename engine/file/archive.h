// Archive reader: one archive file (or an image of one in memory) opened as
// a tree of folders and members, the shared slots that keep archives open
// between file opens, and the member streams the file-access table serves.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/file/archive_format.h"
#include "engine/file/stream.h"

struct PlainFile;

struct ArchiveReader {
  int open;
  ArchiveHeader header;
  int charSet;
  PlainFile* file;          // file mode
  int64_t fileSize;
  uint8_t* image;           // memory mode: the caller's image, used in place
  size_t imageSize;
  int memoryResident;
  int callerImage;
  uint8_t* table;           // the tables block (inside the image in memory mode)
  uint32_t tableSize;
  int entrySize;
  uint32_t currentDir;      // dir-table offset of the current folder
  char path[FILE_PATH_MAX];
  ArchiveKey key;
};

struct ArchiveMember {
  ArchiveReader* reader;    // used while opening; reads need only the copies below
  int version;
  uint32_t dataOffset;      // the archive's data offset
  ArchiveKey key;
  ArchiveFileEntry entry;
  uint8_t* decoded;         // compressed members: the whole decoded file
  uint8_t* stored;          // temporary: the stored bytes while they load
  PlainFile* file;          // the member's own reader of the archive file
  int eof;
  int32_t position;
  int async;
  int pending;              // 0 none, 1 compressed load, 2 read
  int failed;               // the stored data did not decode: reads give nothing
  uint64_t pendingOffset;
  uint8_t* pendingDest;
  int32_t pendingLength;
};

struct ArchiveFind {
  ArchiveReader* reader;
  char pattern[256];
  uint32_t folder;
  int64_t next;             // -2 ".", -1 "..", then entry indices
};

// Settings (nothing in the engine changes them).
extern char ArchiveExtension[16];   // empty: "QVA"
const char* ArchiveFileExtension();  // the one in use: ArchiveExtension or "QVA"
extern char ArchiveKeyString[64];
extern int ArchiveKeyStringOn;

constexpr int ARCHIVE_SLOT_COUNT = 4096;

// Reader.
int OpenArchiveStream(ArchiveReader* reader, const char* archivePath, const char* keyString);
int OpenArchiveMem(ArchiveReader* reader, void* image, size_t imageSize, const char* keyString);
int CloseArchive(ArchiveReader* reader);
int FindArchiveEntry(ArchiveReader* reader, const char* path, ArchiveFileEntry* out);
int ChangeArchiveDir(ArchiveReader* reader, const char* path, int restoreOnFailure);
// The folder a walk from the current folder reaches, without moving it.
int WalkArchiveDir(ArchiveReader* reader, const char* path, uint32_t* out);
void* GetArchiveImage(ArchiveReader* reader);
int GetArchiveEntryLocation(ArchiveReader* reader, const char* path, uint64_t* offset,
                            uint32_t* size);
// Entry `index` of a folder, with bounds checks; -1 when out of range.
int GetArchiveDirEntry(ArchiveReader* reader, uint32_t dirOffset, uint32_t index,
                       ArchiveFileEntry* out);
int GetArchiveDirRecord(ArchiveReader* reader, uint32_t dirOffset, ArchiveDirRecord* out);
// The name as written (`asWritten`) or its upper-case copy, NUL-terminated.
int GetArchiveEntryName(ArchiveReader* reader, const ArchiveFileEntry& entry, int asWritten,
                        char* out, size_t outSize);

// Members.
int OpenArchiveMember(ArchiveMember* member, ArchiveReader* reader, const char* innerPath,
                      int async);
int CloseArchiveMember(ArchiveMember* member);
int32_t TellArchiveMember(ArchiveMember* member);
int SeekArchiveMember(ArchiveMember* member, int32_t offset, int origin);
size_t ReadArchiveMember(ArchiveMember* member, void* dest, size_t bytes);
int EofArchiveMember(ArchiveMember* member);
int IdleCheckArchiveMember(ArchiveMember* member);

// Find.
ArchiveFind* ArchiveFindFirst(ArchiveReader* reader, const char* pattern, FileFindData* out);
int ArchiveFindNext(ArchiveFind* find, FileFindData* out);
int ArchiveFindEnd(ArchiveFind* find);
int MatchWildcard(const char* name, const char* pattern);
void FileTimeToFindTime(uint64_t fileTime, FileDateTime* out);

// Slots and path resolution (the module lock is the open-file table's).
int ResolveArchivePath(const char* path, int* slotOut, char* archivePathOut, char* innerPathOut);
int AcquireArchive(const char* archivePath, int slotHint);
int ReleaseArchive(int slot);
int PurgeArchives();
ArchiveReader* GetArchiveSlotReader(int slot);
int ArchiveModuleStarted();
void LockArchiveModule();
void UnlockArchiveModule();
