// What the shared file code (platform/file/file_common.cpp) and each
// system's file service give each other.
#pragma once
#include "platform/file.h"

// The name of a found file (UTF-8) into data->name as engine text, cut to
// fit without splitting a double-byte character.
void CopyFindName(const char* utf8Name, PlatFindData* data);
// Seeds the numbers of temporary file names, so that two processes
// rarely try the same names first.
unsigned SystemProcessId();
