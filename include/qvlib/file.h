/** @file file.h
 *  QvLib public API: file. Included by qvlib.h.
 *
 *  Files opened here go through the engine's file-access table, so a file
 *  inside a folder shipped as an archive ("media" -> "media.QVA") is read
 *  from the archive transparently. File handles exist between StartEngine
 *  and EndEngine. */
#ifndef QVLIB_FILE_H
#define QVLIB_FILE_H
#ifdef __cplusplus
extern "C" {
#endif

/** Opens a file for reading into a new file handle. A path whose folder is
 *  missing but has an archive beside it ("dir/x.png" with "dir.QVA") is read
 *  from the archive.
 *  @param path the file, in the engine's character encoding; relative to the
 *  current folder.
 *  @param async 0 for ordinary reads; non-zero makes reads return at once and
 *  IsFileHandleIdle tell when the data has arrived.
 *  @return the file handle, or -1 when the file cannot be opened or the
 *  engine is not started. */
int OpenFileToHandle(const char* path, int async);
/** Reads from a file handle at its current position.
 *  @param handle a file handle. @param buffer receives the data.
 *  @param bytes the most bytes to read (not negative).
 *  @return the number of bytes read (0 at the end of the file); -1 for a bad
 *  handle, a null buffer or a negative count. */
int ReadFileHandle(int handle, void* buffer, int bytes);
/** Moves the read position of a file handle.
 *  @param handle a file handle. @param offset the byte offset.
 *  @param origin 0 from the start, 1 from the current position, 2 from the
 *  end.
 *  @return 0 on success, -1 for a bad handle or when the seek fails. */
int SeekFileHandle(int handle, int offset, int origin);
/** @param handle a file handle.
 *  @return the current read position in bytes, -1 for a bad handle. */
int TellFileHandle(int handle);
/** @param handle a file handle.
 *  @return the file's size in bytes, -1 for a bad handle. */
int GetFileHandleSize(int handle);
/** Tells whether a read has reached the end of the file.
 *  @param handle a file handle.
 *  @return 1 after a read hit the end, 0 otherwise, -1 for a bad handle. */
int IsFileHandleAtEnd(int handle);
/** Tells whether an asynchronous read is still pending.
 *  @param handle a file handle.
 *  @return 1 when no read is pending (always for synchronous handles), 0
 *  while one is, -1 for a bad handle. */
int IsFileHandleIdle(int handle);
/** Closes a file handle; the value becomes invalid.
 *  @param handle a file handle.
 *  @return 0 on success, -1 for a bad handle. */
int CloseFileHandle(int handle);
/** Chooses whether the default file-access table looks into archives when a
 *  plain file is missing. Call before StartEngine.
 *  @param on 0 reads plain files only; any other value (the default) also
 *  reads from archives.
 *  @return 0. */
int SetUseArchives(int on);
/** Makes the folder that holds a program's data the current folder, so
 *  that the program's relative paths ("media/logo.png") find the data
 *  wherever it is started from. The current folder is kept when it holds
 *  the data (a source checkout, a copied folder); otherwise the folder an
 *  installed program keeps its data in is tried: on Linux the folder
 *  "../share/programName" from the executable's folder. Relative paths in
 *  QV_FRAME_DIR, QV_INPUT_SCRIPT and QV_AUDIO_CAPTURE keep naming the same
 *  files. When neither folder holds the data, a line on stderr says so and
 *  the current folder stays. Call before StartEngine.
 *  @param programName the program's name ("quadrix"), in the engine's
 *  character encoding.
 *  @param dataName the data folder's name ("media"); the folder or its
 *  archive ("media.QVA") counts.
 *  @return 0 when the current folder holds the data, -1 when no folder
 *  does or a name is null or empty. */
int EnterDataFolder(const char* programName, const char* dataName);

#ifdef __cplusplus
}
#endif
#endif
