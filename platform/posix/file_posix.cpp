// Win32-shaped files, directories and find handles over POSIX.
#include "platform/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/file/file_system.h"
#include "platform/text.h"

namespace {
// Per thread, read back by PlatGetLastError. Most calls below set it on both success and failure.
thread_local int t_lastError = 0;

// A file handle is the address of one of these. It owns the descriptor until PlatCloseHandle.
struct FileObject {
  int fd;
};
// All matches are listed and stat'ed when the search starts. next is the index of the entry the
// next PlatFindNextFile returns.
struct FindObject {
  std::vector<PlatFindData> entries;
  size_t next;
};

// Handles are checked against the live set, so a stale or made-up value
// fails with an error instead of touching freed memory.
std::mutex g_handleLock;
// The sets are built on first use. Every insert, erase and lookup takes g_handleLock.
std::unordered_set<intptr_t>& LiveFiles() { static std::unordered_set<intptr_t> s; return s; }
std::unordered_set<intptr_t>& LiveFinds() { static std::unordered_set<intptr_t> s; return s; }

void SetError(int e) { t_lastError = e; }
// parentMissing turns ENOENT into path-not-found, so a missing directory reads differently from a
// missing last component, as Resolve reports it.
int ErrnoToError(int e, bool parentMissing = false) {
  switch (e) {
    case ENOENT: return parentMissing ? PLAT_ERROR_PATH_NOT_FOUND : PLAT_ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return PLAT_ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: return PLAT_ERROR_ACCESS_DENIED;
    case EEXIST: return PLAT_ERROR_FILE_EXISTS;
    case ENOTEMPTY: return PLAT_ERROR_DIR_NOT_EMPTY;
    case EBADF: return PLAT_ERROR_INVALID_HANDLE;
    case EINVAL: return PLAT_ERROR_INVALID_PARAMETER;
    default: return PLAT_ERROR_GEN_FAILURE;
  }
}

FileObject* LookupFile(PlatHandle h) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  if (LiveFiles().count(h) == 0) return nullptr;
  return reinterpret_cast<FileObject*>(h);
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Folds ASCII letters only; bytes of multibyte characters are compared exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Splits a CP932 path into UTF-8 components. A separator is a '\' or '/'
// byte that is not the trail byte of a double-byte character. A leading
// drive ("C:") is dropped: the file system has one root.
bool SplitPath(const char* path, bool* rooted, std::vector<std::string>* parts) {
  // A null or empty path, or one of 4096 bytes or more, is rejected.
  if (!path || !*path) return false;
  size_t len = std::strlen(path);
  if (len >= 4096) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(path);
  size_t i = 0;
  // OR-ing 0x20 folds an ASCII upper-case letter to lower case, so both "C:" and "c:" are seen as
  // a drive and skipped.
  if (len >= 2 && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':') i = 2;
  *rooted = i < len && IsSep(path[i]);
  // "C:data\a.txt" is rooted and yields the parts data and a.txt, so it resolves under "/".
  if (i == 2 && !*rooted) *rooted = true;   // "C:name" is taken from the root too
  std::string piece;
  // Reaching the end acts as a final separator, which flushes the last piece. Empty pieces are
  // dropped, so "a//b" yields a and b.
  while (i <= len) {
    if (i == len || IsSep(path[i])) {
      if (!piece.empty()) parts->push_back(PlatTextToUtf8(piece.c_str()));
      piece.clear();
      i++;
      continue;
    }
    // A lead byte always takes the following byte with it, so a trail byte of 0x5C is never read
    // as a separator. A lead byte at the very end stays as a single byte.
    if (PlatIsTextLeadByte(s[i]) && i + 1 < len) {
      piece += path[i];
      piece += path[i + 1];
      i += 2;
    } else {
      piece += path[i++];
    }
  }
  return true;
}

// Finds the entry of dir whose name equals name without regard to ASCII
// case. Exact matches are preferred by the caller; among several case
// variants the first in byte order wins, so the answer is stable.
bool FindNoCase(const std::string& dir, const std::string& name, std::string* found) {
  // An empty dir means the current folder. A folder that cannot be opened counts as no match.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    // Keeps the smallest matching name by strcmp. For "ReadMe" with both "README" and "readme"
    // present, "README" wins, because upper case sorts first.
    if (EqualNoCase(name, e->d_name) && (!any || std::strcmp(e->d_name, found->c_str()) < 0)) {
      *found = e->d_name;
      any = true;
    }
  }
  closedir(d);
  return any;
}

// Resolves an engine path to a file-system path. Every component that does
// not exist exactly is replaced by its case-insensitive match; the rest
// (a file about to be created) is kept as written. *parentMissing tells a
// missing directory from a missing last component.
bool Resolve(const char* path, std::string* out, bool* parentMissing = nullptr) {
  bool rooted = false;
  std::vector<std::string> parts;
  if (!SplitPath(path, &rooted, &parts)) return false;
  // A relative path starts from "", so its first component stands alone, as in "data/x".
  std::string result = rooted ? "/" : "";
  bool missing = false;
  for (size_t i = 0; i < parts.size(); i++) {
    const std::string& p = parts[i];
    std::string next = result;
    if (!next.empty() && next.back() != '/') next += '/';
    std::string candidate = next + p;
    struct stat st;
    // lstat is used so a dangling symlink still counts as an exact match. Once a directory is
    // missing, and for "." and "..", components are kept as written.
    if (!missing && p != "." && p != ".." && lstat(candidate.empty() ? "." : candidate.c_str(), &st) != 0) {
      std::string match;
      // With no case match, a missing last component stays as written (a file to be created),
      // while a missing middle one marks the parent as missing.
      if (FindNoCase(result, p, &match)) candidate = next + match;
      else if (i + 1 < parts.size()) missing = true;
    }
    result = candidate;
  }
  if (result.empty()) result = ".";
  if (parentMissing) *parentMissing = missing;
  *out = result;
  return true;
}

// 11644473600 is the number of seconds from 1601 to 1970; the result is in 100 ns units. Unix time
// 0 gives 116444736000000000.
uint64_t ToFileTime(const timespec& ts) {
  return (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + ts.tv_nsec / 100;
}

void FillFindData(const struct stat& st, const char* utf8Name, PlatFindData* data) {
  std::memset(data, 0, sizeof(*data));
  // Every non-directory gets the archive attribute; no hidden or system bits are ever set.
  data->attributes = S_ISDIR(st.st_mode) ? PLAT_FILE_ATTRIBUTE_DIRECTORY : PLAT_FILE_ATTRIBUTE_ARCHIVE;
  // Read-only depends only on the owner's write bit, whoever runs the program.
  if (!(st.st_mode & S_IWUSR)) data->attributes |= PLAT_FILE_ATTRIBUTE_READONLY;
  // creationTime is filled from st_ctim, the time of the last status change.
  data->creationTime = ToFileTime(st.st_ctim);
  data->lastAccessTime = ToFileTime(st.st_atim);
  data->lastWriteTime = ToFileTime(st.st_mtim);
  // Directories always report size 0.
  data->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  CopyFindName(utf8Name, data);
}

// '*' and '?' wildcards, ASCII case folded, over UTF-8 bytes.
bool WildMatch(const char* pat, const char* s) {
  // star and resume remember the last '*' and the text position it started at. On a mismatch the
  // star takes one more byte and matching retries from there.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    if (*pat == '*') { star = pat++; resume = s; continue; }
    if (*pat == '?' || (*pat && AsciiLower(*pat) == AsciiLower(*s))) {
      // '?' consumes a whole UTF-8 sequence judged by its lead byte, so a lead byte of 0xE3 eats 3
      // bytes. It stops early at the terminator.
      if (*pat == '?') {   // one character, not one byte
        unsigned char c = static_cast<unsigned char>(*s);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        while (n-- > 0 && *s) s++;
        pat++;
        continue;
      }
      pat++; s++;
      continue;
    }
    if (star) { pat = star + 1; s = ++resume; continue; }
    return false;
  }
  while (*pat == '*') pat++;
  return *pat == 0;
}
}  // namespace

int PlatGetLastError() { return t_lastError; }

// Fails with an empty string unless the path and its terminator fit. "/tmp" needs an outSize of at
// least 5.
int PlatResolvePath(const char* path, char* utf8Out, int outSize) {
  std::string r;
  if (!utf8Out || outSize <= 0) return 0;
  utf8Out[0] = 0;
  if (!Resolve(path, &r) || static_cast<int>(r.size()) >= outSize) return 0;
  std::memcpy(utf8Out, r.c_str(), r.size() + 1);
  return 1;
}

// The share mode and the flags argument are ignored.
PlatHandle PlatCreateFile(const char* path, uint32_t access, uint32_t, uint32_t disposition, uint32_t) {
  std::string real;
  bool parentMissing = false;
  if (!Resolve(path, &real, &parentMissing)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return PLAT_INVALID_HANDLE; }
  int flags = O_CLOEXEC;
  bool rd = access & PLAT_GENERIC_READ, wr = access & PLAT_GENERIC_WRITE;
  // With neither read nor write requested, the file is opened read-only.
  flags |= (rd && wr) ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case PLAT_CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case PLAT_CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case PLAT_OPEN_EXISTING: break;
    case PLAT_OPEN_ALWAYS: flags |= O_CREAT; break;
    case PLAT_TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetError(PLAT_ERROR_INVALID_PARAMETER); return PLAT_INVALID_HANDLE;
  }
  // Truncating needs write access; O_TRUNC with O_RDONLY is unspecified in POSIX.
  if ((flags & O_TRUNC) && !wr) { SetError(PLAT_ERROR_INVALID_PARAMETER); return PLAT_INVALID_HANDLE; }
  struct stat before;
  // Checked before open, so a directory is refused and the later ALREADY_EXISTS report knows
  // whether the file was there. stat follows symlinks.
  bool existed = stat(real.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) { SetError(PLAT_ERROR_ACCESS_DENIED); return PLAT_INVALID_HANDLE; }
  // The mode 0644, less the umask, applies only when a file is created.
  int fd = open(real.c_str(), flags, 0644);
  if (fd < 0) { SetError(ErrnoToError(errno, parentMissing)); return PLAT_INVALID_HANDLE; }
  FileObject* f = new (std::nothrow) FileObject{fd};
  if (!f) { close(fd); SetError(PLAT_ERROR_GEN_FAILURE); return PLAT_INVALID_HANDLE; }
  PlatHandle h = reinterpret_cast<PlatHandle>(f);
  {
    std::lock_guard<std::mutex> lock(g_handleLock);
    LiveFiles().insert(h);
  }
  // CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed but leave ALREADY_EXISTS as the last
  // error, as CreateFile does.
  bool reportsExisting = existed && (disposition == PLAT_CREATE_ALWAYS || disposition == PLAT_OPEN_ALWAYS);
  SetError(reportsExisting ? PLAT_ERROR_ALREADY_EXISTS : PLAT_ERROR_SUCCESS);
  return h;
}

int PlatReadFile(PlatHandle h, void* buffer, uint32_t bytes, uint32_t* done) {
  if (done) *done = 0;
  FileObject* f = LookupFile(h);
  // A null buffer with a non-zero size is reported as an invalid handle.
  if (!f || (!buffer && bytes)) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
  uint32_t total = 0;
  // read may return less than asked, so the loop repeats. End of file still returns 1 with *done
  // short; an error returns 0 with the partial count.
  while (total < bytes) {
    ssize_t n = read(f->fd, static_cast<char*>(buffer) + total, bytes - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { SetError(ErrnoToError(errno)); if (done) *done = total; return 0; }
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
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
    ssize_t n = write(f->fd, static_cast<const char*>(buffer) + total, bytes - total);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write also ends with failure, so the loop cannot spin.
    if (n <= 0) { SetError(ErrnoToError(errno)); if (done) *done = total; return 0; }
    total += static_cast<uint32_t>(n);
  }
  if (done) *done = total;
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

int64_t PlatSetFilePointer(PlatHandle h, int64_t distance, int origin) {
  FileObject* f = LookupFile(h);
  if (!f) { SetError(PLAT_ERROR_INVALID_HANDLE); return -1; }
  // Any other origin is an invalid parameter.
  int whence = origin == PLAT_FILE_BEGIN ? SEEK_SET : origin == PLAT_FILE_CURRENT ? SEEK_CUR
             : origin == PLAT_FILE_END ? SEEK_END : -1;
  if (whence < 0) { SetError(PLAT_ERROR_INVALID_PARAMETER); return -1; }
  // Returns the new offset from the start; a seek before the start fails.
  off_t r = lseek(f->fd, static_cast<off_t>(distance), whence);
  if (r < 0) { SetError(PLAT_ERROR_INVALID_PARAMETER); return -1; }
  SetError(PLAT_ERROR_SUCCESS);
  return static_cast<int64_t>(r);
}

int64_t PlatGetFileSize(PlatHandle h) {
  FileObject* f = LookupFile(h);
  struct stat st;
  // fstat on the open descriptor, so bytes already written through this handle count.
  if (!f || fstat(f->fd, &st) != 0) { SetError(PLAT_ERROR_INVALID_HANDLE); return -1; }
  SetError(PLAT_ERROR_SUCCESS);
  return static_cast<int64_t>(st.st_size);
}

int PlatFlushFileBuffers(PlatHandle h) {
  FileObject* f = LookupFile(h);
  if (!f) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
  // Pushes the file's data to the device through fsync.
  return fsync(f->fd) == 0 ? 1 : 0;
}

int PlatCloseHandle(PlatHandle h) {
  FileObject* f;
  {
    std::lock_guard<std::mutex> lock(g_handleLock);
    // Erasing under the lock means a second close of the same value fails instead of deleting
    // twice. The close and delete then run unlocked, as no lookup can find the handle any more.
    if (LiveFiles().erase(h) == 0) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
    f = reinterpret_cast<FileObject*>(h);
  }
  close(f->fd);
  delete f;
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

PlatHandle PlatFindFirstFile(const char* pattern, PlatFindData* data) {
  if (!pattern || !data) { SetError(PLAT_ERROR_INVALID_PARAMETER); return PLAT_INVALID_HANDLE; }
  // Split off the last component (the mask) at the last real separator.
  size_t len = std::strlen(pattern);
  if (len == 0 || len >= 4096) { SetError(PLAT_ERROR_INVALID_PARAMETER); return PLAT_INVALID_HANDLE; }
  // Finds the last separator, skipping the trail bytes of double-byte characters as SplitPath
  // does.
  size_t lastSep = std::string::npos;
  for (size_t i = 0; i < len; i++) {
    if (PlatIsTextLeadByte(static_cast<unsigned char>(pattern[i])) && i + 1 < len) { i++; continue; }
    if (IsSep(pattern[i])) lastSep = i;
  }
  std::string dirPart = lastSep == std::string::npos ? std::string() : std::string(pattern, lastSep + 1);
  // "C:*.txt" has no separator: the directory part becomes "C:", which resolves to "/", and the
  // mask becomes "*.txt".
  if (dirPart.empty() && len >= 2 && pattern[1] == ':') dirPart = std::string(pattern, 2);
  std::string mask = PlatTextToUtf8(pattern + (lastSep == std::string::npos ? dirPart.size() : lastSep + 1));
  std::string dir;
  bool parentMissing = false;
  // With no directory part, the search runs in the current folder.
  if (dirPart.empty()) dir = ".";
  else if (!Resolve(dirPart.c_str(), &dir, &parentMissing)) { SetError(PLAT_ERROR_PATH_NOT_FOUND); return PLAT_INVALID_HANDLE; }
  // A pattern ending in a separator has an empty mask and finds nothing.
  if (mask.empty()) { SetError(PLAT_ERROR_FILE_NOT_FOUND); return PLAT_INVALID_HANDLE; }
  DIR* d = opendir(dir.c_str());
  if (!d) { SetError(PLAT_ERROR_PATH_NOT_FOUND); return PLAT_INVALID_HANDLE; }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (WildMatch(mask.c_str(), e->d_name)) names.push_back(e->d_name);
  }
  closedir(d);
  // A name without wildcards that exists exactly answers only itself.
  bool wild = mask.find_first_of("*?") != std::string::npos;
  if (!wild) {
    auto exact = std::find(names.begin(), names.end(), mask);
    if (exact != names.end()) names = {mask};
    else if (names.size() > 1) names.resize(1);
  }
  // Sorted by bytes, so results do not depend on readdir order. "." and ".." are listed when the
  // mask matches them, as "*" does.
  std::sort(names.begin(), names.end());
  FindObject* f = new (std::nothrow) FindObject;
  if (!f) { SetError(PLAT_ERROR_GEN_FAILURE); return PLAT_INVALID_HANDLE; }
  f->next = 0;
  for (const std::string& n : names) {
    std::string full = dir + (dir.back() == '/' ? "" : "/") + n;
    struct stat st;
    // stat follows links; lstat keeps a broken link listed. Names that vanished since the listing
    // are skipped.
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
    PlatFindData fd;
    FillFindData(st, n.c_str(), &fd);
    f->entries.push_back(fd);
  }
  // A handle exists only when at least one entry was found. The first entry is returned here, so
  // FindNext starts at index 1.
  if (f->entries.empty()) { delete f; SetError(PLAT_ERROR_FILE_NOT_FOUND); return PLAT_INVALID_HANDLE; }
  *data = f->entries[f->next++];
  PlatHandle h = reinterpret_cast<PlatHandle>(f);
  {
    std::lock_guard<std::mutex> lock(g_handleLock);
    LiveFinds().insert(h);
  }
  SetError(PLAT_ERROR_SUCCESS);
  return h;
}

int PlatFindNextFile(PlatHandle find, PlatFindData* data) {
  // The whole call holds the lock, so PlatFindClose cannot free the object mid-read.
  std::lock_guard<std::mutex> lock(g_handleLock);
  if (LiveFinds().count(find) == 0 || !data) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
  FindObject* f = reinterpret_cast<FindObject*>(find);
  if (f->next >= f->entries.size()) { SetError(PLAT_ERROR_NO_MORE_FILES); return 0; }
  *data = f->entries[f->next++];
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

int PlatFindClose(PlatHandle find) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  if (LiveFinds().erase(find) == 0) { SetError(PLAT_ERROR_INVALID_HANDLE); return 0; }
  delete reinterpret_cast<FindObject*>(find);
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// The name reported is the last component of the resolved path, so it carries the on-disk case.
int PlatGetFileInfo(const char* path, PlatFindData* data) {
  std::string real;
  struct stat st;
  if (!data || !Resolve(path, &real) || stat(real.c_str(), &st) != 0) {
    SetError(PLAT_ERROR_FILE_NOT_FOUND);
    return 0;
  }
  size_t slash = real.find_last_of('/');
  FillFindData(st, slash == std::string::npos ? real.c_str() : real.c_str() + slash + 1, data);
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

uint32_t PlatGetFileAttributes(const char* path) {
  PlatFindData d;
  // Any failure gives PLAT_INVALID_FILE_ATTRIBUTES, with FILE_NOT_FOUND as the last error.
  if (!PlatGetFileInfo(path, &d)) return PLAT_INVALID_FILE_ATTRIBUTES;
  return d.attributes;
}

int PlatCreateDirectory(const char* path) {
  std::string real;
  bool parentMissing = false;
  if (!Resolve(path, &real, &parentMissing)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  // Any other errno is mapped as if the parent were missing, since ENOENT from mkdir can only mean
  // that.
  if (mkdir(real.c_str(), 0755) != 0) {
    SetError(errno == EEXIST ? PLAT_ERROR_ALREADY_EXISTS : ErrnoToError(errno, true));
    return 0;
  }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// Takes an OS path, not an engine path, and creates every '/'-ended prefix. "/a/b" tries "/a",
// then "/a/b"; starting at 1 skips the empty prefix before a leading '/'. The final stat checks
// for a directory, since EEXIST also covers a plain file. The last error is not set.
int PlatMakeFolders(const char* osPath) {
  if (!osPath || !*osPath) return 0;
  std::string path(osPath);
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return 0;
  }
  struct stat st;
  return stat(osPath, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int PlatRemoveDirectory(const char* path) {
  std::string real;
  if (!Resolve(path, &real)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  if (rmdir(real.c_str()) != 0) { SetError(ErrnoToError(errno)); return 0; }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

int PlatDeleteFile(const char* path) {
  std::string real;
  bool parentMissing = false;
  if (!Resolve(path, &real, &parentMissing)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  struct stat st;
  // lstat is used, so a symlink to a directory is unlinked itself while a real directory is
  // refused.
  if (lstat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) { SetError(PLAT_ERROR_ACCESS_DENIED); return 0; }
  if (unlink(real.c_str()) != 0) { SetError(ErrnoToError(errno, parentMissing)); return 0; }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

int PlatMoveFile(const char* from, const char* to) {
  std::string a, b;
  if (!Resolve(from, &a) || !Resolve(to, &b)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  struct stat st;
  // The destination must not exist, as MoveFile requires; rename alone would replace it.
  if (lstat(b.c_str(), &st) == 0) { SetError(PLAT_ERROR_ALREADY_EXISTS); return 0; }
  if (rename(a.c_str(), b.c_str()) != 0) { SetError(ErrnoToError(errno)); return 0; }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// When the buffer is null or too small, returns the size needed including the terminator.
// Otherwise returns the length without it, in the engine's text encoding.
int PlatGetCurrentDirectory(int bufferSize, char* buffer) {
  std::vector<char> cwd(PATH_MAX + 1);
  if (!getcwd(cwd.data(), cwd.size())) { SetError(ErrnoToError(errno)); return 0; }
  std::string cp = PlatUtf8ToText(cwd.data());
  int need = static_cast<int>(cp.size()) + 1;
  if (!buffer || bufferSize < need) return need;
  std::memcpy(buffer, cp.c_str(), need);
  SetError(PLAT_ERROR_SUCCESS);
  return need - 1;
}

int PlatSetCurrentDirectory(const char* path) {
  std::string real;
  if (!Resolve(path, &real)) { SetError(PLAT_ERROR_INVALID_PARAMETER); return 0; }
  if (chdir(real.c_str()) != 0) { SetError(ErrnoToError(errno)); return 0; }
  SetError(PLAT_ERROR_SUCCESS);
  return 1;
}

// Times before 1970 are rejected. Sub-second parts are dropped, and the six fields are local year,
// month 1..12, day, hour, minute, second.
int PlatFileTimeToLocal(uint64_t fileTime, int out6[6]) {
  if (!out6 || fileTime < 116444736000000000ull) return 0;
  time_t t = static_cast<time_t>((fileTime - 116444736000000000ull) / 10000000ull);
  struct tm lt;
  if (!localtime_r(&t, &lt)) return 0;
  out6[0] = lt.tm_year + 1900;
  out6[1] = lt.tm_mon + 1;
  out6[2] = lt.tm_mday;
  out6[3] = lt.tm_hour;
  out6[4] = lt.tm_min;
  out6[5] = lt.tm_sec;
  return 1;
}

// Uses TMPDIR, or "/tmp" when it is unset or empty, always with a trailing '/'. Returns sizes by
// the same rule as PlatGetCurrentDirectory.
int PlatGetTempPath(int size, char* buffer) {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  std::string cp = PlatUtf8ToText(dir);
  if (cp.empty()) return 0;   // nothing to name in the engine's encoding
  if (cp.back() != '/') cp += '/';
  int need = static_cast<int>(cp.size()) + 1;
  if (!buffer || size < need) return need;
  std::memcpy(buffer, cp.c_str(), need);
  return need - 1;
}

// The POSIX process id, cast to unsigned.
unsigned SystemProcessId() { return static_cast<unsigned>(getpid()); }
