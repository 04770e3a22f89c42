// Files, directories and find handles in the shape of the Win32 calls the
// engine's file layer is written against. Paths are CP932 byte strings;
// both '\' and '/' separate components, a path starting with a separator is
// rooted, and a component that does not exist exactly is matched without
// regard to ASCII case (as the Windows file system does).
// Handles are pointer-sized; PLAT_INVALID_HANDLE marks failure.
// Every call sets the thread's last-error code (PlatGetLastError).
#pragma once
#include <cstdint>

using PlatHandle = intptr_t;
constexpr PlatHandle PLAT_INVALID_HANDLE = -1;

// access
constexpr uint32_t PLAT_GENERIC_READ = 0x80000000u;
constexpr uint32_t PLAT_GENERIC_WRITE = 0x40000000u;
// share mode (recorded, not enforced)
constexpr uint32_t PLAT_FILE_SHARE_READ = 1;
constexpr uint32_t PLAT_FILE_SHARE_WRITE = 2;
// creation disposition
constexpr uint32_t PLAT_CREATE_NEW = 1;
constexpr uint32_t PLAT_CREATE_ALWAYS = 2;
constexpr uint32_t PLAT_OPEN_EXISTING = 3;
constexpr uint32_t PLAT_OPEN_ALWAYS = 4;
constexpr uint32_t PLAT_TRUNCATE_EXISTING = 5;
// attributes
constexpr uint32_t PLAT_FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t PLAT_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
// seek origin
constexpr int PLAT_FILE_BEGIN = 0;
constexpr int PLAT_FILE_CURRENT = 1;
constexpr int PLAT_FILE_END = 2;
// last-error codes
constexpr int PLAT_ERROR_SUCCESS = 0;
constexpr int PLAT_ERROR_FILE_NOT_FOUND = 2;
constexpr int PLAT_ERROR_PATH_NOT_FOUND = 3;
constexpr int PLAT_ERROR_ACCESS_DENIED = 5;
constexpr int PLAT_ERROR_INVALID_HANDLE = 6;
constexpr int PLAT_ERROR_NO_MORE_FILES = 18;
constexpr int PLAT_ERROR_HANDLE_EOF = 38;
constexpr int PLAT_ERROR_FILE_EXISTS = 80;
constexpr int PLAT_ERROR_INVALID_PARAMETER = 87;
constexpr int PLAT_ERROR_DIR_NOT_EMPTY = 145;
constexpr int PLAT_ERROR_ALREADY_EXISTS = 183;
constexpr int PLAT_ERROR_GEN_FAILURE = 31;

int PlatGetLastError();

PlatHandle PlatCreateFile(const char* path, uint32_t access, uint32_t share,
                          uint32_t disposition, uint32_t attributes);
// 1 on success (a read at the end succeeds with *done = 0), 0 on failure.
int PlatReadFile(PlatHandle h, void* buffer, uint32_t bytes, uint32_t* done);
int PlatWriteFile(PlatHandle h, const void* buffer, uint32_t bytes, uint32_t* done);
// New position, or -1 (a position before 0 is refused).
int64_t PlatSetFilePointer(PlatHandle h, int64_t distance, int origin);
int64_t PlatGetFileSize(PlatHandle h);                 // -1 on failure
int PlatCloseHandle(PlatHandle h);                      // 1 / 0
int PlatFlushFileBuffers(PlatHandle h);

// FILETIME-shaped times: 100 ns units since 1601-01-01 UTC.
struct PlatFindData {
  uint32_t attributes;
  uint64_t creationTime;
  uint64_t lastAccessTime;
  uint64_t lastWriteTime;
  uint64_t size;
  char name[260];              // CP932
};
// Pattern: a directory path plus a last component with '*' and '?'
// (matched without regard to ASCII case). "." and ".." are reported for
// "dir\*" as Windows does.
PlatHandle PlatFindFirstFile(const char* pattern, PlatFindData* data);
int PlatFindNextFile(PlatHandle find, PlatFindData* data);   // 1 / 0
int PlatFindClose(PlatHandle find);

uint32_t PlatGetFileAttributes(const char* path);       // PLAT_INVALID_FILE_ATTRIBUTES when missing
int PlatGetFileInfo(const char* path, PlatFindData* data);   // 1 / 0
int PlatCreateDirectory(const char* path);              // 1 / 0
// Creates an OS folder and its missing parents, as `mkdir -p` does (for the
// environment's output folders); 1 when the folder exists afterwards, else 0.
int PlatMakeFolders(const char* osPath);
int PlatRemoveDirectory(const char* path);
int PlatDeleteFile(const char* path);
int PlatMoveFile(const char* from, const char* to);
// Current directory in CP932, no trailing separator. Returns the length,
// or the needed size (NUL included) when the buffer is too small, 0 on failure.
int PlatGetCurrentDirectory(int bufferSize, char* buffer);
int PlatSetCurrentDirectory(const char* path);          // 1 / 0

// Finds a program's data folder and makes it the current one: the first
// folder holding any of `names` (files or folders; engine text), looked for
// in the current folder, then where an installed program keeps its data
// (<folder of the executable>/../share/<program> on Linux). Before leaving
// the current folder, relative paths in the settings the backends read at
// start (QV_FRAME_DIR, QV_INPUT_SCRIPT, QV_AUDIO_CAPTURE) are made absolute
// so they keep naming the same files. 1 when found; 0 when not, with
// `triedOut` (if not null) given the installed place of names[0] that was
// looked at, as a system path for messages ("" when the executable's folder
// is unknown).
int PlatEnterDataFolder(const char* program, const char* const* names, int count, char* triedOut,
                        int triedSize);

// The UTF-8 file-system path a CP932 engine path names (the case-insensitive
// match applied where the exact name is missing). Empty on a bad path.
int PlatResolvePath(const char* path, char* utf8Out, int outSize);

// FILETIME (100 ns since 1601 UTC) to local time: year, month, day, hour,
// minute, second. 1 / 0.
int PlatFileTimeToLocal(uint64_t fileTime, int out6[6]);
// GetTempPathA shape: CP932, with a trailing separator; the length, the
// needed size when the buffer is too small, or 0.
int PlatGetTempPath(int size, char* buffer);
// GetTempFileNameA shape: <dir>\<prefix up to 3 chars><hex>.tmp into out
// (260 bytes). unique 0 creates a new empty file with a fresh number;
// otherwise only the name is made. 1 / 0.
int PlatGetTempFileName(const char* dir, const char* prefix, unsigned unique, char* out260);
