// Disk files under the file-access table. A synchronous file reads on the
// caller's thread; a threaded one (use-cache or async) hands every command to
// its own worker thread, which with the cache also reads ahead while idle.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/file/stream.h"
#include "platform/file.h"

struct PlatEvent;
struct PlatThread;

constexpr int32_t PLAIN_FILE_CACHE_SIZE = 0x20000;   // 128 KiB read-ahead

enum PlainFileCommand {
  PLAIN_CMD_OPEN = 0,
  PLAIN_CMD_CLOSE = 1,
  PLAIN_CMD_READ = 2,
  PLAIN_CMD_SEEK = 3,
  PLAIN_CMD_EXIT = 4,
};

struct PlainFile {
  PlatHandle handle;
  int threaded;
  int useCache, async;
  int eof;
  int32_t position, size;
  // Worker state (threaded files only).
  PlatThread* thread;
  int threadId;
  PlatHandle workerHandle;
  PlatEvent* request;   // manual reset, set by the caller
  PlatEvent* done;      // manual reset, set by the worker; starts signalled
  int command;
  std::atomic<int> threadEnded;
  int openFailed;
  char path[FILE_PATH_MAX];
  uint8_t* readDest;
  int32_t readPosition, readLength;
  int32_t seekPosition;
  uint8_t* cache;
  int32_t cachePosition, cacheFill;
};

PlainFile* OpenPlainFile(const char* path, int useCache, int async);
int ClosePlainFile(PlainFile* file);
int32_t TellPlainFile(PlainFile* file);
int SeekPlainFile(PlainFile* file, int32_t offset, int origin);
size_t ReadPlainFile(void* buffer, size_t elementSize, size_t count, PlainFile* file);
int EofPlainFile(PlainFile* file);         // -1 when the eof flag is set, else 0
int IdleCheckPlainFile(PlainFile* file);   // 1 when no command is in flight
void WaitPlainFile(PlainFile* file);       // until no command is in flight
