// Internal path helpers of the file layer (the public ones are in stream.h).
#pragma once

// ConvertFullPath with an option to upper-case every ASCII letter outside
// double-byte characters (the archive lookup compares upper-case paths).
int ConvertFullPathEx(const char* path, char* out, const char* base, int upper);
// Bytes of the path character at s in the engine's text encoding: CP932
// pairs stay whole; UTF-8 is walked byte by byte (no byte of a sequence
// equals a separator).
int PathCharBytes(const char* s);
// Upper-cases ASCII letters in place, stepping over double-byte characters.
int UpperCasePath(char* s, int charSet);

#include "platform/file.h"
// A new empty temporary file open for writing (its full path copied out when
// asked), or PLAT_INVALID_HANDLE.
PlatHandle CreateTempFile(char* pathOut);
