// Text conversion between the engine's multi-byte code page (932) and
// UTF-16 / UTF-8. Code page 0 or 932 means CP932; 65001 is UTF-8.
#pragma once
#include <cstddef>
#include <string>

// Whole NUL-terminated strings. dst may be null to ask for the size
// (in units, terminating NUL included). Returns the units written including
// the NUL, or 0 on failure. Unconvertible characters become '?'.
int PlatMultiByteToWide(int codePage, const char* src, char16_t* dst, int dstChars);
int PlatWideToMultiByte(int codePage, const char16_t* src, char* dst, int dstBytes);

// CP932 <-> UTF-8 for paths and SDL, character by character, so a trail
// byte of 0x5C stays part of its character. Bytes that do not form a
// character are kept as they are.
std::string PlatCp932ToUtf8(const char* cp932);
std::string PlatUtf8ToCp932(const char* utf8);
// Text that mixes UTF-8 (engine source strings) with CP932 (caller texts):
// each valid multi-byte UTF-8 sequence becomes CP932, everything else is kept.
std::string PlatMixedToCp932(const char* text, size_t length);

int PlatIsCp932LeadByte(unsigned char c);
int PlatOemCodePage();                 // 932 on every backend
