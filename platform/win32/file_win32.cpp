// Files, directories and find handles over the Win32 wide-character file
// calls. Engine paths (CP932, or UTF-8 in UTF-8 mode) become UTF-16 through
// the engine's own tables, so a name means the same file whatever code page
// the system runs in; the file system itself ignores case.
#include "platform/file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/file/file_system.h"
#include "platform/text.h"
#include "platform/win32/win32.h"

namespace {
// Error code of the last Plat call made on this thread. PlatGetLastError reads it, so each thread
// sees only its own failures.
thread_local int t_lastError = 0;

// Its heap address is the PlatHandle given to callers. It owns the Win32 handle until
// PlatCloseHandle erases it from LiveFiles and deletes it.
struct FileObject {
  HANDLE handle;
};
// A sorted snapshot of one listing. next is the index of the entry the following PlatFindNextFile
// returns; it is 1 once PlatFindFirstFile has handed out entry 0.
struct FindObject {
  std::vector<PlatFindData> entries;
  size_t next;
};

// Handles are checked against the live set, so a stale or made-up value
// fails with an error instead of touching freed memory or another object
// that the system gave the same value.
std::mutex g_handleLock;
// Function-local statics are built on first use, whatever order static initialisation runs in.
// Every access to either set is made while holding g_handleLock.
std::unordered_set<intptr_t>& LiveFiles() { static std::unordered_set<intptr_t> s; return s; }
std::unordered_set<intptr_t>& LiveFinds() { static std::unordered_set<intptr_t> s; return s; }

// Sets both this thread's code and the system's last error, so GetLastError after a Plat call
// gives the same value.
void SetError(int e) { t_lastError = e; SetLastError(static_cast<DWORD>(e)); }
// Copies the system's code unchanged, so for these failures the engine code is the Win32 number
// itself.
void SetSystemError() { t_lastError = static_cast<int>(GetLastError()); }

// Returns the object only for a value PlatCreateFile handed out and PlatCloseHandle has not yet
// removed. Find handles live in the other set, so one passed here gives null.
FileObject* LookupFile(PlatHandle h) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  if (LiveFiles().count(h) == 0) return nullptr;
  return reinterpret_cast<FileObject*>(h);
}

// Both separators count, since the wide Win32 calls accept either.
bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

// The UTF-16 path of an engine path; false for an empty or overlong one.
bool WidePath(const char* path, std::wstring* out) {
  // A null path, an empty one, or one of 4096 bytes or more fails before any conversion; each
  // caller turns false into its own error code.
  if (!path || !*path || std::strlen(path) >= 4096) return false;
  *out = Win32Wide(PlatTextToUtf8(path));
  // A failed conversion gives an empty string, which is also reported as false.
  return !out->empty();
}

// Joins the two 32-bit halves into one count; for example, high 1 and low 5 give 4294967301.
uint64_t FileTime(const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// The attributes the engine knows; a plain file with none of them is NORMAL.
uint32_t EngineAttributes(DWORD a) {
  // The PLAT_ masks are applied directly to the Win32 bits, so each must equal its Win32 flag. Any
  // other bit is dropped.
  uint32_t known = a & (PLAT_FILE_ATTRIBUTE_READONLY | PLAT_FILE_ATTRIBUTE_HIDDEN | PLAT_FILE_ATTRIBUTE_DIRECTORY |
                        PLAT_FILE_ATTRIBUTE_ARCHIVE);
  // A file carrying only FILE_ATTRIBUTE_SYSTEM keeps none of the known bits, so it reports NORMAL.
  return known ? known : PLAT_FILE_ATTRIBUTE_NORMAL;
}

void FillFindData(const WIN32_FIND_DATAW& w, PlatFindData* data) {
  // Zeroing first leaves every field not set below at zero.
  std::memset(data, 0, sizeof(*data));
  data->attributes = EngineAttributes(w.dwFileAttributes);
  data->creationTime = FileTime(w.ftCreationTime);
  data->lastAccessTime = FileTime(w.ftLastAccessTime);
  data->lastWriteTime = FileTime(w.ftLastWriteTime);
  // A directory reports size 0, whatever its entry holds.
  bool dir = w.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  data->size = dir ? 0 : static_cast<uint64_t>(w.nFileSizeHigh) << 32 | w.nFileSizeLow;
  // The UTF-16 name goes through UTF-8 before CopyFindName stores it.
  CopyFindName(Win32Utf8(w.cFileName).c_str(), data);
}
}  // namespace

int PlatGetLastError() { return t_lastError; }

// Returns 1 and writes the NUL-terminated UTF-8 form of path, or 0. utf8Out is left empty on
// failure whenever it is usable. It uses the same conversion that the file calls make.
int PlatResolvePath(const char* path, char* utf8Out, int outSize) {
  if (!utf8Out || outSize <= 0) return 0;
  utf8Out[0] = 0;
  std::wstring w;
  if (!WidePath(path, &w)) return 0;
  std::string r = Win32Utf8(w.c_str());
  // The result must fit with its terminator. With outSize 8, a 7-byte result fits and an 8-byte
  // one fails.
  if (r.empty() || static_cast<int>(r.size()) >= outSize) return 0;
  std::memcpy(utf8Out, r.c_str(), r.size() + 1);
  return 1;
}

// The third and fifth arguments are ignored; the share mode and attributes are fixed below.
PlatHandle PlatCreateFile(const char* path, uint32_t access, uint32_t, uint32_t disposition, uint32_t) {
  std::wstring w;
  if (!WidePath(path, &w)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return PLAT_INVALID_HANDLE; }
  bool wr = access & PLAT_GENERIC_WRITE;
  // The PLAT_ dispositions go straight to CreateFileW, so they must equal the Win32 values and
  // form one range. The truncating modes need write access, so CREATE_ALWAYS with read access
  // alone is refused.
  if (disposition < PLAT_CREATE_NEW || disposition > PLAT_TRUNCATE_EXISTING ||
      ((disposition == PLAT_CREATE_ALWAYS || disposition == PLAT_TRUNCATE_EXISTING) && !wr)) {
    SetError(PLAT_ERROR_INVALID_PARAMETER);
    return PLAT_INVALID_HANDLE;
  }
  // Sharing is never refused, as on every system the engine runs on: one
  // part of the engine reading a file another part writes must not fail
  // on one system only.
  DWORD desired = (access & PLAT_GENERIC_READ ? GENERIC_READ : 0) | (wr ? GENERIC_WRITE : 0);
  HANDLE h = CreateFileW(w.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) { SetSystemError(); return PLAT_INVALID_HANDLE; }
  // Read at once after success, because a later call could overwrite it. CreateFileW leaves
  // ERROR_ALREADY_EXISTS here when an OPEN_ALWAYS or CREATE_ALWAYS open found an existing file.
  DWORD created = GetLastError();
  // Allocated only after the open succeeds. If allocation fails, the Win32 handle is closed and
  // not left open.
  FileObject* f = new (std::nothrow) FileObject{h};
  if (!f) { CloseHandle(h); SetError(PLAT_ERROR_GEN_FAILURE); return PLAT_INVALID_HANDLE; }
  PlatHandle result = reinterpret_cast<PlatHandle>(f);
  {
    std::lock_guard<std::mutex> lock(g_handleLock);
    // LookupFile accepts the value only from this insertion on.
    LiveFiles().insert(result);
  }
  // On success, the code still tells the caller whether the file already existed.
  SetError(created == ERROR_ALREADY_EXISTS ? PLAT_ERROR_ALREADY_EXISTS : PLAT_ERROR_SUCCESS);
  return result;
}

// ReadFile is repeated until all bytes arrive or it returns none. done holds the count read so
// far, even when the call fails.
int PlatReadFile(PlatHandle h, void* buffer, uint32_t bytes, uint32_t* done) {
  if (done) *done = 0;
  FileObject* f = LookupFile(h);
  // A null buffer with zero bytes succeeds and reads nothing. A null buffer with bytes fails with
  // the invalid-handle code.
  if (!f || (!buffer && bytes)) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
  uint32_t total = 0;
  while (total < bytes) {
    DWORD n = 0;
    if (!ReadFile(f->handle, static_cast<char*>(buffer) + total, bytes - total, &n, nullptr)) {
      SetSystemError();
      if (done) *done = total;
      return 0;
    }
    // Success with zero bytes is end of file. Asking for 100 bytes with 60 left gives done 60 and
    // a return of 1.
    if (n == 0) break;
    total += n;
  }
  if (done) *done = total;
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

int PlatWriteFile(PlatHandle h, const void* buffer, uint32_t bytes, uint32_t* done) {
  if (done) *done = 0;
  FileObject* f = LookupFile(h);
  if (!f || (!buffer && bytes)) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
  uint32_t total = 0;
  while (total < bytes) {
    DWORD n = 0;
    // A write that succeeds but moves no bytes counts as failure; otherwise the loop would never
    // end.
    if (!WriteFile(f->handle, static_cast<const char*>(buffer) + total, bytes - total, &n, nullptr) || n == 0) {
      SetSystemError();
      if (done) *done = total;
      return 0;
    }
    total += n;
  }
  if (done) *done = total;
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// Returns the new position from the start of the file, or -1.
int64_t PlatSetFilePointer(PlatHandle h, int64_t distance, int origin) {
  FileObject* f = LookupFile(h);
  if (!f) { SetError(PLAT_ERROR_INVALID_HANDLE); return -1; }
  // An unknown origin maps to a value rejected on the next line, so no undefined method reaches
  // SetFilePointerEx.
  DWORD method = origin == PLAT_FILE_BEGIN ? FILE_BEGIN : origin == PLAT_FILE_CURRENT ? FILE_CURRENT
               : origin == PLAT_FILE_END ? FILE_END : 0xFFFFFFFFu;
  if (method == 0xFFFFFFFFu) { SetError(PLAT_ERROR_INVALID_PARAMETER); return -1; }
  LARGE_INTEGER move, now;
  // distance is signed: -10 from PLAT_FILE_END puts the pointer 10 bytes before the end.
  move.QuadPart = distance;
  // A position before the start is refused with the same code as elsewhere.
  if (!SetFilePointerEx(f->handle, move, &now, method)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return -1; }
  SetError(PLAT_ERROR_SUCCESS);
  return now.QuadPart;
}

int64_t PlatGetFileSize(PlatHandle h) {
  FileObject* f = LookupFile(h);
  LARGE_INTEGER size;
  // A failure of GetFileSizeEx reports the same code as an unknown handle.
  if (!f || !GetFileSizeEx(f->handle, &size)) { SetError(PLAT_ERROR_INVALID_HANDLE); return -1; }
  SetError(PLAT_ERROR_SUCCESS);
  return size.QuadPart;
}

int PlatFlushFileBuffers(PlatHandle h) {
  FileObject* f = LookupFile(h);
  if (!f) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
  // The thread's code is not written here on either success or flush failure.
  return FlushFileBuffers(f->handle) ? 1 : 0;
}

int PlatCloseHandle(PlatHandle h) {
  FileObject* f;
  {
    std::lock_guard<std::mutex> lock(g_handleLock);
    // Erasing under the lock makes a second close of the same value fail instead of deleting
    // twice. The object is unreachable through LiveFiles once erased, so it is closed and deleted
    // outside the lock.
    if (LiveFiles().erase(h) == 0) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
    f = reinterpret_cast<FileObject*>(h);
  }
  CloseHandle(f->handle);
  delete f;
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// The whole listing is read at once and sorted by name, so the order is the
// same on every file system (NTFS, FAT, a Unix folder under another layer).
PlatHandle PlatFindFirstFile(const char* pattern, PlatFindData* data) {
  std::wstring w;
  if (!data || !WidePath(pattern, &w)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return PLAT_INVALID_HANDLE; }
  // A pattern ending in a separator names no file, so it fails before the system is asked.
  if (IsSep(w.back())) { SetError(PLAT_ERROR_FILE_NOT_FOUND); return PLAT_INVALID_HANDLE; }
  WIN32_FIND_DATAW found;
  // FindExInfoBasic skips the short name, which FillFindData never reads.
  HANDLE h = FindFirstFileExW(w.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // An invalid name and a non-directory in the path both become path not found. Any other
    // failure, such as no match, is file not found.
    SetError(e == ERROR_PATH_NOT_FOUND ? PLAT_ERROR_PATH_NOT_FOUND
             : e == ERROR_INVALID_NAME || e == ERROR_DIRECTORY ? PLAT_ERROR_PATH_NOT_FOUND
                                                                : PLAT_ERROR_FILE_NOT_FOUND);
    return PLAT_INVALID_HANDLE;
  }
  // Each entry's UTF-8 name is kept beside it only for the sort.
  std::vector<std::pair<std::string, PlatFindData>> listed;
  do {
    PlatFindData d;
    FillFindData(found, &d);
    listed.emplace_back(Win32Utf8(found.cFileName), d);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  // Compares UTF-8 bytes, so case counts: "B.txt" sorts before "a.txt" because 'B' is 0x42 and 'a'
  // is 0x61.
  std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  FindObject* f = new (std::nothrow) FindObject;
  // The listing is discarded, and data is left untouched.
  if (!f) { SetError(PLAT_ERROR_GEN_FAILURE); return PLAT_INVALID_HANDLE; }
  f->next = 0;
  // The first search returned at least one entry, so entries is never empty here and index 0
  // exists.
  for (const auto& entry : listed) f->entries.push_back(entry.second);
  *data = f->entries[f->next++];
  PlatHandle result = reinterpret_cast<PlatHandle>(f);
  {
    std::lock_guard<std::mutex> lock(g_handleLock);
    LiveFinds().insert(result);
  }
  SetError(PLAT_ERROR_SUCCESS);
  return result;
}

int PlatFindNextFile(PlatHandle find, PlatFindData* data) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  // The whole call holds the handle lock, so PlatFindClose cannot delete the object while an entry
  // is copied out.
  if (LiveFinds().count(find) == 0 || !data) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
  FindObject* f = reinterpret_cast<FindObject*>(find);
  // After the last entry, every call fails with NO_MORE_FILES; the handle stays live until
  // PlatFindClose.
  if (f->next >= f->entries.size()) { SetError(PLAT_ERROR_NO_MORE_FILES); return 0; }
  *data = f->entries[f->next++];
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

int PlatFindClose(PlatHandle find) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  if (LiveFinds().erase(find) == 0) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
  // The object is deleted after the erase and under the same lock, so PlatFindNextFile sees it
  // either whole or not at all.
  delete reinterpret_cast<FindObject*>(find);
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// Fills data for one path. Every failure, even a bad argument, reports file not found.
int PlatGetFileInfo(const char* path, PlatFindData* data) {
  std::wstring w;
  WIN32_FILE_ATTRIBUTE_DATA a;
  // Wildcards are refused because FindFirstFileW below would treat them as a pattern and return
  // the name of some match.
  if (!data || !WidePath(path, &w) || w.find_first_of(L"*?") != std::wstring::npos ||
      !GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &a)) {
    SetError(PLAT_ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Builds a find record from the attribute data, so one FillFindData serves both this call and
  // the listing.
  WIN32_FIND_DATAW f;
  std::memset(&f, 0, sizeof(f));
  f.dwFileAttributes = a.dwFileAttributes;
  f.ftCreationTime = a.ftCreationTime;
  f.ftLastAccessTime = a.ftLastAccessTime;
  f.ftLastWriteTime = a.ftLastWriteTime;
  f.nFileSizeHigh = a.nFileSizeHigh;
  f.nFileSizeLow = a.nFileSizeLow;
  // The name as the folder spells it, which may differ in case from the
  // path asked for; a root or a trailing separator keeps the last component.
  while (w.size() > 1 && IsSep(w.back())) w.pop_back();
  WIN32_FIND_DATAW spelled;
  // A search on the exact path gives the last component as the directory stores it.
  HANDLE h = FindFirstFileW(w.c_str(), &spelled);
  if (h != INVALID_HANDLE_VALUE) {
    std::memcpy(f.cFileName, spelled.cFileName, sizeof(f.cFileName));
    FindClose(h);
  } else {
    // As a fallback, the text after the last separator or colon is used as asked;
    // "data\Save01.DAT" gives "Save01.DAT".
    size_t cut = w.find_last_of(L"\\/:");
    std::wstring last = cut == std::wstring::npos ? w : w.substr(cut + 1);
    // Cut to MAX_PATH - 1 units, so it and its terminator fit in cFileName.
    last.resize(std::min<size_t>(last.size(), MAX_PATH - 1));
    std::memcpy(f.cFileName, last.c_str(), (last.size() + 1) * sizeof(wchar_t));
  }
  FillFindData(f, data);
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

uint32_t PlatGetFileAttributes(const char* path) {
  std::wstring w;
  // Refuses wildcards, as PlatGetFileInfo does. A failed attribute read below keeps the system's
  // code.
  if (!WidePath(path, &w) || w.find_first_of(L"*?") != std::wstring::npos) {
    SetError(PLAT_ERROR_FILE_NOT_FOUND);
    return PLAT_INVALID_FILE_ATTRIBUTES;
  }
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) { SetSystemError(); return PLAT_INVALID_FILE_ATTRIBUTES; }
  SetError(PLAT_ERROR_SUCCESS);
  return EngineAttributes(a);
}

int PlatCreateDirectory(const char* path) {
  std::wstring w;
  if (!WidePath(path, &w)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  // Creates one level only; a missing parent fails with the system's code.
  if (!CreateDirectoryW(w.c_str(), nullptr)) { SetSystemError(); return 0; }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// The path is already UTF-8 and goes to Win32Wide without PlatTextToUtf8. Each missing folder
// along it is created. Returns 1 only if the full path ends up a directory, and never sets the
// thread's code.
int PlatMakeFolders(const char* osPath) {
  if (!osPath || !*osPath) return 0;
  std::wstring path = Win32Wide(osPath);
  if (path.empty()) return 0;
  // Past the root: "C:\", "\\server\share\" or a leading separator.
  size_t start = 0;
  // A drive letter: for "C:\a\b", start is 2, then the separator skip moves it to 3.
  if (path.size() >= 2 && path[1] == L':') start = 2;
  // A UNC path: for "\\srv\share\a", start lands on the separator after share, so srv and share
  // are never created.
  if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
    size_t server = path.find_first_of(L"\\/", 2);
    start = server == std::wstring::npos ? path.size() : path.find_first_of(L"\\/", server + 1);
    if (start == std::wstring::npos) start = path.size();
  }
  while (start < path.size() && IsSep(path[start])) start++;
  // Runs to i == size so the full path is created too. For "C:\a\b" it creates "C:\a", then
  // "C:\a\b".
  for (size_t i = start; i <= path.size(); ++i) {
    if (i < path.size() && !IsSep(path[i])) continue;
    // Reached only when nothing follows the root, so the bare root is never passed to
    // CreateDirectoryW.
    if (i == start) continue;
    std::wstring prefix = path.substr(0, i);
    // An existing entry of that name is accepted at each step; the final check decides whether the
    // whole path is a directory.
    if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int PlatRemoveDirectory(const char* path) {
  std::wstring w;
  if (!WidePath(path, &w)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  if (!RemoveDirectoryW(w.c_str())) { SetSystemError(); return 0; }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

int PlatDeleteFile(const char* path) {
  std::wstring w;
  if (!WidePath(path, &w)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  DWORD a = GetFileAttributesW(w.c_str());
  // A directory is refused with ACCESS_DENIED before DeleteFileW. If the attributes cannot be
  // read, DeleteFileW is still tried and its code kept.
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) { SetError(PLAT_ERROR_ACCESS_DENIED); return 0; }
  if (!DeleteFileW(w.c_str())) { SetSystemError(); return 0; }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

int PlatMoveFile(const char* from, const char* to) {
  std::wstring a, b;
  if (!WidePath(from, &a) || !WidePath(to, &b)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  // MoveFileW does not replace an existing target. ERROR_FILE_EXISTS becomes the engine's
  // ALREADY_EXISTS, and other codes pass through.
  if (!MoveFileW(a.c_str(), b.c_str())) {
    DWORD e = GetLastError();
    SetError(e == ERROR_FILE_EXISTS ? PLAT_ERROR_ALREADY_EXISTS : static_cast<int>(e));
    return 0;
  }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// Returns the length without terminator on success, or the size with terminator when buffer is
// null or too small, or 0 on failure. "C:\Games" needs 9, so a bufferSize of 8 returns 9 and
// copies nothing.
int PlatGetCurrentDirectory(int bufferSize, char* buffer) {
  // The first call gives the size needed, terminator included.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) { SetSystemError(); return 0; }
  std::wstring w(n, L'\0');
  n = GetCurrentDirectoryW(n, w.data());
  // A count not below the buffer size is a further size request, not a length, so it is treated as
  // failure.
  if (n == 0 || n >= w.size()) { SetSystemError(); return 0; }
  w.resize(n);
  // No trailing separator, except that a drive's root keeps its own.
  if (w.size() > 3 && IsSep(w.back())) w.pop_back();
  // Converted to engine text through UTF-8.
  std::string cp = PlatUtf8ToText(Win32Utf8(w.c_str()).c_str());
  int need = static_cast<int>(cp.size()) + 1;
  // The size-needed answer leaves the thread's code as it was.
  if (!buffer || bufferSize < need) return need;
  std::memcpy(buffer, cp.c_str(), need);
  SetError(PLAT_ERROR_SUCCESS);
  return need - 1;
}

int PlatSetCurrentDirectory(const char* path) {
  std::wstring w;
  if (!WidePath(path, &w)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  if (!SetCurrentDirectoryW(w.c_str())) { SetSystemError(); return 0; }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// Turns a UTC file time into local year, month, day, hour, minute and second. Returns 0 for a null
// out6, a time below the fixed bound, or a failed conversion.
int PlatFileTimeToLocal(uint64_t fileTime, int out6[6]) {
  if (!out6 || fileTime < 116444736000000000ull) return 0;
  FILETIME utc, local;
  // Splits the count into halves, the reverse of FileTime.
  utc.dwLowDateTime = static_cast<DWORD>(fileTime);
  utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return 0;
  out6[0] = st.wYear;
  out6[1] = st.wMonth;
  out6[2] = st.wDay;
  out6[3] = st.wHour;
  out6[4] = st.wMinute;
  out6[5] = st.wSecond;
  return 1;
}

// Same returns as PlatGetCurrentDirectory, but the result always ends in a separator, and no path
// of this call sets the thread's code.
int PlatGetTempPath(int size, char* buffer) {
  wchar_t w[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, w);
  // A count above the buffer is a required size; it is refused, not retried.
  if (n == 0 || n > MAX_PATH + 1) return 0;
  std::string cp = PlatUtf8ToText(Win32Utf8(w).c_str());
  if (cp.empty()) return 0;
  // "C:\Temp" becomes "C:\Temp\".
  if (cp.back() != '\\' && cp.back() != '/') cp += '\\';
  int need = static_cast<int>(cp.size()) + 1;
  if (!buffer || size < need) return need;
  std::memcpy(buffer, cp.c_str(), need);
  return need - 1;
}

unsigned SystemProcessId() { return static_cast<unsigned>(GetCurrentProcessId()); }
