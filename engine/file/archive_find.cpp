// Find over an archive folder, with the engine's wildcard rule.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/file/archive.h"
#include "engine/file/charset.h"
#include "engine/file/path.h"

namespace {

// Fills `out` for entry `index` of the folder (-2 ".", -1 "..").
int Report(ArchiveFind* f, int64_t index, FileFindData* out, char* upperName, size_t upperSize) {
  if (index < 0) {
    const char* name = index == -2 ? "." : "..";
    std::strcpy(upperName, name);
    if (out) {
      std::memset(out, 0, sizeof(*out));
      std::strcpy(out->name, name);
      out->isDirectory = 1;
    }
    return 0;
  }
  ArchiveFileEntry e;
  if (GetArchiveDirEntry(f->reader, f->folder, uint32_t(index), &e) < 0) return -1;
  // The upper-case name is always filled because Advance matches against it; out gets the name as
  // written.
  if (GetArchiveEntryName(f->reader, e, 0, upperName, upperSize) < 0) return -1;
  if (out) {
    std::memset(out, 0, sizeof(*out));
    GetArchiveEntryName(f->reader, e, 1, out->name, sizeof(out->name));
    out->isDirectory = (e.attributes & ARCHIVE_ATTR_DIRECTORY) ? 1 : 0;
    out->sizeLow = out->isDirectory ? 0 : e.size;
    out->sizeHigh = 0;
    FileTimeToFindTime(e.creationTime, &out->creationTime);
    FileTimeToFindTime(e.writeTime, &out->lastWriteTime);
  }
  return 0;
}

// Advances to the next matching item; 0 when one was reported.
int Advance(ArchiveFind* f, FileFindData* out) {
  ArchiveDirRecord d;
  if (GetArchiveDirRecord(f->reader, f->folder, &d) < 0) return -1;
  while (f->next < int64_t(d.count)) {
    int64_t index = f->next++;
    if (index == -1 && f->folder == 0) continue;   // the root has no ".."
    char upper[FILE_PATH_MAX];
    // Each candidate is named once without out to test the pattern, and only a match is reported
    // into out, so out is untouched by items that fail.
    if (Report(f, index, nullptr, upper, sizeof(upper)) < 0) return -1;
    if (MatchWildcard(upper, f->pattern)) return Report(f, index, out, upper, sizeof(upper));
  }
  return -1;
}

}  // namespace

// Compares character by character, with CharBytes giving one or two bytes per character;
// comparison is byte-exact, so callers pass upper-case copies.
int MatchWildcard(const char* name, const char* pattern) {
  const char* n = name;
  const char* p = pattern;
  for (;;) {
    if (!*n && !*p) return 1;
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return 1;
      int w = CharBytes(p);
      // No backtracking: the first following occurrence decides.
      for (;;) {
        if (!*n) return 0;
        int nw = CharBytes(n);
        if (nw == w && std::memcmp(n, p, w) == 0) break;
        n += nw;
      }
      // Example: "A.B.TXT" against "*.TXT" stops the scan at the first '.', then compares "B.TXT"
      // with "TXT" and fails at 'B'.
      n += w;
      p += w;
    } else if (!*n || !*p) {
      return 0;
    } else if (CharBytes(p) == 2) {
      if (n[0] != p[0] || n[1] != p[1]) return 0;
      n += 2;
      p += 2;
    } else if (*p == '?') {
      ++n;
      ++p;
    } else {
      if (*n != *p) return 0;
      ++n;
      ++p;
    }
    // When one string ends before the other the match fails at once, so a pattern without a
    // trailing star must use up the whole name.
    if (!*n != !*p) return 0;
  }
}

ArchiveFind* ArchiveFindFirst(ArchiveReader* r, const char* pattern, FileFindData* out) {
  if (!r || !r->open || !pattern) return nullptr;
  size_t len = std::strlen(pattern);
  if (len >= FILE_PATH_MAX) return nullptr;
  char folder[FILE_PATH_MAX], name[FILE_PATH_MAX];
  int cut = -1;
  // The last '\', '/' or ':' splits folder from name; stepping by CharBytes keeps the second byte
  // of a two-byte character from being taken for a separator.
  for (size_t i = 0; i < len;) {
    char c = pattern[i];
    if (c == '\\' || c == '/' || c == ':') cut = int(i);
    i += CharBytes(pattern + i);
  }
  std::memcpy(folder, pattern, cut > 0 ? size_t(cut) : 0);
  folder[cut > 0 ? cut : 0] = 0;
  // With no separator, cut is -1, the folder is empty and the whole pattern is the name.
  std::strcpy(name, pattern + cut + 1);
  if (std::strlen(name) >= 256) return nullptr;
  UpperCasePath(folder, r->charSet);
  UpperCasePath(name, r->charSet);

  uint32_t dir = r->currentDir;
  if (cut >= 0) {
    // A pattern like "\*" names the root. The walk leaves the reader's own
    // current folder alone, so finds need no lock.
    const char* walk = cut == 0 ? "\\" : folder;
    if (WalkArchiveDir(r, walk, &dir) < 0) return nullptr;
  }
  auto* f = static_cast<ArchiveFind*>(QV_ALLOC_ZERO(sizeof(ArchiveFind)));
  if (!f) return nullptr;
  f->reader = r;
  std::strcpy(f->pattern, name);
  f->folder = dir;
  f->next = -2;
  // A find that matches nothing frees its record and returns null, so a non-null result has
  // already reported its first item.
  if (Advance(f, out) < 0) {
    QV_FREE(f);
    return nullptr;
  }
  return f;
}

int ArchiveFindNext(ArchiveFind* f, FileFindData* out) { return f ? Advance(f, out) : -1; }

int ArchiveFindEnd(ArchiveFind* f) {
  if (!f) return -1;
  QV_FREE(f);
  return 0;
}
