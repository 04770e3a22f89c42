// What the shared text conversion (platform/text/text.cpp) asks of the
// system's own converter: code page 932 one double-byte character at a
// time (to build its tables), and whole strings in the other code pages.
#pragma once
#include <cstddef>
#include <string>

struct SystemCp932Decoder;
SystemCp932Decoder* SystemCp932Open();             // null when the system has no code page 932
// The UTF-16 unit of the two bytes lead, trail; 0 when they form no character.
char16_t SystemCp932Char(SystemCp932Decoder* decoder, const unsigned char pair[2]);
void SystemCp932Close(SystemCp932Decoder* decoder);

// Whole strings in another code page; false when the system does not know
// it. Bytes or characters that cannot be converted are left out.
bool SystemCodePageToWide(int codePage, const char* src, size_t bytes, std::u16string* out);
bool SystemWideToCodePage(int codePage, const char16_t* src, size_t units, std::string* out);
