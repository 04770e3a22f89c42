// One widening for every backend: the headless picture and the SDL texture
// of a 16-bit screen hold the same 8-bit values.
#include "platform/present/widen.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

// The shift lands on the lowest set bit and width counts the run of set bits above it. For 0xF800,
// shift is 11 and width is 5; the value 22 (10110) fills out as 10110 followed by its top three
// bits 101, giving 181, and 31 gives 255.
void ChannelWidener::Init(uint32_t m) {
  mask = m;
  shift = 0;
  // A zero mask leaves mask 0 and an all-zero table, so Get returns 0 for that channel.
  if (m == 0) return;
  while (!((m >> shift) & 1)) ++shift;
  int width = 0;
  while (shift + width < 32 && ((m >> (shift + width)) & 1)) ++width;
  // For a 10-bit mask 0x3FF00000, keep is 2, so shift becomes 22 and width 8.
  int keep = width > 8 ? width - 8 : 0;   // wider channels keep their top 8 bits
  shift += keep;
  width -= keep;
  // Rebuilt from the narrowed width so that Get never indexes past the 256-entry table.
  mask = ((1u << width) - 1) << shift;
  for (uint32_t v = 0; v < (1u << width); ++v) {
    uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
      int take = width < 8 - filled ? width : 8 - filled;
      out = (out << take) | (v >> (width - take));
      filled += take;
    }
    widen[v] = static_cast<uint8_t>(out);
  }
}

namespace {

// A whole 16-bit format widened once: one lookup per pixel when a frame is
// shown. Tables live for the process (a program uses one or two formats),
// so a pointer handed out stays valid.
const uint32_t* Table16(const PresentBitmap* bm, const ChannelWidener& r, const ChannelWidener& g,
                        const ChannelWidener& b) {
  static std::mutex lock;
  static std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::unique_ptr<uint32_t[]>> tables;
  // The lock covers both the lookup and the first fill, so two threads asking for a new format do
  // not build it twice.
  std::lock_guard<std::mutex> guard(lock);
  // operator[] inserts an empty pointer the first time a mask triple is seen.
  auto& table = tables[{bm->redMask, bm->greenMask, bm->blueMask}];
  if (!table) {
    table.reset(new uint32_t[65536]);
    for (uint32_t p = 0; p < 65536; ++p)
      table[p] = (static_cast<uint32_t>(r.Get(p)) << 16) | (static_cast<uint32_t>(g.Get(p)) << 8) | b.Get(p);
  }
  return table.get();
}

}  // namespace

PixelWidener::PixelWidener(const PresentBitmap* bitmap) : bm_(bitmap) {
  r_.Init(bitmap->redMask);
  g_.Init(bitmap->greenMask);
  b_.Init(bitmap->blueMask);
  // 32-bit bitmaps have no whole-pixel table and go through the three channel tables one pixel at
  // a time.
  if (bitmap->bitCount == 16) table16_ = Table16(bitmap, r_, g_, b_);
}

uint32_t PixelWidener::Pixel(const uint8_t* row, int x) const {
  if (bm_->bitCount == 16) {
    uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    return v;
  }
  uint32_t p;
  std::memcpy(&p, row + x * 4, 4);
  return p;
}

void PixelWidener::ReadRgb(int x, int y, uint8_t* out) const {
  const uint8_t* row = static_cast<const uint8_t*>(bm_->pixels) + static_cast<ptrdiff_t>(y) * bm_->pitch;
  uint32_t p = Pixel(row, x);
  out[0] = r_.Get(p);
  out[1] = g_.Get(p);
  out[2] = b_.Get(p);
}

void PixelWidener::RowToXrgb(int y, uint32_t* out) const {
  const uint8_t* row = static_cast<const uint8_t*>(bm_->pixels) + static_cast<ptrdiff_t>(y) * bm_->pitch;
  if (table16_) {
    for (int x = 0; x < bm_->width; ++x) {
      uint16_t v;
      std::memcpy(&v, row + x * 2, 2);
      out[x] = table16_[v];
    }
    return;
  }
  for (int x = 0; x < bm_->width; ++x) {
    uint32_t p = Pixel(row, x);
    out[x] = (static_cast<uint32_t>(r_.Get(p)) << 16) | (static_cast<uint32_t>(g_.Get(p)) << 8) | b_.Get(p);
  }
}

void PixelWidener::RowToRgb(int y, int x, int count, uint8_t* out) const {
  const uint8_t* row = static_cast<const uint8_t*>(bm_->pixels) + static_cast<ptrdiff_t>(y) * bm_->pitch;
  if (table16_) {
    const uint8_t* in = row + static_cast<ptrdiff_t>(x) * 2;
    for (int i = 0; i < count; ++i, in += 2, out += 3) {
      uint16_t v;
      std::memcpy(&v, in, 2);
      const uint32_t rgb = table16_[v];
      out[0] = static_cast<uint8_t>(rgb >> 16);
      out[1] = static_cast<uint8_t>(rgb >> 8);
      out[2] = static_cast<uint8_t>(rgb);
    }
    return;
  }
  for (int i = 0; i < count; ++i, out += 3) {
    uint32_t p = Pixel(row, x + i);
    out[0] = r_.Get(p);
    out[1] = g_.Get(p);
    out[2] = b_.Get(p);
  }
}
