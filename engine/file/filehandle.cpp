// The file handle type: a handle whose record holds one open file.
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/file/stream.h"
#include "qvlib/file.h"

namespace {

// The HandleHeader must stay the first member, because the handle module passes TermFileRecord a
// HandleHeader pointer, which is cast straight back to the whole record.
struct FileHandleRecord {
  HandleHeader header;
  FileHandle file;
};

// Registered as the terminator of HTYPE_FILE, so it runs when DeleteHandle removes a record;
// zeroing file makes a repeat call close nothing.
int TermFileRecord(HandleHeader* h) {
  auto* r = reinterpret_cast<FileHandleRecord*>(h);
  if (r->file) FileClose(r->file);
  r->file = 0;
  return 0;
}

FileHandleRecord* Record(int handle) { return CheckHandleAs<FileHandleRecord>(handle, HTYPE_FILE); }

}  // namespace

int RegisterFileHandleType() {
  return RegisterHandleType(HTYPE_FILE, sizeof(FileHandleRecord), 32768, nullptr, TermFileRecord,
                            "ファイル");
}

int UnregisterFileHandleType() { return UnregisterHandleType(HTYPE_FILE); }

extern "C" {

int OpenFileToHandle(const char* path, int async) {
  int handle = CreateHandle(HTYPE_FILE, -1);
  FileHandleRecord* r = handle < 0 ? nullptr : Record(handle);
  if (!r) return -1;
  // FileOpen goes through the current file-access table, so with archives in use the path may name
  // a member inside an archive.
  r->file = FileOpen(path, 0, 1, async ? 1 : 0);
  if (!r->file) {
    // The half-made handle is deleted before returning, so a failed open leaves no record behind.
    DeleteHandle(handle);
    return LogFormat("ファイル %s を開けませんでした", path ? path : "(null)");
  }
  return handle;
}

int ReadFileHandle(int handle, void* buffer, int bytes) {
  FileHandleRecord* r = Record(handle);
  if (!r) return -1;
  if (!buffer || bytes < 0) return LogFormat("ReadFileHandle: 読み込み先がないか、バイト数 %d が負です", bytes);
  // The buffer is read as one-byte elements, so the result is the number of bytes actually read.
  return int(FileRead(buffer, 1, size_t(bytes), r->file));
}

int SeekFileHandle(int handle, int offset, int origin) {
  FileHandleRecord* r = Record(handle);
  return r ? FileSeek(r->file, offset, origin) : -1;
}

int TellFileHandle(int handle) {
  FileHandleRecord* r = Record(handle);
  return r ? FileTell(r->file) : -1;
}

int GetFileHandleSize(int handle) {
  FileHandleRecord* r = Record(handle);
  return r ? FileSize(r->file) : -1;
}

int IsFileHandleAtEnd(int handle) {
  FileHandleRecord* r = Record(handle);
  if (!r) return -1;
  return FileEof(r->file) ? 1 : 0;
}

int IsFileHandleIdle(int handle) {
  FileHandleRecord* r = Record(handle);
  return r ? FileIdleCheck(r->file) : -1;
}

int CloseFileHandle(int handle) {
  // Checking the type first keeps a handle of another type from being deleted here.
  if (!Record(handle)) return -1;
  return DeleteHandle(handle);
}

int SetUseArchives(int on) {
  UseArchives = on ? 1 : 0;
  return 0;
}

}  // extern "C"
