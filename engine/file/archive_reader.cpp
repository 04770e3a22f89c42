// Opening archives (from a file or from an image in memory), checking their
// tables, walking folders and finding entries. Every offset and count read
// from the archive is checked against the tables block before use.
#include <cstring>
#include <initializer_list>

#include "engine/core/memory.h"
#include "engine/file/archive.h"
#include "engine/file/charset.h"
#include "engine/file/plainfile.h"

namespace {

bool MagicOk(const uint8_t* b) { return b[0] == 'Q' && b[1] == 'V'; }

// Tables-block geometry checks shared by both open modes.
bool HeaderOk(const ArchiveHeader& h, uint64_t containerSize, int version) {
  // Sums are taken in 64 bits so offsets near 4 GiB cannot wrap. The file table offset may equal
  // tableSize (an empty table), but the root folder record at dirTableOffset must fit whole.
  if (version > ARCHIVE_MAX_VERSION) return false;
  if (uint64_t(h.tableOffset) + h.tableSize > containerSize) return false;
  if (h.dataOffset > containerSize) return false;
  if (h.fileTableOffset > h.tableSize) return false;
  if (uint64_t(h.dirTableOffset) + ARCHIVE_DIR_RECORD_SIZE > h.tableSize) return false;
  return true;
}

// Folder 0 is the root record, at offset 0 from dirTableOffset.
void SetupReader(ArchiveReader* r, const ArchiveHeader& h) {
  r->header = h;
  r->charSet = ArchiveCharSet(h.codePage);
  r->tableSize = h.tableSize;
  r->entrySize = ArchiveEntrySize(h.version);
  r->currentDir = 0;
}

// Name record: a 16-bit word count, a 16-bit checksum, then the words * 4 key bytes. Count and
// checksum reject most mismatches before the bounds check and memcmp.
bool NameRecordMatches(ArchiveReader* r, uint32_t nameOffset, const ArchiveNameKey& key) {
  if (uint64_t(nameOffset) + 4 > r->tableSize) return false;
  const uint8_t* rec = r->table + nameOffset;
  uint16_t words = GetU16(rec);
  if (words != key.words || GetU16(rec + 2) != key.checkSum) return false;
  if (uint64_t(nameOffset) + 4 + uint64_t(words) * 4 > r->tableSize) return false;
  return std::memcmp(rec + 4, key.bytes, size_t(words) * 4) == 0;
}

// Looks for an entry named by `key` in a folder; folders or files only.
int FindInDir(ArchiveReader* r, uint32_t dir, const ArchiveNameKey& key, bool wantFolder,
              ArchiveFileEntry* out) {
  ArchiveDirRecord d;
  if (GetArchiveDirRecord(r, dir, &d) < 0) return -1;
  // Linear scan where the first match wins, so a later entry with the same name and kind is never
  // found.
  for (uint32_t i = 0; i < d.count; ++i) {
    ArchiveFileEntry e;
    if (GetArchiveDirEntry(r, dir, i, &e) < 0) return -1;
    bool isFolder = (e.attributes & ARCHIVE_ATTR_DIRECTORY) != 0;
    // Files and folders are searched separately, so a file and a folder of one name can both be
    // found.
    if (isFolder != wantFolder) continue;
    if (NameRecordMatches(r, e.nameOffset, key)) {
      if (out) *out = e;
      return 0;
    }
  }
  return -1;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// The folder walk behind ChangeArchiveDir. On failure *failed points at the
// component that was not found (or null when the walk itself was refused).
int WalkDirs(ArchiveReader* r, uint32_t start, const char* path, uint32_t* out,
             const char** failed) {
  *failed = nullptr;
  *out = start;
  // ".", a lone separator and ".." are special only as the whole path; inside a longer path they
  // are looked up as ordinary names.
  if (std::strcmp(path, ".") == 0) return 0;
  if (std::strcmp(path, "\\") == 0 || std::strcmp(path, "/") == 0) {
    *out = 0;
    return 0;
  }
  if (std::strcmp(path, "..") == 0) {
    ArchiveDirRecord d;
    // The root has no parent, so ".." from the root fails; the parent record must also be
    // readable.
    if (GetArchiveDirRecord(r, start, &d) < 0 || d.parentOffset == ARCHIVE_NO_PARENT) return -1;
    ArchiveDirRecord parent;
    if (GetArchiveDirRecord(r, d.parentOffset, &parent) < 0) return -1;
    *out = d.parentOffset;
    return 0;
  }
  uint32_t dir = start;
  const char* p = path;
  // A leading separator restarts the walk at the root.
  if (IsSep(*p)) {
    dir = 0;
    ++p;
  }
  while (*p) {
    ArchiveNameKey key;
    // A component too long for a name key fails with failed pointing at it and out at the last
    // folder reached.
    if (MakeArchiveNameKey(p, r->charSet, &key) < 0) {
      *failed = p;
      *out = dir;
      return -1;
    }
    ArchiveFileEntry e;
    ArchiveDirRecord d;
    // Setting failed lets LocateEntry take the missing folder's name as a file name in dir.
    if (FindInDir(r, dir, key, true, &e) < 0 || GetArchiveDirRecord(r, e.dataOffset, &d) < 0) {
      *failed = p;
      *out = dir;
      return -1;
    }
    // The scan below steps whole characters, so a second byte equal to a separator inside a
    // double-byte character does not end the component; then one separator is skipped.
    dir = e.dataOffset;
    // Step past the component (whole characters) and its separator.
    while (*p && !IsSep(*p)) p += CharBytes(p, r->charSet);
    if (*p) ++p;
  }
  *out = dir;
  return 0;
}

// Every entry reachable from the root, each folder record and each entry
// visited once; a second visit (a loop or a shared record) refuses the archive.
template <class Fn>
bool WalkAllEntries(ArchiveReader* r, Fn&& onFile) {
  // These subtractions rely on HeaderOk having bounded both offsets by tableSize.
  uint32_t dirTableSize = r->tableSize - r->header.dirTableOffset;
  uint32_t fileTableSize = r->tableSize - r->header.fileTableOffset;
  // One bit per byte offset, so any record or entry offset can be marked; the +1 covers the
  // remainder.
  size_t dirBits = dirTableSize / 8 + 1, fileBits = fileTableSize / 8 + 1;
  auto* seenDirs = static_cast<uint8_t*>(QV_ALLOC_ZERO(dirBits));
  auto* seenFiles = static_cast<uint8_t*>(QV_ALLOC_ZERO(fileBits));
  // At most one folder is pushed per record that fits in the folder table; a deeper stack is
  // refused below.
  size_t stackCap = dirTableSize / ARCHIVE_DIR_RECORD_SIZE + 1;
  auto* stack = static_cast<uint32_t*>(QV_ALLOC(stackCap * sizeof(uint32_t)));
  bool ok = seenDirs && seenFiles && stack;
  size_t depth = 0;
  if (ok) {
    stack[depth++] = 0;
    // The root is marked seen so an entry pointing back at it counts as a loop.
    seenDirs[0] |= 1;
  }
  while (ok && depth > 0) {
    uint32_t dir = stack[--depth];
    ArchiveDirRecord d;
    if (GetArchiveDirRecord(r, dir, &d) < 0) {
      ok = false;
      break;
    }
    for (uint32_t i = 0; ok && i < d.count; ++i) {
      ArchiveFileEntry e;
      if (GetArchiveDirEntry(r, dir, i, &e) < 0) {
        ok = false;
        break;
      }
      // The entry's offset inside the file table is its identity, so two folders whose entry
      // ranges overlap are refused. GetArchiveDirEntry has already bounded it, so the bit index
      // stays inside the bitmap.
      uint32_t entryOffset = d.firstEntry + i * uint32_t(r->entrySize);
      if (seenFiles[entryOffset / 8] & (1u << (entryOffset % 8))) {
        ok = false;
        break;
      }
      seenFiles[entryOffset / 8] |= uint8_t(1u << (entryOffset % 8));
      char name[8];
      // outSize 0 only checks that the name record (both copies) lies inside the tables block;
      // nothing is written.
      if (GetArchiveEntryName(r, e, 0, name, 0) < 0) {
        ok = false;
        break;
      }
      if (e.attributes & ARCHIVE_ATTR_DIRECTORY) {
        ArchiveDirRecord child;
        // GetArchiveDirRecord bounds the child offset by the folder table, which keeps the
        // seenDirs index inside its bitmap.
        if (GetArchiveDirRecord(r, e.dataOffset, &child) < 0 ||
            (seenDirs[e.dataOffset / 8] & (1u << (e.dataOffset % 8))) || depth >= stackCap) {
          ok = false;
          break;
        }
        seenDirs[e.dataOffset / 8] |= uint8_t(1u << (e.dataOffset % 8));
        stack[depth++] = e.dataOffset;
      } else if (!onFile(e)) {
        ok = false;
      }
    }
  }
  if (seenDirs) QV_FREE(seenDirs);
  if (seenFiles) QV_FREE(seenFiles);
  if (stack) QV_FREE(stack);
  return ok;
}

// Where a member's stored bytes lie and how many there are.
uint64_t StoredBytes(const ArchiveFileEntry& e) {
  // Uncompressed members store exactly size bytes.
  return e.storedSize == ARCHIVE_NOT_COMPRESSED ? e.size : e.storedSize;
}

// Version 5 scrambles member data separately; toggling twice restores it.
void ToggleMemberData(ArchiveReader* r) {
  // The walk's result is not checked; it runs only on an archive whose validation walk has already
  // passed.
  WalkAllEntries(r, [r](const ArchiveFileEntry& e) {
    uint64_t at = uint64_t(r->header.dataOffset) + e.dataOffset;
    // Key position e.size matches KeyPosition for version 5 at member offset 0.
    ScrambleBytes(r->image + at, size_t(StoredBytes(e)), e.size, r->key);
    return true;
  });
}

}  // namespace

// dirOffset counts from the folder table; the bound is checked in 64 bits.
int GetArchiveDirRecord(ArchiveReader* r, uint32_t dirOffset, ArchiveDirRecord* out) {
  uint64_t at = uint64_t(r->header.dirTableOffset) + dirOffset;
  if (at + ARCHIVE_DIR_RECORD_SIZE > r->tableSize) return -1;
  ParseArchiveDirRecord(r->table + at, out);
  return 0;
}

int GetArchiveDirEntry(ArchiveReader* r, uint32_t dirOffset, uint32_t index,
                       ArchiveFileEntry* out) {
  ArchiveDirRecord d;
  if (GetArchiveDirRecord(r, dirOffset, &d) < 0 || index >= d.count) return -1;
  // firstEntry counts from the file table.
  uint64_t at = uint64_t(r->header.fileTableOffset) + d.firstEntry +
                uint64_t(index) * uint64_t(r->entrySize);
  if (at + uint64_t(r->entrySize) > r->tableSize) return -1;
  ParseArchiveEntry(r->table + at, r->header.version, out);
  return 0;
}

int GetArchiveEntryName(ArchiveReader* r, const ArchiveFileEntry& e, int asWritten, char* out,
                        size_t outSize) {
  if (uint64_t(e.nameOffset) + 4 > r->tableSize) return -1;
  const uint8_t* rec = r->table + e.nameOffset;
  // The record holds the key bytes and then, bytes further on, the name as written; the bound
  // covers both copies.
  uint64_t bytes = uint64_t(GetU16(rec)) * 4;
  if (uint64_t(e.nameOffset) + 4 + bytes * 2 > r->tableSize) return -1;
  if (outSize == 0) return 0;
  const uint8_t* src = rec + 4 + (asWritten ? bytes : 0);
  size_t n = 0;
  // The copy stops at the first zero padding byte or when only the terminator fits, so long names
  // are cut short; outSize 1 yields an empty string.
  while (n < bytes && n + 1 < outSize && src[n]) {
    out[n] = static_cast<char>(src[n]);
    ++n;
  }
  out[n] = 0;
  return 0;
}

int OpenArchiveStream(ArchiveReader* r, const char* archivePath, const char* keyString) {
  if (r->open) return -1;
  // The path must fit r->path for the copy below.
  if (!archivePath || std::strlen(archivePath) >= sizeof(r->path)) return -1;
  PlainFile* file = OpenPlainFile(archivePath, 0, 0);
  if (!file) return -1;
  ArchiveKey key;
  DeriveArchiveKey(keyString, &key);
  uint8_t head[ARCHIVE_HEADER_SIZE_V4] = {};
  // The first 8 bytes are tried with the derived key; if the magic fails, the fallback key is
  // tried on a fresh read from the start, since every version's header starts at key position 0.
  bool ok = ReadPlainFile(head, 8, 1, file) == 1;
  if (ok) {
    ScrambleBytes(head, 8, 0, key);
    if (!MagicOk(head)) {
      FallbackArchiveKey(&key);
      ok = SeekPlainFile(file, 0, STREAM_SEEK_SET) == 0 && ReadPlainFile(head, 8, 1, file) == 1;
      if (ok) {
        ScrambleBytes(head, 8, 0, key);
        ok = MagicOk(head);
      }
    }
  }
  ArchiveHeader h{};
  int version = ok ? GetU16(head + 2) : 0;
  if (ok && version > ARCHIVE_MAX_VERSION) ok = false;
  if (ok) {
    int rest = ArchiveHeaderSize(version) - 8;
    ok = ReadPlainFile(head + 8, size_t(rest), 1, file) == 1;
    if (ok) {
      // The rest of the header continues the key stream at position 8.
      ScrambleBytes(head + 8, size_t(rest), 8, key);
      ParseArchiveHeader(head, version, &h);
      ok = HeaderOk(h, uint64_t(file->size), version);
    }
  }
  uint8_t* table = nullptr;
  if (ok) {
    // At least one byte is allocated, so an empty tables block still gets a non-null buffer.
    table = static_cast<uint8_t*>(QV_ALLOC(h.tableSize ? h.tableSize : 1));
    ok = table && SeekPlainFile(file, int32_t(h.tableOffset), STREAM_SEEK_SET) == 0 &&
         ReadPlainFile(table, h.tableSize, 1, file) == 1;
    // Version 5 tables are a separate stream from position 0; earlier versions continue the
    // whole-file stream, e.g. tableOffset 1000 starts at key byte 1000 % 12 = 4.
    if (ok) ScrambleBytes(table, h.tableSize, version == 5 ? 0 : h.tableOffset, key);
  }
  if (ok) {
    // r is cleared only once header and tables check out, so earlier failures leave it untouched.
    std::memset(r, 0, sizeof(*r));
    SetupReader(r, h);
    r->file = file;
    r->fileSize = file->size;
    r->table = table;
    r->key = key;
    std::strcpy(r->path, archivePath);
    // The accept-all walk refuses folder trees with loops, shared entries or records outside the
    // tables.
    ok = WalkAllEntries(r, [](const ArchiveFileEntry&) { return true; });
    // r is cleared on failure; the table and file are released below through the local variables.
    if (!ok) std::memset(r, 0, sizeof(*r));
  }
  if (!ok) {
    if (table) QV_FREE(table);
    ClosePlainFile(file);
    return -1;
  }
  r->open = 1;
  return 0;
}

int OpenArchiveMem(ArchiveReader* r, void* imagePtr, size_t imageSize, const char* keyString) {
  // Below 24 bytes there is no header to try either key on.
  if (r->open || !imagePtr || imageSize < ARCHIVE_HEADER_SIZE_V0) return -1;
  auto* image = static_cast<uint8_t*>(imagePtr);
  ArchiveKey derived, fallback;
  DeriveArchiveKey(keyString, &derived);
  FallbackArchiveKey(&fallback);

  // Which key and which layout: versions 0-4 are one XOR stream over the
  // whole image, version 5 scrambles the header on its own.
  uint8_t head[ARCHIVE_HEADER_SIZE_V4] = {};
  const ArchiveKey* key = nullptr;
  bool wholeImage = false;
  // The derived key is tried first, then the fallback, on the first 24 bytes; both layouts put the
  // header at key position 0.
  for (const ArchiveKey* k : {&derived, &fallback}) {
    std::memcpy(head, image, ARCHIVE_HEADER_SIZE_V0);
    ScrambleBytes(head, ARCHIVE_HEADER_SIZE_V0, 0, *k);
    if (MagicOk(head)) {
      key = k;
      break;
    }
  }
  if (!key) return -1;
  int version = GetU16(head + 2);
  if (version > ARCHIVE_MAX_VERSION) return -1;
  int headerSize = ArchiveHeaderSize(version);
  if (imageSize < size_t(headerSize)) return -1;
  // Copied again at the real header size (28 bytes for versions 4-5).
  std::memcpy(head, image, headerSize);
  ScrambleBytes(head, headerSize, 0, *key);
  ArchiveHeader h;
  ParseArchiveHeader(head, version, &h);
  // This is checked before the image is changed, so a refused image comes back untouched.
  if (!HeaderOk(h, imageSize, version)) return -1;
  wholeImage = version < 5;

  std::memset(r, 0, sizeof(*r));
  SetupReader(r, h);
  r->image = image;
  r->imageSize = imageSize;
  r->memoryResident = 1;
  r->callerImage = 1;
  r->table = image + h.tableOffset;
  r->key = *key;
  // The caller's image is unscrambled in place; for version 5 only the tables here, and member
  // data after validation.
  if (wholeImage) ScrambleBytes(image, imageSize, 0, *key);
  else ScrambleBytes(r->table, h.tableSize, 0, *key);

  // Every member must lie inside the image before any is touched.
  // Member bytes are unscrambled in place, so none may overlap the tables
  // (that would change the tables the closing walk reads).
  bool ok = WalkAllEntries(r, [r](const ArchiveFileEntry& e) {
    uint64_t start = uint64_t(r->header.dataOffset) + e.dataOffset;
    uint64_t end = start + StoredBytes(e);
    uint64_t tableStart = r->header.tableOffset, tableEnd = tableStart + r->tableSize;
    // A zero-length member may sit anywhere; any other must end inside the image and lie wholly
    // before or after the tables.
    return end <= r->imageSize && (end <= tableStart || start >= tableEnd || start == end);
  });
  if (!ok) {
    // The in-place unscrambling is undone before the failure is reported.
    if (wholeImage) ScrambleBytes(image, imageSize, 0, *key);
    else ScrambleBytes(r->table, h.tableSize, 0, *key);
    std::memset(r, 0, sizeof(*r));
    return -1;
  }
  // Version 5 member data is unscrambled only after every member has passed the check.
  if (!wholeImage) ToggleMemberData(r);
  r->open = 1;
  return 0;
}

// Closing a reader that is not open does nothing and returns 0.
int CloseArchive(ArchiveReader* r) {
  if (!r->open) return 0;
  if (r->memoryResident) {
    // Give the caller its image back exactly as it came.
    if (r->header.version < 5) {
      ScrambleBytes(r->image, r->imageSize, 0, r->key);
    } else {
      // Member data is restored before the tables because ToggleMemberData walks the tables, which
      // must still be readable.
      ToggleMemberData(r);
      ScrambleBytes(r->table, r->tableSize, 0, r->key);
    }
  } else {
    // In file mode the reader owns the table buffer and the file handle.
    if (r->table) QV_FREE(r->table);
    if (r->file) ClosePlainFile(r->file);
  }
  std::memset(r, 0, sizeof(*r));
  return 0;
}

// Resolves a folder from the current one without changing currentDir.
int WalkArchiveDir(ArchiveReader* r, const char* path, uint32_t* out) {
  if (!r->open || !path) return -1;
  const char* failed;
  return WalkDirs(r, r->currentDir, path, out, &failed);
}

int ChangeArchiveDir(ArchiveReader* r, const char* path, int restoreOnFailure) {
  if (!r->open || !path) return -1;
  uint32_t dir;
  const char* failed;
  if (WalkDirs(r, r->currentDir, path, &dir, &failed) < 0) {
    // With restoreOnFailure 0, a walk that failed at a named component leaves currentDir at the
    // deepest folder reached; a refused walk (failed null, e.g. ".." at the root) leaves it alone.
    if (!restoreOnFailure && failed) r->currentDir = dir;
    return -1;
  }
  r->currentDir = dir;
  return 0;
}

// The folder the path's walk reaches and the file name in it: the first
// component that is not a folder there (so a missing middle folder is looked
// up as a file of that name).
static int LocateEntry(ArchiveReader* r, const char* path, ArchiveFileEntry* out) {
  const char* name = path;
  uint32_t dir = r->currentDir;
  bool hasSep = false;
  // Separators are searched by whole characters.
  for (const char* p = path; *p;) {
    if (IsSep(*p)) hasSep = true;
    p += CharBytes(p, r->charSet);
  }
  if (hasSep) {
    const char* failed;
    // A walk that succeeds means the whole path is folders, and a refused walk gives no name, so
    // both fail. Otherwise the failed component is looked up as a file: "a/b/c.txt" walks to b and
    // looks up "c.txt" there, while "a/x/c.txt" with no folder x looks up a file named x in a.
    if (WalkDirs(r, r->currentDir, path, &dir, &failed) == 0 || !failed) return -1;
    name = failed;
  }
  ArchiveNameKey key;
  if (MakeArchiveNameKey(name, r->charSet, &key) < 0) return -1;
  return FindInDir(r, dir, key, false, out);
}

int FindArchiveEntry(ArchiveReader* r, const char* path, ArchiveFileEntry* out) {
  if (!r->open || !path) return -1;
  return LocateEntry(r, path, out);
}

// Null for file-backed readers.
void* GetArchiveImage(ArchiveReader* r) { return r->memoryResident ? r->image : nullptr; }

int GetArchiveEntryLocation(ArchiveReader* r, const char* path, uint64_t* offset,
                            uint32_t* size) {
  ArchiveFileEntry e;
  if (FindArchiveEntry(r, path, &e) < 0) return -1;
  // The offset is absolute in the archive; the size is the stored size, so it counts compressed
  // bytes for a compressed member.
  if (offset) *offset = uint64_t(r->header.dataOffset) + e.dataOffset;
  if (size) *size = uint32_t(StoredBytes(e));
  return 0;
}
