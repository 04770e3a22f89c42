// Internals of the file-access table shared with the archive module and tests.
#pragma once
#include "engine/core/engine.h"
#include "engine/file/stream.h"

constexpr int OPEN_FILE_SLOT_COUNT = 32768;

const FileAccessTable* GetArchiveFileAccessTable();
const FileAccessTable* GetPlainFileAccessTable();
int GetOpenFileCount();
// The one lock of the open-file table and the archive slots.
CriticalSection* GetOpenFileLock();
