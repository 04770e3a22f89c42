// File access as the rest of the engine sees it: the replaceable table of
// twelve file functions, the stream operations every loader reads through,
// memory streams and the path helpers.
//
// Loader pattern:
//   FileHandle fh = FileOpen(path, 0, 1, 0);          // 0: failure
//   StreamData s = {*GetFileStreamOps(), (void*)fh};
//   ... s.ops.Read(buf, 1, n, s.data) ...
//   FileClose(fh);
// or, for a block already in memory:
//   StreamData s = {*GetMemStreamOps(), CreateMemStream(block, size)};
//   ... s.ops.Close(s.data);                            // frees the cursor only
#pragma once
#include <cstddef>
#include <cstdint>

// A file handle of the file-access table: nonzero on success, 0 on failure.
// Pointer-sized so that a table may hand out pointers.
using FileHandle = intptr_t;
// A find handle: -1 when nothing matched.
using FindHandle = intptr_t;

constexpr int FILE_PATH_MAX = 260;   // every path buffer of the file layer

struct FileDateTime {
  int year, month, day, hour, minute, second;   // local time
};

struct FileFindData {
  char name[FILE_PATH_MAX];     // NUL-terminated, engine character set
  int isDirectory;              // 1 or 0
  uint32_t sizeLow, sizeHigh;
  FileDateTime creationTime;
  FileDateTime lastWriteTime;
};

// Seek origins.
enum { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

// The twelve slots, in this fixed order (a caller's table is copied slot by slot).
struct FileAccessTable {
  FileHandle (*Open)(const char* path, int useCache, int reserved, int async);
  int (*Close)(FileHandle fh);
  int32_t (*Tell)(FileHandle fh);
  int (*Seek)(FileHandle fh, int32_t offset, int origin);
  size_t (*Read)(void* buffer, size_t elementSize, size_t count, FileHandle fh);
  int (*Eof)(FileHandle fh);          // nonzero after a read hit the end
  int (*IdleCheck)(FileHandle fh);    // 1: nothing pending, 0: a read in flight
  int (*ChDir)(const char* path);
  int (*GetDir)(char* buffer);        // buffer of FILE_PATH_MAX bytes
  FindHandle (*FindFirst)(const char* pattern, FileFindData* out);
  int (*FindNext)(FindHandle fh, FileFindData* out);
  int (*FindEnd)(FindHandle fh);
};

// The six operations loaders call; data is a FileHandle or a MemStream*.
struct StreamOps {
  int32_t (*Tell)(void* data);
  int (*Seek)(void* data, int32_t offset, int origin);
  size_t (*Read)(void* buffer, size_t elementSize, size_t count, void* data);
  int (*Eof)(void* data);
  int (*IdleCheck)(void* data);
  int (*Close)(void* data);
};

struct StreamData {
  StreamOps ops;
  void* data;
};

// A read cursor over a caller's block; closing it never frees the block.
struct MemStream {
  const uint8_t* data;
  int32_t size;
  int32_t position;
  int eof;
};

// Engine-facing calls: each forwards to the current table's slot.
FileHandle FileOpen(const char* path, int useCache, int reserved, int async);
int FileClose(FileHandle fh);
int32_t FileTell(FileHandle fh);
int FileSeek(FileHandle fh, int32_t offset, int origin);
size_t FileRead(void* buffer, size_t elementSize, size_t count, FileHandle fh);
int FileEof(FileHandle fh);
int FileIdleCheck(FileHandle fh);
int FileChDir(const char* path);
int FileGetDir(char* buffer);
FindHandle FileFindFirst(const char* pattern, FileFindData* out);
int FileFindNext(FindHandle fh, FileFindData* out);
int FileFindEnd(FindHandle fh);
// Convenience: the size of an open file (seek to the end, tell, seek back);
// -1 when a seek fails.
int32_t FileSize(FileHandle fh);

int SetFileAccessTable(const FileAccessTable* table);   // null: the built-in default
FileAccessTable* GetFileAccessTable();
const StreamOps* GetFileStreamOps();
const StreamOps* GetMemStreamOps();

MemStream* CreateMemStream(const void* data, int32_t size);   // null on failure

// Convenience wrappers of the two loader patterns; 0 on success, -1 on failure.
int OpenFileStreamData(const char* path, StreamData* out);   // close with FileClose / ops.Close
int OpenMemStreamData(const void* data, int32_t size, StreamData* out);

// Absolute path of `path` against `base` (or the current directory); the result
// uses '\' and fits FILE_PATH_MAX bytes. 0 on success, -1 when it would not fit.
int ConvertFullPath(const char* path, char* out, const char* base);
int ConvertFullPathW(const char16_t* path, char16_t* out, const char16_t* base);
int SplitPathName(const char* path, char* nameOut, char* dirOut);

// Settings of the file subsystem (nothing in the engine changes them).
extern int UseArchives;        // 1: the archive-aware table is the default
extern int PlainFilesFirst;    // 1: disk files win over archive members

// Lifecycle, called from the engine's start and end sequences.
int StartArchiveModule();
int EndArchiveModule();
int RegisterFileHandleType();     // main-window creation
int UnregisterFileHandleType();   // main-window destruction
