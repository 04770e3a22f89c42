// Whole-pixel add and subtract recipes shared by the rasterizers and the
// transfer loops. They are carry-save tricks: the channels are added or
// subtracted in one integer with the lowest bits of the upper channels kept
// free to catch each lower channel's carry or borrow, which then saturates
// the channel through the (m - (m >> n)) mask. Their exact bit behaviour
// (lowest green and red bits, the 32-bit carry left in bit 24) is part of
// the renderer's defined output, so they are written out, not simplified.
#pragma once
#include <cstdint>
#include <cstring>

namespace soft {

inline uint32_t Add16(uint32_t s, uint32_t d) {
  uint32_t t = (s & 0xF7DF) + (d & 0xF7DF);
  uint32_t m = t & 0x08210820;
  return (t | (m - (m >> 5)) | ((d | s) & 0x0820)) & 0xFFFF;
}

inline uint32_t Sub16(uint32_t s, uint32_t d) {
  uint32_t t = (d | 0x08210820) - (s & 0xF7DEF7DF);
  uint32_t m = t & 0x08210820;
  return t & (m - (m >> 5)) & 0xFFFF;
}

inline uint32_t Add32(uint32_t s, uint32_t d) {
  uint32_t t = (s & 0x00FEFEFF) + (d & 0x00FEFEFF);
  uint32_t m = t & 0x01010100;
  return t | (m - (m >> 8)) | ((d | s) & 0x00010100);
}

inline uint32_t Sub32(uint32_t s, uint32_t d) {
  uint32_t t = (d | 0x01010100) - (s & 0xFEFEFEFF);
  uint32_t m = t & 0x01010100;
  return t & (m - (m >> 8));
}

// 16-bit channel access: red 5 bits at 11, green 6 at 5, blue 5 at 0.
inline uint32_t R16(uint32_t p) { return p >> 11 & 31; }
inline uint32_t G16(uint32_t p) { return p >> 5 & 63; }
inline uint32_t B16(uint32_t p) { return p & 31; }
inline uint32_t Pack16(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }

// Unaligned pixel access: stores need no particular alignment.
template <class T>
inline T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T>
inline void Store(void* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

// Clamps a double to the int range before truncation, so far-away geometry
// converts without undefined behaviour.
inline int64_t TruncDouble(double v) {
  if (!(v == v)) return 0;
  if (v > 4.0e18) return int64_t(4000000000000000000LL);
  if (v < -4.0e18) return -int64_t(4000000000000000000LL);
  return int64_t(v);
}

}  // namespace soft
