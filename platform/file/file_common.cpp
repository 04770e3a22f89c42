// The parts of the file service that are the same on every system, written
// over its own calls.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/file/file_system.h"
#include "platform/text.h"

void CopyFindName(const char* utf8Name, PlatFindData* data) {
  std::string name = PlatUtf8ToText(utf8Name);
  size_t n = name.size() < sizeof(data->name) - 1 ? name.size() : sizeof(data->name) - 1;
  // Keep a double-byte character whole when the name has to be cut.
  size_t i = 0;
  while (i < n) i += PlatIsTextLeadByte(static_cast<unsigned char>(name[i])) ? 2 : 1;
  // i passes n only when the character starting at n-1 is double-byte; e.g. n = 259 with a lead
  // byte at 258 gives i = 260, so n drops to 258 and the lone lead byte is dropped.
  if (i > n) n = i - 2;
  std::memcpy(data->name, name.data(), n);
  data->name[n] = 0;
}

int PlatGetTempFileName(const char* dir, const char* prefix, unsigned unique, char* out260) {
  if (!dir || !out260) return 0;
  std::string base = dir;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  static std::atomic<unsigned> counter{SystemProcessId()};
  for (int attempt = 0; attempt < 65536; attempt++) {
    // With unique 0, numbers come from the shared counter, seeded from the process id; only its
    // low 16 bits are used and 0 is skipped, so names run 1 to FFFF.
    unsigned n = unique ? unique : (counter.fetch_add(1) & 0xFFFF);
    if (n == 0) continue;
    char name[32];
    std::snprintf(name, sizeof(name), "%X.tmp", n);
    std::string full = base + pre + name;
    if (full.size() >= 260) return 0;
    if (unique) {
      std::memcpy(out260, full.c_str(), full.size() + 1);
      return 1;
    }
    PlatHandle h = PlatCreateFile(full.c_str(), PLAT_GENERIC_WRITE, 0, PLAT_CREATE_NEW, PLAT_FILE_ATTRIBUTE_NORMAL);
    if (h == PLAT_INVALID_HANDLE) {
      // CREATE_NEW fails with FILE_EXISTS on a taken name, so only that error moves on to the next
      // number; any other failure ends the call.
      if (PlatGetLastError() == PLAT_ERROR_FILE_EXISTS) continue;
      return 0;
    }
    PlatCloseHandle(h);
    std::memcpy(out260, full.c_str(), full.size() + 1);
    return 1;
  }
  return 0;
}
