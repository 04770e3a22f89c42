// The engine's multi-byte character sets: which bytes start a double-byte
// character. Every walk over engine text steps over whole characters with
// these, because a trail byte may equal '\' (0x5C) or another ASCII code.
#pragma once

// Character sets: 0 other, 1 Shift-JIS, 2 Korean, 3 traditional Chinese,
// 4 simplified Chinese.
inline int IsLeadByte(unsigned char byte, int charSet = 1) {
  if (charSet >= 2 && charSet <= 4) return byte >= 0x80 ? 1 : 0;
  return ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) ? 1 : 0;
}

// Bytes of the character at s: 2 for a lead byte with its trail byte, else
// 1 (a lead byte just before the terminating NUL stands alone).
inline int CharBytes(const char* s, int charSet = 1) {
  return (IsLeadByte(static_cast<unsigned char>(*s), charSet) && s[1] != 0) ? 2 : 1;
}
