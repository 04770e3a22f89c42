// Files inside an archive, read through their own reader of the archive
// file so that members of one archive read independently.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/file/archive.h"
#include "engine/file/lz.h"
#include "engine/file/plainfile.h"

namespace {

// Compression exists only from version 2, and only when the stored size is not the not-compressed
// marker.
bool IsCompressed(const ArchiveMember* m) {
  return m->version >= 2 && m->entry.storedSize != ARCHIVE_NOT_COMPRESSED;
}

// Absolute offset in the archive file: the archive's data offset plus the entry's own offset.
uint64_t DataStart(const ArchiveMember* m) { return uint64_t(m->dataOffset) + m->entry.dataOffset; }

// Key position of the stored byte at `offsetInMember`.
uint64_t KeyPosition(const ArchiveMember* m, uint64_t offsetInMember) {
  // Version 5 keys member data from the entry's uncompressed size rather than its file position;
  // earlier versions continue the whole-file stream. E.g. size 100 and offset 10 give position
  // 110, key byte 110 % 12 = 2.
  if (m->version >= 5) return uint64_t(m->entry.size) + offsetInMember;
  return DataStart(m) + offsetInMember;
}

void FinishCompressedLoad(ArchiveMember* m) {
  // The whole stored block is unscrambled from the member's key position 0 before decoding.
  ScrambleBytes(m->stored, m->entry.storedSize, KeyPosition(m, 0), m->key);
  int64_t got = LzDecode(m->stored, m->entry.storedSize, m->decoded, m->entry.size);
  // Any result other than exactly size bytes marks the member failed, and later reads report end
  // of file.
  if (got != int64_t(m->entry.size)) m->failed = 1;
  QV_FREE(m->stored);
  m->stored = nullptr;
  // Everything is in memory now; the archive file is not needed again.
  ClosePlainFile(m->file);
  m->file = nullptr;
}

void FinishPending(ArchiveMember* m) {
  // Pending 1 means the compressed block has been read; pending 2 means raw bytes still sit
  // scrambled in the caller's buffer. Either may be finished only after the file I/O has
  // completed.
  if (m->pending == 1) FinishCompressedLoad(m);
  else if (m->pending == 2)
    ScrambleBytes(m->pendingDest, size_t(m->pendingLength), KeyPosition(m, m->pendingOffset),
                  m->key);
  m->pending = 0;
}

// Each public call except IdleCheckArchiveMember starts here, so an async read is finished and
// unscrambled before the position or data is used.
void WaitPending(ArchiveMember* m) {
  if (!m->pending) return;
  if (m->file) WaitPlainFile(m->file);
  FinishPending(m);
}

void FreeMember(ArchiveMember* m) {
  if (m->decoded) QV_FREE(m->decoded);
  if (m->stored) QV_FREE(m->stored);
  if (m->file) ClosePlainFile(m->file);
  // Zeroing clears pending and every pointer, so a later close frees nothing twice.
  std::memset(m, 0, sizeof(*m));
}

}  // namespace

int OpenArchiveMember(ArchiveMember* m, ArchiveReader* r, const char* innerPath, int async) {
  std::memset(m, 0, sizeof(*m));
  // Memory-resident readers are refused; members open only on file-backed archives.
  if (!r || !r->open || r->memoryResident) return -1;
  ArchiveFileEntry e;
  if (FindArchiveEntry(r, innerPath, &e) < 0) return -1;
  m->reader = r;
  m->version = r->header.version;
  m->dataOffset = r->header.dataOffset;
  m->key = r->key;
  m->entry = e;
  m->async = async ? 1 : 0;
  const bool compressed = IsCompressed(m);
  const uint64_t storedBytes = compressed ? e.storedSize : e.size;
  // The data must lie inside the archive and the size fit a signed position.
  if (DataStart(m) + storedBytes > uint64_t(r->fileSize) || e.size > INT32_MAX ||
      (compressed && (e.storedSize < LZ_HEADER_SIZE ||
                      uint64_t(e.size) > uint64_t(e.storedSize) * LZ_MAX_EXPANSION))) {
    std::memset(m, 0, sizeof(*m));
    return -1;
  }
  // Each member opens its own handle on the reader's path.
  m->file = OpenPlainFile(r->path, 0, m->async);
  if (!m->file) {
    std::memset(m, 0, sizeof(*m));
    return -1;
  }
  // Uncompressed members keep the file open and read on demand.
  if (!compressed) return 0;
  // At least one byte is allocated, so a zero-size compressed member still has a non-null decoded
  // buffer, which ReadArchiveMember uses to pick the in-memory path.
  m->decoded = static_cast<uint8_t*>(QV_ALLOC(e.size ? e.size : 1));
  m->stored = static_cast<uint8_t*>(QV_ALLOC(e.storedSize));
  if (!m->decoded || !m->stored ||
      SeekPlainFile(m->file, int32_t(DataStart(m)), STREAM_SEEK_SET) < 0 ||
      ReadPlainFile(m->stored, e.storedSize, 1, m->file) != 1) {
    FreeMember(m);
    return -1;
  }
  // In async mode the read may still be in flight; decoding waits for WaitPending or
  // IdleCheckArchiveMember.
  m->pending = 1;
  if (!m->async) {
    FinishPending(m);
    if (m->failed) {
      FreeMember(m);
      return -1;
    }
  }
  return 0;
}

int CloseArchiveMember(ArchiveMember* m) {
  WaitPending(m);
  FreeMember(m);
  return 0;
}

int32_t TellArchiveMember(ArchiveMember* m) {
  WaitPending(m);
  return m->position;
}

int SeekArchiveMember(ArchiveMember* m, int32_t offset, int origin) {
  WaitPending(m);
  // The 64-bit sum cannot overflow, and the result is clamped to [0, size]: SEEK_END with offset
  // 10 on a 100-byte member lands at 100. Seeking clears eof.
  int64_t target = offset;
  if (origin == STREAM_SEEK_CUR) target += m->position;
  else if (origin == STREAM_SEEK_END) target += m->entry.size;
  if (target < 0) target = 0;
  if (target > int64_t(m->entry.size)) target = m->entry.size;
  m->position = int32_t(target);
  m->eof = 0;
  return 0;
}

size_t ReadArchiveMember(ArchiveMember* m, void* dest, size_t bytes) {
  WaitPending(m);
  // eof is set only by a read that found nothing, so a read ending exactly at the end still
  // returns its data and the next one sets eof.
  if (m->eof) return 0;
  if (m->failed || uint32_t(m->position) >= m->entry.size) {
    m->eof = 1;
    return 0;
  }
  size_t left = m->entry.size - uint32_t(m->position);
  if (bytes > left) bytes = left;
  if (m->decoded) {
    std::memcpy(dest, m->decoded + m->position, bytes);
  } else if (bytes > 0) {
    uint64_t at = DataStart(m) + uint32_t(m->position);
    // The file is only seeked when its position differs, so sequential reads need no seek; a
    // failed seek or read returns 0 without moving the position.
    if (m->file->position != int64_t(at) && SeekPlainFile(m->file, int32_t(at), STREAM_SEEK_SET) < 0)
      return 0;
    if (ReadPlainFile(dest, bytes, 1, m->file) != 1) return 0;
    // dest now holds scrambled bytes, which are unscrambled at the key position of the member
    // offset they came from, either at once or, in async mode, when the pending work is finished.
    m->pending = 2;
    m->pendingOffset = uint32_t(m->position);
    m->pendingDest = static_cast<uint8_t*>(dest);
    m->pendingLength = int32_t(bytes);
    if (!m->async) FinishPending(m);
  }
  m->eof = 0;
  m->position += int32_t(bytes);
  return bytes;
}

int EofArchiveMember(ArchiveMember* m) {
  WaitPending(m);
  return m->eof ? -1 : 0;
}

// Returns 0 while the file I/O is still busy, and 1 once nothing is pending.
int IdleCheckArchiveMember(ArchiveMember* m) {
  if (!m->pending) return 1;
  if (m->file && !IdleCheckPlainFile(m->file)) return 0;
  FinishPending(m);
  return 1;
}
