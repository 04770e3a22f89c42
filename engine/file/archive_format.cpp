/*
 * Turns a key string into a 12-byte XOR key and applies it as a repeating stream from any stream
 * position. It also builds the normalized name keys that folder lookups compare byte for byte.
 * Headers, file entries and folder records are converted between little-endian bytes and structs
 * through matched parse/write pairs, whose version tests (the header grows at version 4, entries
 * at version 2) must stay in step. Scrambling is a plain XOR, so one call both scrambles and
 * restores.
 */
#include "engine/file/archive_format.h"

#include <cstring>

#include "engine/file/charset.h"

namespace {

// The key's fixed bytes and per-position functions, shared by reader and writer.
constexpr uint8_t KEY_FILL_BYTE = 0xA7;
constexpr uint8_t FALLBACK_KEY_BYTE = 0x3C;

// v is promoted to int, so the left shift keeps the high bits until the uint8_t cast drops them;
// e.g. Rotate(0x81, 1) is 0x102 | 0x01 = 0x103, cut to 0x03.
uint8_t Rotate(uint8_t v, int bits) { return uint8_t((v << bits) | (v >> (8 - bits))); }

// Each of the 12 key positions has its own fixed transform; position 11 is handled by the default
// case.
uint8_t KeyFunction(int position, uint8_t v) {
  switch (position) {
    case 0: return uint8_t(~v);
    case 1: return uint8_t(Rotate(v, 4) ^ 0x3B);
    case 2: return uint8_t(Rotate(v, 1) ^ 0xC5);
    case 3: return uint8_t(~Rotate(v, 3));
    case 4: return uint8_t(v ^ 0x6E);
    case 5: return uint8_t(~(v ^ 0x91));
    case 6: return Rotate(v, 7);
    case 7: return uint8_t(Rotate(v, 2) ^ 0xA3);
    case 8: return uint8_t(~Rotate(v, 5) ^ 0x17);
    case 9: return uint8_t(Rotate(uint8_t(v ^ 0x5A), 6));
    case 10: return uint8_t(~Rotate(v, 4));
    default: return uint8_t(Rotate(v, 3) ^ 0xE9);
  }
}

}  // namespace

void DeriveArchiveKey(const char* keyString, ArchiveKey* out) {
  size_t n = keyString ? std::strlen(keyString) : 0;
  for (int i = 0; i < ARCHIVE_KEY_SIZE; ++i) {
    // A null or empty string feeds KEY_FILL_BYTE to every position; otherwise the string repeats,
    // e.g. "abc" feeds a,b,c,a,b,c,... to positions 0..11, and characters past the twelfth are
    // ignored.
    uint8_t v = n ? static_cast<uint8_t>(keyString[i % n]) : KEY_FILL_BYTE;
    out->bytes[i] = KeyFunction(i, v);
  }
}

void FallbackArchiveKey(ArchiveKey* out) {
  std::memset(out->bytes, FALLBACK_KEY_BYTE, ARCHIVE_KEY_SIZE);
}

void ScrambleBytes(void* bytes, size_t length, uint64_t keyPosition, const ArchiveKey& key) {
  auto* p = static_cast<uint8_t*>(bytes);
  // The absolute stream position picks the starting key byte, e.g. keyPosition 8 with length 6
  // uses key bytes 8,9,10,11,0,1, so scrambling a sub-range at its true offset gives the same
  // bytes as scrambling the whole stream.
  size_t k = static_cast<size_t>(keyPosition % ARCHIVE_KEY_SIZE);
  for (size_t i = 0; i < length; ++i) {
    p[i] ^= key.bytes[k];
    if (++k == ARCHIVE_KEY_SIZE) k = 0;
  }
}

int MakeArchiveNameKey(const char* name, int charSet, ArchiveNameKey* out) {
  int n = 0;
  uint32_t sum = 0;
  // Zeroing the whole buffer supplies the zero padding that lookups later compare with memcmp.
  std::memset(out->bytes, 0, sizeof(out->bytes));
  out->words = 0;
  out->checkSum = 0;
  for (const char* p = name; *p && *p != '\\' && *p != '/';) {
    auto c = static_cast<unsigned char>(*p);
    // A lead byte followed by NUL counts as a single byte; bytes of a two-byte character are never
    // upper-cased, even when they fall in 'a'..'z'.
    int width = (IsLeadByte(c, charSet) && p[1]) ? 2 : 1;
    // This keeps the name under 256 bytes, so its padded length ((n + 4) / 4 * 4, at most 256)
    // fits the 260-byte buffer.
    if (n + width >= ARCHIVE_NAME_KEY_MAX - 4) return -1;
    for (int i = 0; i < width; ++i) {
      unsigned char b = static_cast<unsigned char>(p[i]);
      if (width == 1 && b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
      out->bytes[n++] = b;
      sum += b;
    }
    p += width;
  }
  // The padding always holds at least one zero: n = 4 gives 2 words (4 name bytes and 4 zeros), n
  // = 5 gives 2 words, and an empty name gives 1.
  out->words = static_cast<uint16_t>((n + 4) / 4);
  // The byte sum is truncated to 16 bits.
  out->checkSum = static_cast<uint16_t>(sum);
  return 0;
}

// Any other code page, including the 0 that headers below version 4 carry, maps to character set
// 0.
int ArchiveCharSet(uint32_t codePage) {
  switch (codePage) {
    case 932: return 1;
    case 949: return 2;
    case 950: return 3;
    case 936: return 4;
    default: return 0;
  }
}

// Bytes 0-1 (the magic) are not read; the caller checks them. The version argument only decides
// whether the code page is read, while h->version comes from the bytes.
void ParseArchiveHeader(const uint8_t* b, int version, ArchiveHeader* h) {
  h->version = GetU16(b + 2);
  h->tableSize = GetU32(b + 4);
  h->dataOffset = GetU32(b + 8);
  h->tableOffset = GetU32(b + 12);
  h->fileTableOffset = GetU32(b + 16);
  h->dirTableOffset = GetU32(b + 20);
  h->codePage = version >= 4 ? GetU32(b + 24) : 0;
}

void WriteArchiveHeader(const ArchiveHeader& h, uint8_t* b) {
  b[0] = 'Q';
  b[1] = 'V';
  PutU16(b + 2, h.version);
  PutU32(b + 4, h.tableSize);
  PutU32(b + 8, h.dataOffset);
  PutU32(b + 12, h.tableOffset);
  PutU32(b + 16, h.fileTableOffset);
  PutU32(b + 20, h.dirTableOffset);
  // Below version 4, bytes 24-27 are left untouched, since those headers are 24 bytes long.
  if (h.version >= 4) PutU32(b + 24, h.codePage);
}

void ParseArchiveEntry(const uint8_t* b, int version, ArchiveFileEntry* e) {
  e->nameOffset = GetU32(b);
  e->attributes = GetU32(b + 4);
  e->creationTime = GetU64(b + 8);
  e->accessTime = GetU64(b + 16);
  e->writeTime = GetU64(b + 24);
  e->dataOffset = GetU32(b + 32);
  e->size = GetU32(b + 36);
  // Entries of versions 0-1 have no stored-size field and are treated as not compressed.
  e->storedSize = version >= 2 ? GetU32(b + 40) : ARCHIVE_NOT_COMPRESSED;
}

void WriteArchiveEntry(const ArchiveFileEntry& e, int version, uint8_t* b) {
  PutU32(b, e.nameOffset);
  PutU32(b + 4, e.attributes);
  PutU64(b + 8, e.creationTime);
  PutU64(b + 16, e.accessTime);
  PutU64(b + 24, e.writeTime);
  PutU32(b + 32, e.dataOffset);
  PutU32(b + 36, e.size);
  if (version >= 2) PutU32(b + 40, e.storedSize);
}

void ParseArchiveDirRecord(const uint8_t* b, ArchiveDirRecord* d) {
  d->entryOffset = GetU32(b);
  d->parentOffset = GetU32(b + 4);
  d->count = GetU32(b + 8);
  d->firstEntry = GetU32(b + 12);
}

void WriteArchiveDirRecord(const ArchiveDirRecord& d, uint8_t* b) {
  PutU32(b, d.entryOffset);
  PutU32(b + 4, d.parentOffset);
  PutU32(b + 8, d.count);
  PutU32(b + 12, d.firstEntry);
}
