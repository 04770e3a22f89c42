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

// The engine's text encoding: what every string crossing the public API is
// in (texts, paths, titles, face names, the log). PLAT_TEXT_CP932 (the
// default) or PLAT_TEXT_UTF8; other values are refused with -1.
enum : int { PLAT_TEXT_CP932 = 932, PLAT_TEXT_UTF8 = 65001 };
int PlatSetTextEncoding(int codePage);
int PlatTextEncoding();
inline bool PlatTextIsUtf8() { return PlatTextEncoding() == PLAT_TEXT_UTF8; }
// Engine text <-> UTF-8 (the system's paths, window titles, fontconfig
// names): converted from / to CP932, or passed through in UTF-8 mode.
std::string PlatTextToUtf8(const char* text);
std::string PlatUtf8ToText(const char* utf8);
// One UTF-8 character at s (at most avail bytes): its length and code
// point, or 0 when s does not start a valid sequence.
int PlatDecodeUtf8(const char* s, size_t avail, char32_t* codePoint);

int PlatIsCp932LeadByte(unsigned char c);
// A byte that starts a two-byte character of engine text: a CP932 lead
// byte, or never in UTF-8 mode (no byte of a UTF-8 sequence equals an ASCII
// character, so walks for separators may step byte by byte).
int PlatIsTextLeadByte(unsigned char c);
int PlatOemCodePage();                 // 932 on every backend
