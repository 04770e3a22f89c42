/* The few POSIX calls the tests, examples and fuzz drivers use that the
 * Windows C runtime names differently or lacks. The Windows build puts this
 * header before every source of theirs (cmake/windows.cmake); the engine
 * itself never sees it. C and C++. */
#pragma once
#ifdef _WIN32
#include <direct.h>
#include <errno.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* Windows keeps no empty variables: setting one to "" removes it. */
static inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}
static inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

/* Folders have no permission bits here; the mode is ignored. */
#define mkdir(path, mode) _mkdir(path)

/* mkdtemp: the XXXXXX made unique, and the folder made. */
static inline char* mkdtemp(char* pattern) {
  size_t n = strlen(pattern);
  if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return NULL;
  }
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned seed = (unsigned)_getpid() * 2654435761u;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned x = seed + (unsigned)attempt * 40503u + (unsigned)rand();
    for (size_t i = n - 6; i < n; ++i) {
      pattern[i] = digits[x % 36];
      x = x / 36 + 7919u * (unsigned)i;
    }
    if (_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return NULL;
  }
  return NULL;
}
#endif
