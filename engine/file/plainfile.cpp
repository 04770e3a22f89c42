/*
 * Reads disk files for the file-access table, either on the caller's thread or through a worker
 * thread that owns its own handle. A threaded PlainFile is shared by both sides: the caller fills
 * in the argument fields and a command, and the worker carries it out, using two manual-reset
 * events as a handshake. SendCommand waits for done, resets it and sets request; the worker resets
 * request, acts, and sets done again. With the cache, the worker also reads ahead while it is
 * idle, and WorkerRead takes bytes from that cache when a read starts exactly where the cached run
 * begins. The caller keeps its own position, so seeks and reads return before the worker has
 * moved.
 */
#include "engine/file/plainfile.h"

#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "platform/thread.h"

namespace {

// Opens for reading and learns the size; files of 2 GiB and more are refused
// since positions are signed 32-bit.
PlatHandle OpenForRead(const char* path, int32_t* sizeOut) {
  PlatHandle h = PlatCreateFile(path, PLAT_GENERIC_READ, PLAT_FILE_SHARE_READ,
                                PLAT_OPEN_EXISTING, PLAT_FILE_ATTRIBUTE_NORMAL);
  if (h == PLAT_INVALID_HANDLE) return h;
  int64_t size = PlatGetFileSize(h);
  // A negative size is refused as well as one past INT32_MAX, so every later position fits
  // int32_t.
  if (size < 0 || size > INT32_MAX) {
    PlatCloseHandle(h);
    return PLAT_INVALID_HANDLE;
  }
  if (sizeOut) *sizeOut = static_cast<int32_t>(size);
  return h;
}

PlainFile* NewPlainFile() {
  // The block is zeroed and then constructed in place; both handles are set explicitly because
  // zero need not equal PLAT_INVALID_HANDLE.
  void* mem = QV_ALLOC_ZERO(sizeof(PlainFile));
  if (!mem) return nullptr;
  auto* f = new (mem) PlainFile();
  f->handle = PLAT_INVALID_HANDLE;
  f->workerHandle = PLAT_INVALID_HANDLE;
  return f;
}

void DeletePlainFile(PlainFile* f) {
  // The destructor is called by hand because the object was built with placement new on QV_ALLOC
  // memory.
  f->~PlainFile();
  QV_FREE(f);
}

// Reads exactly what the file gives from `pos`; returns the bytes read.
uint32_t ReadAt(PlatHandle h, int32_t pos, void* dest, int32_t length) {
  if (length <= 0) return 0;
  if (PlatSetFilePointer(h, pos, PLAT_FILE_BEGIN) < 0) return 0;
  uint32_t done = 0;
  if (!PlatReadFile(h, dest, static_cast<uint32_t>(length), &done)) return 0;
  return done;
}

void WorkerRead(PlainFile* f) {
  uint8_t* dest = f->readDest;
  int32_t pos = f->readPosition;
  int32_t length = f->readLength;
  if (!f->cache) {
    ReadAt(f->workerHandle, pos, dest, length);
    return;
  }
  // Example: cachePosition 1000, cacheFill 4096, read at 1000 for 100 bytes. The first 100 bytes
  // are copied and the rest are shifted down, leaving cachePosition 1100 and cacheFill 3996. A
  // read at any other position skips the cache.
  if (pos == f->cachePosition && f->cacheFill > 0) {
    int32_t n = f->cacheFill < length ? f->cacheFill : length;
    std::memcpy(dest, f->cache, n);
    std::memmove(f->cache, f->cache + n, f->cacheFill - n);
    f->cacheFill -= n;
    f->cachePosition += n;
    dest += n;
    pos += n;
    length -= n;
  }
  if (length > 0) {
    ReadAt(f->workerHandle, pos, dest, length);
    // Whatever had to come from disk empties the cache, which restarts just past this read so that
    // read-ahead continues from there.
    f->cachePosition = pos + length;
    f->cacheFill = 0;
  }
}

void WorkerReadAhead(PlainFile* f) {
  int32_t room = PLAIN_FILE_CACHE_SIZE - f->cacheFill;
  // This is computed in 64 bits so that position plus fill cannot overflow before it is compared
  // with the size.
  int64_t next = int64_t(f->cachePosition) + f->cacheFill;
  if (room <= 0 || next >= f->size) return;
  uint32_t got = ReadAt(f->workerHandle, static_cast<int32_t>(next), f->cache + f->cacheFill, room);
  f->cacheFill += static_cast<int32_t>(got);
}

void WorkerMain(void* arg) {
  auto* f = static_cast<PlainFile*>(arg);
  for (;;) {
    // With a cache the wait times out every 100 ms so idle time is spent reading ahead; without
    // one the worker sleeps until a command arrives.
    int timeout = f->cache ? 100 : -1;
    if (PlatEventWait(f->request, timeout) != 0) {
      if (f->workerHandle != PLAT_INVALID_HANDLE) WorkerReadAhead(f);
      continue;
    }
    // Request is manual-reset, so it must be cleared before acting or the next wait would return
    // at once.
    PlatEventReset(f->request);
    switch (f->command) {
      case PLAIN_CMD_OPEN:
        f->workerHandle = OpenForRead(f->path, nullptr);
        if (f->workerHandle == PLAT_INVALID_HANDLE) {
          f->openFailed = 1;
          // On an open failure the worker ends, but it sets done first so that the caller's
          // WaitIdle returns and sees openFailed.
          f->threadEnded.store(1);
          PlatEventSet(f->done);
          return;
        }
        f->cachePosition = 0;
        f->cacheFill = 0;
        break;
      case PLAIN_CMD_CLOSE:
        if (f->workerHandle != PLAT_INVALID_HANDLE) PlatCloseHandle(f->workerHandle);
        f->workerHandle = PLAT_INVALID_HANDLE;
        break;
      case PLAIN_CMD_READ:
        WorkerRead(f);
        break;
      case PLAIN_CMD_SEEK:
        if (f->workerHandle != PLAT_INVALID_HANDLE)
          PlatSetFilePointer(f->workerHandle, f->seekPosition, PLAT_FILE_BEGIN);
        if (f->cache) {
          f->cachePosition = f->seekPosition;
          f->cacheFill = 0;
        }
        break;
      case PLAIN_CMD_EXIT:
        if (f->workerHandle != PLAT_INVALID_HANDLE) PlatCloseHandle(f->workerHandle);
        f->workerHandle = PLAT_INVALID_HANDLE;
        f->threadEnded.store(1);
        PlatEventSet(f->done);
        return;
      default:
        break;
    }
    PlatEventSet(f->done);
  }
}

// Waits for the previous command, then hands the worker the next one.
void SendCommand(PlainFile* f, int command) {
  // Done starts signalled, so the first command does not block. It is reset before request is set,
  // so only the worker's next PlatEventSet marks completion.
  PlatEventWait(f->done, -1);
  f->command = command;
  PlatEventReset(f->done);
  PlatEventSet(f->request);
}

// Fills in the arguments of a command under the done handshake.
void WaitIdle(PlainFile* f) { PlatEventWait(f->done, -1); }

void FreeThreadedParts(PlainFile* f) {
  // The join can only return once WorkerMain has ended, so this runs only after EXIT or a failed
  // open.
  if (f->thread) {
    PlatThreadJoin(f->thread);
    PlatThreadRelease(f->thread);
    f->thread = nullptr;
  }
  if (f->request) PlatEventDestroy(f->request);
  if (f->done) PlatEventDestroy(f->done);
  if (f->cache) QV_FREE(f->cache);
  f->request = f->done = nullptr;
  f->cache = nullptr;
}

PlainFile* OpenThreaded(PlainFile* f, const char* path) {
  // The file is opened here only to check that it exists and to learn its size; the worker reopens
  // it with its own handle.
  PlatHandle h = OpenForRead(path, &f->size);
  if (h == PLAT_INVALID_HANDLE) {
    DeletePlainFile(f);
    return nullptr;
  }
  PlatCloseHandle(h);
  // This fits because OpenPlainFile refused paths of FILE_PATH_MAX bytes or more.
  std::strcpy(f->path, path);
  if (f->useCache) {
    f->cache = static_cast<uint8_t*>(QV_ALLOC(PLAIN_FILE_CACHE_SIZE));
    if (!f->cache) {
      LogWrite("ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
      DeletePlainFile(f);
      return nullptr;
    }
  }
  f->request = PlatEventCreate(1, 0);
  f->done = PlatEventCreate(1, 1);
  if (f->request && f->done) f->thread = PlatThreadCreate(WorkerMain, f, &f->threadId, "qv-file");
  if (!f->thread) {
    LogWrite("ファイルアクセス専用スレッドの作成に失敗しました\n");
    FreeThreadedParts(f);
    DeletePlainFile(f);
    return nullptr;
  }
  PlatThreadSetPriority(f->thread, 0);
  // WaitIdle blocks until the worker has tried the open, so openFailed is settled before it is
  // read.
  SendCommand(f, PLAIN_CMD_OPEN);
  WaitIdle(f);
  if (f->openFailed) {
    FreeThreadedParts(f);
    DeletePlainFile(f);
    LogWrite("ファイルのオープンに失敗しました\n");
    return nullptr;
  }
  return f;
}

}  // namespace

PlainFile* OpenPlainFile(const char* path, int useCache, int async) {
  if (!path || std::strlen(path) >= static_cast<size_t>(FILE_PATH_MAX)) return nullptr;
  PlainFile* f = NewPlainFile();
  if (!f) return nullptr;
  f->useCache = useCache ? 1 : 0;
  f->async = async ? 1 : 0;
  f->threaded = (useCache || async) ? 1 : 0;
  if (f->threaded) return OpenThreaded(f, path);
  f->handle = OpenForRead(path, &f->size);
  if (f->handle == PLAT_INVALID_HANDLE) {
    DeletePlainFile(f);
    return nullptr;
  }
  return f;
}

int ClosePlainFile(PlainFile* f) {
  if (!f) return -1;
  int result = 0;
  if (f->threaded) {
    // EXIT makes the worker close its handle and return; waiting for done before the join keeps
    // the events alive until then.
    SendCommand(f, PLAIN_CMD_EXIT);
    WaitIdle(f);
    FreeThreadedParts(f);
  } else {
    result = PlatCloseHandle(f->handle) ? 0 : -1;
  }
  DeletePlainFile(f);
  return result;
}

int32_t TellPlainFile(PlainFile* f) { return f->position; }

int SeekPlainFile(PlainFile* f, int32_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case STREAM_SEEK_SET: target = offset; break;
    case STREAM_SEEK_CUR: target = int64_t(f->position) + offset; break;
    case STREAM_SEEK_END: target = int64_t(f->size) + offset; break;
    default: target = 0; break;
  }
  if (target < INT32_MIN || target > INT32_MAX) return -1;
  if (f->threaded) {
    // The threaded path refuses negative targets; the synchronous one leaves them to
    // PlatSetFilePointer.
    if (target < 0) return -1;
    // This waits out any read in flight before seekPosition is overwritten.
    PlatEventWait(f->done, -1);
    f->seekPosition = static_cast<int32_t>(target);
    SendCommand(f, PLAIN_CMD_SEEK);
  } else if (PlatSetFilePointer(f->handle, target, PLAT_FILE_BEGIN) < 0) {
    return -1;
  }
  // The position moves at once, and the worker's seek is queued behind any earlier command.
  f->position = static_cast<int32_t>(target);
  f->eof = 0;
  return 0;
}

size_t ReadPlainFile(void* buffer, size_t elementSize, size_t count, PlainFile* f) {
  if (elementSize == 0) return 0;
  if (f->position >= f->size) {
    f->eof = 1;
    return 0;
  }
  size_t left = static_cast<size_t>(f->size - f->position);
  // Example: size 100, position 90, elementSize 4, count 5 gives left 10, so count becomes 2 and 8
  // bytes are read.
  if (count > left / elementSize) count = left / elementSize;
  if (count == 0) {   // a trailing partial element is never delivered
    f->eof = 1;
    return 0;
  }
  auto bytes = static_cast<int32_t>(count * elementSize);
  if (f->threaded) {
    // This wait keeps the arguments of a read still in flight from being overwritten.
    PlatEventWait(f->done, -1);
    f->readDest = static_cast<uint8_t*>(buffer);
    f->readPosition = f->position;
    f->readLength = bytes;
    SendCommand(f, PLAIN_CMD_READ);
    // An async read returns at once; the buffer must stay valid until IdleCheckPlainFile gives 1
    // or WaitPlainFile returns.
    if (!f->async) WaitIdle(f);
    f->position += bytes;
    return count;
  }
  uint32_t done = 0;
  if (!PlatReadFile(f->handle, buffer, static_cast<uint32_t>(bytes), &done)) return 0;
  f->position += bytes;
  return done / elementSize;
}

int EofPlainFile(PlainFile* f) { return f->eof ? -1 : 0; }

int IdleCheckPlainFile(PlainFile* f) {
  if (!f->threaded) return 1;
  // A zero timeout only polls done, which is signalled whenever no command is pending.
  return PlatEventWait(f->done, 0) == 0 ? 1 : 0;
}

void WaitPlainFile(PlainFile* f) {
  if (f->threaded) PlatEventWait(f->done, -1);
}
