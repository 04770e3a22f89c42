// The archive file layout and the pieces the reader and the qvpack writer
// must agree on: key derivation, scrambling and name keys.
// All integers are little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int ARCHIVE_MAX_VERSION = 5;
constexpr int ARCHIVE_HEADER_SIZE_V0 = 24;   // versions 0-3
constexpr int ARCHIVE_HEADER_SIZE_V4 = 28;   // versions 4-5 (adds the code page)
constexpr int ARCHIVE_ENTRY_SIZE_V0 = 40;    // versions 0-1
constexpr int ARCHIVE_ENTRY_SIZE_V2 = 44;    // version 2 on (adds the stored size)
constexpr int ARCHIVE_DIR_RECORD_SIZE = 16;
constexpr uint32_t ARCHIVE_NOT_COMPRESSED = 0xFFFFFFFFu;
constexpr uint32_t ARCHIVE_NO_PARENT = 0xFFFFFFFFu;
constexpr uint32_t ARCHIVE_ATTR_DIRECTORY = 0x10;
constexpr int ARCHIVE_KEY_SIZE = 12;
// Longest name a name key holds (a path component); padding included.
constexpr int ARCHIVE_NAME_KEY_MAX = 260;

struct ArchiveKey {
  uint8_t bytes[ARCHIVE_KEY_SIZE];
};

struct ArchiveHeader {
  uint16_t version;
  uint32_t tableSize;
  uint32_t dataOffset;
  uint32_t tableOffset;
  uint32_t fileTableOffset;   // from the start of the tables block
  uint32_t dirTableOffset;    // from the start of the tables block
  uint32_t codePage;          // 0 below version 4
};

struct ArchiveFileEntry {
  uint32_t nameOffset;
  uint32_t attributes;
  uint64_t creationTime, accessTime, writeTime;   // FILETIME
  uint32_t dataOffset;   // file: from the data offset; folder: its dir record
  uint32_t size;
  uint32_t storedSize;   // ARCHIVE_NOT_COMPRESSED when stored as is
};

struct ArchiveDirRecord {
  uint32_t entryOffset;    // this folder's own entry in the file table
  uint32_t parentOffset;   // ARCHIVE_NO_PARENT for the root
  uint32_t count;
  uint32_t firstEntry;     // file-table offset of the first entry
};

struct ArchiveNameKey {
  uint16_t words;      // L: padded length / 4
  uint16_t checkSum;
  uint8_t bytes[ARCHIVE_NAME_KEY_MAX];
};

inline int ArchiveHeaderSize(int version) {
  return version >= 4 ? ARCHIVE_HEADER_SIZE_V4 : ARCHIVE_HEADER_SIZE_V0;
}
inline int ArchiveEntrySize(int version) {
  return version >= 2 ? ARCHIVE_ENTRY_SIZE_V2 : ARCHIVE_ENTRY_SIZE_V0;
}

inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t GetU64(const uint8_t* p) { return GetU32(p) | uint64_t(GetU32(p + 4)) << 32; }
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, uint32_t(v));
  PutU32(p + 4, uint32_t(v >> 32));
}

// Header fields after the magic and version (bytes 0..size of `bytes`).
void ParseArchiveHeader(const uint8_t* bytes, int version, ArchiveHeader* out);
void WriteArchiveHeader(const ArchiveHeader& h, uint8_t* out);   // magic included
void ParseArchiveEntry(const uint8_t* bytes, int version, ArchiveFileEntry* out);
void WriteArchiveEntry(const ArchiveFileEntry& e, int version, uint8_t* out);
void ParseArchiveDirRecord(const uint8_t* bytes, ArchiveDirRecord* out);
void WriteArchiveDirRecord(const ArchiveDirRecord& d, uint8_t* out);

// The 12-byte key of a key string (null or empty: no key).
void DeriveArchiveKey(const char* keyString, ArchiveKey* out);
// The key tried when the magic does not check out with the derived one.
void FallbackArchiveKey(ArchiveKey* out);
// XOR with key byte (keyPosition + i) mod 12; applying it twice restores.
void ScrambleBytes(void* bytes, size_t length, uint64_t keyPosition, const ArchiveKey& key);

// Name key of the first path component of `name` (up to NUL, '\' or '/'):
// ASCII letters upper-cased outside double-byte characters, 16-bit sum,
// zero padding to a multiple of 4 with at least one zero. -1 when too long.
int MakeArchiveNameKey(const char* name, int charSet, ArchiveNameKey* out);
// Character-set index of an archive code page (932 -> 1, 949 -> 2, ...).
int ArchiveCharSet(uint32_t codePage);
