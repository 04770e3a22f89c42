/* QvLib public API: file. Included by qvlib.h.
 * Files opened here go through the engine's file-access table, so a file
 * inside a folder shipped as an archive ("media" -> "media.QVA") is read
 * from the archive transparently. */
#ifndef QVLIB_FILE_H
#define QVLIB_FILE_H
#ifdef __cplusplus
extern "C" {
#endif

/* Opens a file for reading into a file handle; -1 on failure. With async,
 * reads return at once and IsFileHandleIdle tells when the data is there. */
int OpenFileToHandle(const char* path, int async);
/* Reads up to `bytes` bytes; returns the bytes read (0 at the end), -1 on a bad handle. */
int ReadFileHandle(int handle, void* buffer, int bytes);
/* origin: 0 start, 1 current, 2 end. */
int SeekFileHandle(int handle, int offset, int origin);
int TellFileHandle(int handle);
int GetFileHandleSize(int handle);
/* 1 after a read hit the end, 0 otherwise, -1 on a bad handle. */
int IsFileHandleAtEnd(int handle);
/* 1 when no asynchronous read is pending. */
int IsFileHandleIdle(int handle);
int CloseFileHandle(int handle);
/* Before the engine starts: 0 makes the default file-access table ignore archives. */
int SetUseArchives(int on);

#ifdef __cplusplus
}
#endif
#endif
