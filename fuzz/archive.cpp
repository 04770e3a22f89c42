// Archive reader fuzz target: the input is an archive file. It is opened in
// memory (and must come back unchanged on close) and from a file, every
// folder is walked and listed, and every member is opened and read whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/file/archive.h"
#include "engine/file/lz.h"

namespace {

// Walks the directory whose record sits at dir. inner is that directory's path joined with
// backslashes ("" at the root) and prefixes both the find pattern and each member path. memory
// picks the in-memory branch (location check and LZ decode) over the stream branch (open, read,
// seek).
void Walk(ArchiveReader* r, uint32_t dir, const std::string& inner, int depth, bool memory) {
  // Stopping past depth 16 bounds the recursion when directory entries point back at an ancestor.
  if (depth > 16) return;
  ArchiveDirRecord d;
  if (GetArchiveDirRecord(r, dir, &d) < 0) return;
  // At the root the pattern is "*"; inside "A\\B" it becomes "A\\B\\*".
  std::string pattern = inner.empty() ? "*" : inner + "\\*";
  FileFindData fd;
  if (ArchiveFind* f = ArchiveFindFirst(r, pattern.c_str(), &fd)) {
    int guard = 0;
    // The guard bounds the enumeration to a few thousand calls, so a find that never reports its
    // end still stops.
    while (ArchiveFindNext(f, &fd) == 0 && ++guard < 4096) {
    }
    ArchiveFindEnd(f);
  }
  // The count read from the archive is capped at 4096. A failed entry or name read abandons the
  // rest of this directory, not just that entry.
  for (uint32_t i = 0; i < d.count && i < 4096; ++i) {
    ArchiveFileEntry e;
    char name[FILE_PATH_MAX];
    if (GetArchiveDirEntry(r, dir, i, &e) < 0) return;
    if (GetArchiveEntryName(r, e, 0, name, sizeof(name)) < 0) return;
    std::string path = inner.empty() ? name : inner + "\\" + name;
    if (path.size() >= 250) continue;
    if (e.attributes & ARCHIVE_ATTR_DIRECTORY) {
      // A directory entry's dataOffset is passed as the child directory's record address.
      Walk(r, e.dataOffset, path, depth + 1, memory);
      continue;
    }
    if (memory) {
      uint64_t offset;
      uint32_t size;
      if (GetArchiveEntryLocation(r, path.c_str(), &offset, &size) == 0) {
        // offset is 64-bit, so the sum cannot wrap for a 32-bit size; any location past the image
        // ends the run.
        if (offset + size > r->imageSize) abort();   // the open checked every member
        // The decode target holds exactly e.size bytes. Its result is not checked here.
        if (e.storedSize != ARCHIVE_NOT_COMPRESSED && r->header.version >= 2 && e.size < (1u << 20)) {
          std::vector<uint8_t> out(e.size);
          LzDecode(r->image + offset, size, out.data(), out.size());
        }
      }
      continue;
    }
    ArchiveMember m;
    if (OpenArchiveMember(&m, r, path.c_str(), 0) < 0) continue;
    uint8_t buf[4096];
    while (ReadArchiveMember(&m, buf, sizeof(buf)) > 0) {
    }
    // After reading to the end, this seeks back to byte 3 and reads 7 bytes, so a seek is
    // exercised after end of stream.
    SeekArchiveMember(&m, 3, STREAM_SEEK_SET);
    ReadArchiveMember(&m, buf, 7);
    CloseArchiveMember(&m);
  }
}

// Built once per process from TMPDIR (or /tmp when it is unset or empty) and the pid, so parallel
// fuzz processes write separate files.
const std::string& TempPath() {
  static std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/qv_fuzz_archive_" + std::to_string(getpid()) + ".qva";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  for (const char* key : {static_cast<const char*>(nullptr), "key"}) {
    // A fresh copy on each pass lets the memcmp below see whether the reader altered the buffer it
    // was given.
    std::vector<uint8_t> image(data, data + size);
    ArchiveReader r{};
    if (OpenArchiveMem(&r, image.data(), image.size(), key) == 0) {
      Walk(&r, 0, "", 0, true);
      ChangeArchiveDir(&r, "..", 1);
      CloseArchive(&r);
    }
    if (size && std::memcmp(image.data(), data, size) != 0) abort();   // the caller's image comes back
  }
  FILE* f = std::fopen(TempPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ArchiveReader r{};
  if (OpenArchiveStream(&r, TempPath().c_str(), nullptr) == 0) {
    Walk(&r, 0, "", 0, false);
    ArchiveFileEntry e;
    // Looks up a fixed nested path whether or not the archive holds it; the result is ignored.
    FindArchiveEntry(&r, "A\\B\\C", &e);
    CloseArchive(&r);
  }
  // Removing the file each run means no input reads bytes left by another.
  std::remove(TempPath().c_str());
  return 0;
}
