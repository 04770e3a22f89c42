// The general pixel-block converter. One loop is chosen per call: palette
// remaps, index copies, same-layout block copies, the colour-key-to-alpha
// copy, a few shortcut loops for the common true-colour pairs, and the
// pixel-by-pixel rule every shortcut must agree with.
#include <cstring>

#include "engine/image/baseimage.h"
#include "engine/image/convert_internal.h"

namespace {

// Ordered-dither thresholds from 0 to 15 for the 4x4 positions, indexed by y & 3 and then x & 3.
const uint8_t BAYER_MATRIX[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// One channel of a format. Get isolates it; Max is its all-ones value, where width 32 is handled
// apart to avoid a 32-bit shift.
struct Chan {
  uint32_t mask;
  int shift;
  int width;
  uint32_t Get(uint32_t p) const { return (p & mask) >> shift; }
  uint32_t Max() const { return width >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1; }
};

Chan RedOf(const COLORFORMAT& f) { return {f.redMask, f.redShift & 31, f.redWidth}; }
Chan GreenOf(const COLORFORMAT& f) { return {f.greenMask, f.greenShift & 31, f.greenWidth}; }
Chan BlueOf(const COLORFORMAT& f) { return {f.blueMask, f.blueShift & 31, f.blueWidth}; }
Chan AlphaOf(const COLORFORMAT& f) { return {f.alphaMask, f.alphaShift & 31, f.alphaWidth}; }

// Expands a palette entry, stored blue, green, red, to 0x00RRGGBB. The index is masked to 0-255.
uint32_t PaletteRGB(const COLORFORMAT& f, uint32_t index) {
  const uint8_t* e = f.palette[index & 0xFF];
  return uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

// The bits a pixel of the given byte count can hold; 2 bytes gives 0xFFFF.
uint32_t SizeMask(int bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (uint32_t(1) << (bytes * 8)) - 1; }

// Everything the pixel-by-pixel rule needs, worked out once per call.
struct Rule {
  const COLORFORMAT* src;
  const COLORFORMAT* dst;
  const COLORFORMAT* alpha;
  int sb, db, ab;
  Chan sr, sg, sbl, sa, dr, dg, dbl, da, alphaChan;
  bool transAlpha, noColor, alphaFromRed, keySkip, hasAlphaSrc;
  uint32_t key;            // masked as the comparison needs
  uint32_t keyR, keyG, keyB;
  uint32_t channelUnion;
  int dither;              // 0 when no channel width differs
};

void SetUpRule(Rule* R, const COLORFORMAT* dst, const COLORFORMAT* src, const COLORFORMAT* alpha,
               const void* alphaPixels, int transAlpha, uint32_t key, int dither, int noColor,
               int alphaFromRed, int keySkip) {
  R->src = src;
  R->dst = dst;
  R->alpha = alpha;
  R->sb = src->pixelBytes;
  R->db = dst->pixelBytes;
  // An alpha picture counts only when both its pixels and its format are given.
  R->hasAlphaSrc = alphaPixels != nullptr && alpha != nullptr;
  R->ab = R->hasAlphaSrc ? alpha->pixelBytes : 0;
  R->sr = RedOf(*src);
  R->sg = GreenOf(*src);
  R->sbl = BlueOf(*src);
  R->sa = AlphaOf(*src);
  R->dr = RedOf(*dst);
  R->dg = GreenOf(*dst);
  R->dbl = BlueOf(*dst);
  R->da = AlphaOf(*dst);
  if (R->hasAlphaSrc) {
    // An alpha picture without an alpha channel (a grey or colour "_a" file)
    // gives its alpha through its red channel.
    R->alphaChan = alpha->alphaWidth != 0 ? AlphaOf(*alpha) : RedOf(*alpha);
  } else {
    R->alphaChan = {0, 0, 0};
  }
  R->transAlpha = transAlpha != 0;
  R->noColor = noColor != 0;
  R->alphaFromRed = alphaFromRed != 0;
  R->keySkip = keySkip != 0;
  R->channelUnion = src->redMask | src->greenMask | src->blueMask | src->alphaMask;
  // With transAlpha the key is a 0x00RRGGBB colour and is kept whole. Otherwise it is a source
  // pixel value cut to the pixel size, so a 2-byte source turns 0x12345678 into 0x5678.
  R->key = transAlpha ? key : key & SizeMask(R->sb);
  // The key colour as this source would carry it.
  uint32_t kr = (key >> 16) & 0xFF, kg = (key >> 8) & 0xFF, kb = key & 0xFF;
  // Indexed sources are compared after palette expansion, so the 8-bit key parts are used
  // directly. Other sources get the key packed and unpacked in their own channel widths, so a
  // 5-bit red compares against 0xFF >> 3 = 31.
  if (R->sb == 1) {
    R->keyR = kr;
    R->keyG = kg;
    R->keyB = kb;
  } else {
    uint32_t kp = ColorToPixel(src, int(kr), int(kg), int(kb), 255);
    R->keyR = R->sr.Get(kp);
    R->keyG = R->sg.Get(kp);
    R->keyB = R->sbl.Get(kp);
  }
  bool differs = src->redWidth != dst->redWidth || src->greenWidth != dst->greenWidth ||
                 src->blueWidth != dst->blueWidth;
  // Dither is only used when some colour channel changes width.
  R->dither = differs ? dither : 0;
}

// Running errors, one per colour channel. They carry across rows for the whole call.
struct DitherState {
  uint32_t sum[3] = {0, 0, 0};
};

// Narrows or widens one colour channel and applies the chosen dither.
inline uint32_t ColourChannel(const Rule& R, uint32_t v, const Chan& s, const Chan& d, int x, int y,
                              DitherState* ds, int index) {
  uint32_t out = AdaptChannelWidth(v, s.width, d.width);
  // Ordered dither scales the 0-15 threshold into the dropped range. For k = 3 and a threshold of
  // 10, the cut is 5, so dropped bits of 6 round up. Error dither accumulates dropped bits: with k
  // = 3, sums of 5 then 10 exceed 7, so one is added and 2 is kept.
  int k = s.width - d.width;
  if (R.dither != 0 && k > 0 && k < 32) {
    uint32_t droppedMask = (uint32_t(1) << k) - 1;
    uint32_t dropped = v & droppedMask;
    if (R.dither == 1) {
      uint32_t threshold = uint32_t((uint64_t(BAYER_MATRIX[y & 3][x & 3]) << k) >> 4);
      if (threshold < dropped) out += 1;
    } else if (R.dither == 2) {
      ds->sum[index] += dropped;
      if (ds->sum[index] > droppedMask) {
        out += 1;
        ds->sum[index] &= droppedMask;
      }
    }
  }
  // Clamps the rounded-up value, since adding one to 31 would not fit 5 bits.
  if (out > d.Max()) out = d.Max();
  return out;
}

// Converts one source pixel; false when keySkip leaves it unwritten.
inline bool ConvertOne(const Rule& R, uint32_t raw, const uint8_t* alphaPtr, int x, int y,
                       DitherState* ds, uint32_t* out) {
  uint32_t px = raw;
  if (R.sb == 1) {
    if (R.keySkip && raw == R.key) return false;
    px = PaletteRGB(*R.src, raw);
  } else if (R.keySkip && (raw & R.channelUnion) == R.key) {
    return false;
  }
  uint32_t r = R.sr.Get(px), g = R.sg.Get(px), b = R.sbl.Get(px);
  uint32_t e = 0;
  if (R.da.width != 0) {
    if (R.transAlpha) {
      e = (r == R.keyR && g == R.keyG && b == R.keyB) ? 0 : R.da.Max();
    } else if (R.hasAlphaSrc) {
      uint32_t ap = ReadPixelBytes(alphaPtr, R.ab);
      // One-byte alpha pictures are looked up through their own palette before the channel is
      // taken.
      if (R.ab == 1) ap = PaletteRGB(*R.alpha, ap);
      e = AdaptChannelWidth(R.alphaChan.Get(ap), R.alphaChan.width, R.da.width);
    } else if (R.sa.width == 0) {
      e = R.da.Max();
    } else {
      e = AdaptChannelWidth(R.sa.Get(px), R.sa.width, R.da.width);
    }
    if (R.alphaFromRed) e = AdaptChannelWidth(r, R.sr.width, R.da.width);
    if (e > R.da.Max()) e = R.da.Max();
  }
  uint32_t rr = 0, gg = 0, bb = 0;
  if (!R.noColor) {
    rr = ColourChannel(R, r, R.sr, R.dr, x, y, ds, 0);
    gg = ColourChannel(R, g, R.sg, R.dg, x, y, ds, 1);
    bb = ColourChannel(R, b, R.sbl, R.dbl, x, y, ds, 2);
  }
  // With noColor, every colour channel is 0 and only alpha survives.
  uint32_t v = ((rr << R.dr.shift) & R.dr.mask) | ((gg << R.dg.shift) & R.dg.mask) |
               ((bb << R.dbl.shift) & R.dbl.mask) | ((e << R.da.shift) & R.da.mask);
  // Spare bits are set only for 2- and 4-byte destinations.
  if (R.db == 2 || R.db == 4) v |= R.dst->spareMask;
  *out = v;
  return true;
}

// Dither positions use destination coordinates (dstX + di, dstY + j), so the pattern follows where
// pixels land. Pixels that keySkip rejects are left as they were.
int GeneralLoop(const Rule& R, uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch,
                const uint8_t* alpha, int alphaPitch, int dstX, int dstY, int w, int h,
                bool mirror) {
  DitherState ds;
  for (int j = 0; j < h; ++j) {
    const uint8_t* s = src + ptrdiff_t(j) * srcPitch;
    const uint8_t* a = alpha ? alpha + ptrdiff_t(j) * alphaPitch : nullptr;
    uint8_t* d = dst + ptrdiff_t(j) * dstPitch;
    for (int i = 0; i < w; ++i) {
      int di = mirror ? w - 1 - i : i;
      uint32_t out;
      if (ConvertOne(R, ReadPixelBytes(s + i * R.sb, R.sb), a ? a + i * R.ab : nullptr, dstX + di,
                     dstY + j, &ds, &out))
        WritePixelBytes(d + di * R.db, R.db, out);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Shortcut loops. Each runs only where it gives exactly what GeneralLoop gives.

// Palette sources: the 256 possible results are worked out once.
int PaletteLoop(const Rule& R, uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch,
                int dstX, int dstY, int w, int h, bool mirror) {
  // Computed once for each of the 256 indices. This is valid because the caller only comes here
  // without dither or an alpha picture, so no result depends on position.
  uint32_t table[256];
  bool write[256];
  for (int i = 0; i < 256; ++i) {
    DitherState unused;
    write[i] = ConvertOne(R, uint32_t(i), nullptr, 0, 0, &unused, &table[i]);
  }
  (void)dstX;
  (void)dstY;
  for (int j = 0; j < h; ++j) {
    const uint8_t* s = src + ptrdiff_t(j) * srcPitch;
    uint8_t* d = dst + ptrdiff_t(j) * dstPitch;
    for (int i = 0; i < w; ++i) {
      uint8_t idx = s[i];
      if (!write[idx]) continue;
      int di = mirror ? w - 1 - i : i;
      WritePixelBytes(d + di * R.db, R.db, table[idx]);
    }
  }
  return 0;
}

// 8-bit channels (R8G8B8, X8R8G8B8, A8R8G8B8 sources) into any format whose
// channels are at most 8 bits wide: plain shifts, no dither involved.
template <int SB, int DB>
void NarrowBytesLoop(const Rule& R, uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch,
                     int w, int h, bool mirror) {
  // With 8-bit source channels, narrowing is a right shift by 8 - width, the same as
  // AdaptChannelWidth. For 5-6-5 that is red >> 3, green >> 2 and blue >> 3.
  const int rs = 8 - R.dr.width, gs = 8 - R.dg.width, bs = 8 - R.dbl.width;
  const int as = 8 - R.da.width;
  // Source alpha is copied only when the source has 8-bit alpha; otherwise the destination's alpha
  // is set to full.
  const bool srcAlpha = R.sa.width == 8;
  const uint32_t amax = R.da.Max();
  const uint32_t spare = (DB == 2 || DB == 4) ? R.dst->spareMask : 0;
  const int drs = R.dr.shift, dgs = R.dg.shift, dbs = R.dbl.shift, das = R.da.shift;
  const int srs = R.sr.shift, sgs = R.sg.shift, sbs = R.sbl.shift, sas = R.sa.shift;
  const bool hasDstAlpha = R.da.width != 0;
  for (int j = 0; j < h; ++j) {
    const uint8_t* s = src + ptrdiff_t(j) * srcPitch;
    uint8_t* d = dst + ptrdiff_t(j) * dstPitch;
    for (int i = 0; i < w; ++i, s += SB) {
      uint32_t p = ReadPixelBytes(s, SB);
      uint32_t v = (((p >> srs) & 0xFF) >> rs) << drs | (((p >> sgs) & 0xFF) >> gs) << dgs |
                   (((p >> sbs) & 0xFF) >> bs) << dbs;
      if (hasDstAlpha) v |= (srcAlpha ? ((p >> sas) & 0xFF) >> as : amax) << das;
      v |= spare;
      int di = mirror ? w - 1 - i : i;
      if constexpr (DB == 2) {
        uint16_t x16 = uint16_t(v);
        std::memcpy(d + di * 2, &x16, 2);
      } else if constexpr (DB == 4) {
        std::memcpy(d + di * 4, &v, 4);
      } else {
        WritePixelBytes(d + di * DB, DB, v);
      }
    }
  }
}

// True when the mask is exactly width set bits starting at shift. For example 0x7E0 with shift 5
// and width 6 passes, and a 0 mask with width 0 passes.
bool ContiguousMask(uint32_t mask, int shift, int width) {
  uint64_t run = width >= 32 ? 0xFFFFFFFFull : ((uint64_t(1) << width) - 1);
  return uint64_t(mask) == ((run << (shift & 31)) & 0xFFFFFFFFull);
}

// Every channel mask is one run of bits, as the table loops assume.
bool ContiguousChannels(const COLORFORMAT& f) {
  return ContiguousMask(f.redMask, f.redShift, f.redWidth) &&
         ContiguousMask(f.greenMask, f.greenShift, f.greenWidth) &&
         ContiguousMask(f.blueMask, f.blueShift, f.blueWidth) &&
         ContiguousMask(f.alphaMask, f.alphaShift, f.alphaWidth);
}

// Three 8-bit colour channels, plus optional 8-bit alpha, each starting on a byte boundary.
bool IsByteChannels(const COLORFORMAT& f) {
  return ContiguousChannels(f) && f.redWidth == 8 && f.greenWidth == 8 && f.blueWidth == 8 &&
         (f.alphaWidth == 0 || f.alphaWidth == 8) && f.redShift % 8 == 0 &&
         f.greenShift % 8 == 0 && f.blueShift % 8 == 0 && f.alphaShift % 8 == 0;
}

bool NarrowOnly(const COLORFORMAT& f) {
  return ContiguousChannels(f) && f.redWidth <= 8 && f.greenWidth <= 8 && f.blueWidth <= 8 && f.alphaWidth <= 8 &&
         f.redWidth > 0 && f.greenWidth > 0 && f.blueWidth > 0;
}

// 16-bit sources with channels of at most 8 bits: per-channel tables.
template <int DB>
void Table16Loop(const Rule& R, uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch,
                 int w, int h, bool mirror) {
  // Source channels are at most 8 bits, so every extracted value is a valid index. Without source
  // alpha, every ta entry is full opacity and entry 0 is the one read.
  uint32_t tr[256], tg[256], tb[256], ta[256];
  uint32_t amax = R.da.Max();
  for (uint32_t v = 0; v < 256; ++v) {
    tr[v] = (AdaptChannelWidth(v, R.sr.width, R.dr.width) << R.dr.shift) & R.dr.mask;
    tg[v] = (AdaptChannelWidth(v, R.sg.width, R.dg.width) << R.dg.shift) & R.dg.mask;
    tb[v] = (AdaptChannelWidth(v, R.sbl.width, R.dbl.width) << R.dbl.shift) & R.dbl.mask;
    uint32_t e = R.sa.width ? AdaptChannelWidth(v, R.sa.width, R.da.width) : amax;
    if (e > amax) e = amax;
    ta[v] = R.da.width ? (e << R.da.shift) & R.da.mask : 0;
  }
  const uint32_t spare = (DB == 2 || DB == 4) ? R.dst->spareMask : 0;
  for (int j = 0; j < h; ++j) {
    const uint8_t* s = src + ptrdiff_t(j) * srcPitch;
    uint8_t* d = dst + ptrdiff_t(j) * dstPitch;
    for (int i = 0; i < w; ++i, s += 2) {
      // The two bytes are read low byte first.
      uint32_t p = uint32_t(s[0]) | uint32_t(s[1]) << 8;
      uint32_t v = tr[R.sr.Get(p)] | tg[R.sg.Get(p)] | tb[R.sbl.Get(p)] |
                   ta[R.sa.width ? R.sa.Get(p) : 0] | spare;
      int di = mirror ? w - 1 - i : i;
      WritePixelBytes(d + di * DB, DB, v);
    }
  }
}

// Returns false for destination sizes the narrow loop does not handle, leaving the work to the
// pixel rule.
template <int SB>
bool DispatchNarrow(const Rule& R, uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch,
                    int w, int h, bool mirror) {
  switch (R.db) {
    case 2: NarrowBytesLoop<SB, 2>(R, dst, dstPitch, src, srcPitch, w, h, mirror); return true;
    case 3: NarrowBytesLoop<SB, 3>(R, dst, dstPitch, src, srcPitch, w, h, mirror); return true;
    case 4: NarrowBytesLoop<SB, 4>(R, dst, dstPitch, src, srcPitch, w, h, mirror); return true;
    default: return false;
  }
}

bool TryShortcut(const Rule& R, uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch,
                 int dstX, int dstY, int w, int h, bool mirror) {
  // Alpha pictures and alphaFromRed always take the pixel rule.
  if (R.hasAlphaSrc || R.alphaFromRed) return false;
  // The palette loop runs even with keys or noColor, since ConvertOne applies them while filling
  // the table.
  if (R.sb == 1 && R.dither == 0 && R.db >= 2) {
    PaletteLoop(R, dst, dstPitch, src, srcPitch, dstX, dstY, w, h, mirror);
    return true;
  }
  // The remaining shortcuts handle neither key modes nor noColor.
  if (R.transAlpha || R.keySkip || R.noColor || R.dst->pixelBytes < 2) return false;
  if ((R.sb == 3 || R.sb == 4) && IsByteChannels(*R.src) && NarrowOnly(*R.dst) &&
      (R.dither == 0)) {
    return R.sb == 3 ? DispatchNarrow<3>(R, dst, dstPitch, src, srcPitch, w, h, mirror)
                     : DispatchNarrow<4>(R, dst, dstPitch, src, srcPitch, w, h, mirror);
  }
  if (R.sb == 2 && R.dither == 0 && ContiguousChannels(*R.src) && R.src->redWidth <= 8 && R.src->greenWidth <= 8 &&
      R.src->blueWidth <= 8 && R.src->alphaWidth <= 8 && R.dst->alphaWidth <= 8 &&
      R.src->redWidth > 0 && R.src->greenWidth > 0 && R.src->blueWidth > 0) {
    switch (R.db) {
      case 2: Table16Loop<2>(R, dst, dstPitch, src, srcPitch, w, h, mirror); return true;
      case 3: Table16Loop<3>(R, dst, dstPitch, src, srcPitch, w, h, mirror); return true;
      case 4: Table16Loop<4>(R, dst, dstPitch, src, srcPitch, w, h, mirror); return true;
      default: return false;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// The special cases that come before the pixel rule.

int RemapPalette(uint8_t* dst, int dstPitch, const COLORFORMAT* dstFormat, const uint8_t* src,
                 int srcPitch, const COLORFORMAT* srcFormat, int w, int h) {
  // Each source entry maps to its nearest destination entry by RGB distance; alpha is ignored.
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = srcFormat->palette[i];
    map[i] = uint8_t(ColorToPixel(dstFormat, e[2], e[1], e[0], 0));
  }
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) dst[ptrdiff_t(j) * dstPitch + i] = map[src[ptrdiff_t(j) * srcPitch + i]];
  return 0;
}

int ToPalette(uint8_t* dst, int dstPitch, const COLORFORMAT* dstFormat, const uint8_t* src,
              int srcPitch, const COLORFORMAT* srcFormat, int w, int h) {
  const int sb = srcFormat->pixelBytes;
  Chan r = RedOf(*srcFormat), g = GreenOf(*srcFormat), b = BlueOf(*srcFormat);
  uint32_t lastPixel = 0;
  uint8_t lastIndex = 0;
  bool haveLast = false;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      uint32_t p = ReadPixelBytes(src + ptrdiff_t(j) * srcPitch + i * sb, sb);
      // The last pixel value is cached, so a run of equal pixels searches the palette once.
      if (!haveLast || p != lastPixel) {
        lastIndex = uint8_t(ColorToPixel(dstFormat, int(r.Get(p)), int(g.Get(p)), int(b.Get(p)), 0));
        lastPixel = p;
        haveLast = true;
      }
      dst[ptrdiff_t(j) * dstPitch + i] = lastIndex;
    }
  }
  return 0;
}

// The block is moved with memmove, so overlapping rows are allowed. The result is the largest
// index copied: a block using indices 0-17 returns 17.
int CopyIndices(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int w, int h) {
  int largest = 0;
  for (int j = 0; j < h; ++j) {
    const uint8_t* s = src + ptrdiff_t(j) * srcPitch;
    std::memmove(dst + ptrdiff_t(j) * dstPitch, s, size_t(w));
    for (int i = 0; i < w; ++i)
      if (s[i] > largest) largest = s[i];
  }
  return largest;
}

// The key is compared against the whole pixel value cut to the pixel size.
int CopySameLayout(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int bytes, int w,
                   int h, bool mirror, bool keySkip, uint32_t key) {
  const size_t rowBytes = size_t(w) * bytes;
  key &= SizeMask(bytes);
  for (int j = 0; j < h; ++j) {
    const uint8_t* s = src + ptrdiff_t(j) * srcPitch;
    uint8_t* d = dst + ptrdiff_t(j) * dstPitch;
    if (!mirror && !keySkip) {
      std::memmove(d, s, rowBytes);
      continue;
    }
    for (int i = 0; i < w; ++i) {
      uint32_t p = ReadPixelBytes(s + i * bytes, bytes);
      if (keySkip && p == key) continue;
      int di = mirror ? w - 1 - i : i;
      WritePixelBytes(d + di * bytes, bytes, p);
    }
  }
  return 0;
}

int KeyToAlpha(uint8_t* dst, int dstPitch, const COLORFORMAT* dstFormat, const uint8_t* src,
               int srcPitch, const COLORFORMAT* srcFormat, uint32_t key, int w, int h,
               bool mirror) {
  const int bytes = srcFormat->pixelBytes;
  // The key colour is packed as the destination would carry it, with alpha at full and spare bits
  // set.
  uint32_t keyPixel = ColorToPixel(dstFormat, int((key >> 16) & 0xFF), int((key >> 8) & 0xFF),
                                   int(key & 0xFF), 255);
  uint32_t colour = srcFormat->redMask | srcFormat->greenMask | srcFormat->blueMask;
  uint32_t alphaBits = dstFormat->alphaMask;
  for (int j = 0; j < h; ++j) {
    const uint8_t* s = src + ptrdiff_t(j) * srcPitch;
    uint8_t* d = dst + ptrdiff_t(j) * dstPitch;
    for (int i = 0; i < w; ++i) {
      uint32_t p = ReadPixelBytes(s + i * bytes, bytes);
      // For 4-byte pixels, every non-colour bit is forced to one first, so alpha and spare bits
      // cannot stop a match. Matching pixels get their alpha cleared; all others get full alpha.
      uint32_t cmp = bytes == 4 ? (p | ~colour) : p;
      uint32_t out = cmp == keyPixel ? (p & ~alphaBits) : (p | alphaBits);
      int di = mirror ? w - 1 - i : i;
      WritePixelBytes(d + di * bytes, bytes, out);
    }
  }
  return 0;
}

bool EmptyRect(const PixelRect* r) { return r == nullptr || r->x2 <= r->x1 || r->y2 <= r->y1; }

}  // namespace

// Skips every special case and shortcut and always runs the pixel rule. It gives the result the
// shortcuts must match.
int ConvertPixelsGeneral(void* dstPixels, int dstPitch, const COLORFORMAT* dstFormat,
                         const void* srcPixels, int srcPitch, const COLORFORMAT* srcFormat,
                         const void* alphaPixels, int alphaPitch, const COLORFORMAT* alphaFormat,
                         int dstX, int dstY, const PixelRect* srcRect, int mirror, int transAlpha,
                         uint32_t key, int dither, int noColor, int alphaFromRed, int keySkip) {
  if (EmptyRect(srcRect)) return -1;
  Rule R;
  SetUpRule(&R, dstFormat, srcFormat, alphaFormat, alphaPixels, transAlpha, key, dither, noColor,
            alphaFromRed, keySkip);
  const int w = srcRect->x2 - srcRect->x1, h = srcRect->y2 - srcRect->y1;
  const uint8_t* s = static_cast<const uint8_t*>(srcPixels) + ptrdiff_t(srcRect->y1) * srcPitch +
                     ptrdiff_t(srcRect->x1) * R.sb;
  const uint8_t* a = nullptr;
  if (R.hasAlphaSrc)
    a = static_cast<const uint8_t*>(alphaPixels) + ptrdiff_t(srcRect->y1) * alphaPitch +
        ptrdiff_t(srcRect->x1) * R.ab;
  uint8_t* d = static_cast<uint8_t*>(dstPixels) + ptrdiff_t(dstY) * dstPitch + ptrdiff_t(dstX) * R.db;
  return GeneralLoop(R, d, dstPitch, s, srcPitch, a, alphaPitch, dstX, dstY, w, h, mirror != 0);
}

int ConvertPixels(void* dstPixels, int dstPitch, const COLORFORMAT* dstFormat,
                  const void* srcPixels, int srcPitch, const COLORFORMAT* srcFormat,
                  const void* alphaPixels, int alphaPitch, const COLORFORMAT* alphaFormat,
                  int dstX, int dstY, const PixelRect* srcRect, int mirror, int transAlpha,
                  uint32_t key, int dither, int noColor, int alphaFromRed, int keySkip,
                  int remapPalette) {
  if (EmptyRect(srcRect)) return -1;
  const int sb = srcFormat->pixelBytes, db = dstFormat->pixelBytes;
  // Pixel sizes above 4 bytes, such as multi-channel formats, are refused.
  if (sb < 1 || sb > 4 || db < 1 || db > 4) return -1;
  // Block-compressed data has no pixels to walk; it is decoded first.
  if (srcFormat->compression != 0 || dstFormat->compression != 0) return -1;
  const int w = srcRect->x2 - srcRect->x1, h = srcRect->y2 - srcRect->y1;
  const uint8_t* s = static_cast<const uint8_t*>(srcPixels) + ptrdiff_t(srcRect->y1) * srcPitch +
                     ptrdiff_t(srcRect->x1) * sb;
  uint8_t* d = static_cast<uint8_t*>(dstPixels) + ptrdiff_t(dstY) * dstPitch + ptrdiff_t(dstX) * db;
  const bool hasAlphaSrc = alphaPixels != nullptr && alphaFormat != nullptr;

  // Remapping only happens when the two palettes differ. Equal palettes fall through to the plain
  // index copy.
  if (remapPalette && sb == 1 && db == 1 && !mirror &&
      std::memcmp(srcFormat->palette, dstFormat->palette, sizeof(srcFormat->palette)) != 0)
    return RemapPalette(d, dstPitch, dstFormat, s, srcPitch, srcFormat, w, h);
  // Converting to indices ignores keys, dither, alpha and noColor.
  if (db == 1 && sb != 1 && !alphaFromRed && !mirror)
    return ToPalette(d, dstPitch, dstFormat, s, srcPitch, srcFormat, w, h);
  if (db == 1 && sb == 1 && !noColor && !keySkip && !alphaFromRed && !mirror)
    return CopyIndices(d, dstPitch, s, srcPitch, w, h);
  // Same layout with no alpha handling or colour change means a byte copy, with optional mirroring
  // and key skipping.
  if (SameColorLayout(*srcFormat, *dstFormat) && !transAlpha && !hasAlphaSrc && !noColor &&
      !alphaFromRed)
    return CopySameLayout(d, dstPitch, s, srcPitch, sb, w, h, mirror != 0, keySkip != 0, key);
  // The key-to-alpha copy needs identical colour masks, equal pixel sizes and a destination alpha
  // channel.
  if (transAlpha && dstFormat->alphaWidth != 0 && sb == db &&
      srcFormat->redMask == dstFormat->redMask && srcFormat->greenMask == dstFormat->greenMask &&
      srcFormat->blueMask == dstFormat->blueMask && !noColor && !alphaFromRed)
    return KeyToAlpha(d, dstPitch, dstFormat, s, srcPitch, srcFormat, key, w, h, mirror != 0);
  // Any one-byte to one-byte case not handled above returns -1.
  if (sb == 1 && db == 1) return -1;

  Rule R;
  SetUpRule(&R, dstFormat, srcFormat, alphaFormat, alphaPixels, transAlpha, key, dither, noColor,
            alphaFromRed, keySkip);
  // Shortcuts produce the same pixels as GeneralLoop, so trying them first changes no result.
  if (TryShortcut(R, d, dstPitch, s, srcPitch, dstX, dstY, w, h, mirror != 0)) return 0;
  const uint8_t* a = nullptr;
  if (R.hasAlphaSrc)
    a = static_cast<const uint8_t*>(alphaPixels) + ptrdiff_t(srcRect->y1) * alphaPitch +
        ptrdiff_t(srcRect->x1) * R.ab;
  return GeneralLoop(R, d, dstPitch, s, srcPitch, a, alphaPitch, dstX, dstY, w, h, mirror != 0);
}
