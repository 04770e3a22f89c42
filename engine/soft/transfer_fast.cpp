// Fast loops of the image transfers and the table that picks them (at the
// end). Some give exactly the per-pixel rule's result faster (straight
// copies, packed arithmetic with the same outcome); the others are the
// renderer's defined shortcuts whose results differ from the general rule in
// their low bits: the 6-bit interpolation of 16-bit alpha blending, the
// halving of BLEND_ALPHA at 128, the two-pixel carry-save add and subtract
// and the packed saturating byte arithmetic. Each table row says which. Most
// loops are templates over the source kind and transparency.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "engine/soft/transfer_fast.h"

namespace soft {
namespace {

// Fetches source pixel i of a plain or palette source; false when keyed out.
template <int Fmt, int Kind, bool Trans>
inline bool Fetch(const TransferCtx& c, const uint8_t* s, int i, uint32_t* out) {
  if constexpr (Kind == SRC_PALETTE) {
    uint32_t idx = s[i];
    if (Trans && idx == c.key) return false;
    *out = static_cast<const PixelT<Fmt>*>(c.palette)[idx];
  } else {
    uint32_t v = Load<PixelT<Fmt>>(s + i * sizeof(PixelT<Fmt>));
    if (Trans && v == c.key) return false;
    *out = v;
  }
  return true;
}

// Runs one-pixel op(s, d) -> d' over a row of 32-bit targets.
template <int Kind, bool Trans, class Op>
inline void Each32(const TransferCtx& c, uint8_t* d, const uint8_t* s, int n, Op op) {
  for (int i = 0; i < n; i++) {
    uint32_t S;
    if (!Fetch<1, Kind, Trans>(c, s, i, &S)) continue;
    uint8_t* dp = d + 4 * i;
    Store<uint32_t>(dp, op(S, Load<uint32_t>(dp)));
  }
}

// Runs a 16-bit op over pixel pairs: pair(Vs, Vd) on two present pixels,
// one(S, D) on a lone pixel (a keyed-out neighbour or an odd row end).
template <int Kind, bool Trans, class Pair, class One>
inline void Pairs16(const TransferCtx& c, uint8_t* d, const uint8_t* s, int n, Pair pair, One one) {
  int i = 0;
  for (; i + 1 < n; i += 2) {
    uint32_t s0, s1;
    bool h0 = Fetch<0, Kind, Trans>(c, s, i, &s0);
    bool h1 = Fetch<0, Kind, Trans>(c, s, i + 1, &s1);
    uint8_t* dp = d + 2 * i;
    if (h0 && h1) {
      uint32_t vd = Load<uint16_t>(dp) | uint32_t(Load<uint16_t>(dp + 2)) << 16;
      uint32_t v = pair(s0 | s1 << 16, vd);
      Store<uint16_t>(dp, uint16_t(v));
      Store<uint16_t>(dp + 2, uint16_t(v >> 16));
    } else {
      if (h0) Store<uint16_t>(dp, uint16_t(one(s0, Load<uint16_t>(dp))));
      if (h1) Store<uint16_t>(dp + 2, uint16_t(one(s1, Load<uint16_t>(dp + 2))));
    }
  }
  if (i < n) {
    uint32_t s0;
    if (Fetch<0, Kind, Trans>(c, s, i, &s0)) {
      uint8_t* dp = d + 2 * i;
      Store<uint16_t>(dp, uint16_t(one(s0, Load<uint16_t>(dp))));
    }
  }
}

// --- straight copies (same result as the rule) ----------------------------------

template <int Bytes>
void CopyRow(const TransferCtx&, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  std::memcpy(d, s, size_t(n) * Bytes);
}

// Colour-keyed copy: pixels equal to the key (all their bytes) keep the
// target, the others are copied.
template <int Fmt>
void KeyCopyRow(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  int i = 0;
  constexpr int B = Fmt == 0 ? 2 : 4;
  if (Fmt == 0 && c.key > 0xFFFF) {  // a key no 16-bit pixel can equal
    std::memcpy(d, s, size_t(n) * B);
    return;
  }
#if defined(__SSE2__)
  const __m128i key = Fmt == 0 ? _mm_set1_epi16(int16_t(c.key)) : _mm_set1_epi32(int(c.key));
  for (; i + 16 / B <= n; i += 16 / B) {
    __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + B * i));
    __m128i eq = Fmt == 0 ? _mm_cmpeq_epi16(vs, key) : _mm_cmpeq_epi32(vs, key);
    int mask = _mm_movemask_epi8(eq);
    if (mask == 0xFFFF) continue;
    if (mask == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + B * i), vs);
      continue;
    }
    __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + B * i));
    __m128i r = _mm_or_si128(_mm_and_si128(eq, vd), _mm_andnot_si128(eq, vs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + B * i), r);
  }
#endif
  for (; i < n; i++) {
    PixelT<Fmt> v = Load<PixelT<Fmt>>(s + B * i);
    if (v != c.key) Store<PixelT<Fmt>>(d + B * i, v);
  }
}

// --- BLEND_ALPHA -------------------------------------------------------------

inline uint32_t Half16(uint32_t s, uint32_t d) { return ((s >> 1) & 0x7BEF) + ((d >> 1) & 0x7BEF); }
inline uint32_t Half16x2(uint32_t s, uint32_t d) {
  return ((s >> 1) & 0x7BEF7BEF) + ((d >> 1) & 0x7BEF7BEF);
}
inline uint32_t Half32(uint32_t s, uint32_t d) {
  return ((s >> 1) & 0x007F7F7F) + ((d >> 1) & 0x007F7F7F);
}

template <int Kind, bool Trans>
void AlphaHalf16(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Eight pixels per step; the per-pixel masks keep neighbours apart, so
  // this equals the word-pair form.
  if constexpr (Kind == SRC_PLAIN && !Trans) {
    const __m128i m = _mm_set1_epi16(0x7BEF);
    for (; i + 8 <= n; i += 8) {
      __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
      __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
      __m128i r = _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(vs, 1), m),
                                _mm_and_si128(_mm_srli_epi16(vd, 1), m));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), r);
    }
  }
#endif
  Pairs16<Kind, Trans>(c, d + 2 * i, s + (Kind == SRC_PALETTE ? i : 2 * i), n - i, Half16x2, Half16);
}

template <int Kind, bool Trans>
void AlphaLerp16(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  const uint8_t(*L)[64] = BlendLerp6Table[c.P >> 2];
  int i = 0;
#if defined(__SSE2__)
  // The table's (i*s + (63-i)*d) / 63 computed eight pixels at a time;
  // (x + 1 + ((x + 1) >> 6)) >> 6 equals x / 63 for every x the channels
  // can produce (x <= 63 * 63).
  if constexpr (Kind == SRC_PLAIN && !Trans) {
    const int w = c.P >> 2;
    const __m128i wi = _mm_set1_epi16(int16_t(w)), wd = _mm_set1_epi16(int16_t(63 - w));
    const __m128i one = _mm_set1_epi16(1), m5 = _mm_set1_epi16(31), m6 = _mm_set1_epi16(63);
    auto lerp = [&](__m128i a, __m128i b) {
      __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wi), _mm_mullo_epi16(b, wd)), one);
      return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 6)), 6);
    };
    for (; i + 8 <= n; i += 8) {
      __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
      __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
      __m128i r = lerp(_mm_srli_epi16(vs, 11), _mm_srli_epi16(vd, 11));
      __m128i g = lerp(_mm_and_si128(_mm_srli_epi16(vs, 5), m6), _mm_and_si128(_mm_srli_epi16(vd, 5), m6));
      __m128i b = lerp(_mm_and_si128(vs, m5), _mm_and_si128(vd, m5));
      __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), out);
    }
  }
#endif
  for (; i < n; i++) {
    uint32_t S;
    if (!Fetch<0, Kind, Trans>(c, s, i, &S)) continue;
    uint8_t* dp = d + 2 * i;
    uint32_t D = Load<uint16_t>(dp);
    Store<uint16_t>(dp, uint16_t(Pack16(L[R16(S)][R16(D)], L[G16(S)][G16(D)], L[B16(S)][B16(D)])));
  }
}

template <int Kind, bool Trans>
void AlphaHalf32(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  int i = 0;
#if defined(__SSE2__)
  if constexpr (Kind == SRC_PLAIN && !Trans) {
    const __m128i m = _mm_set1_epi32(0x007F7F7F);
    for (; i + 4 <= n; i += 4) {
      __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
      __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
      __m128i r = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(vs, 1), m),
                                _mm_and_si128(_mm_srli_epi32(vd, 1), m));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), r);
    }
  }
#endif
  Each32<Kind, Trans>(c, d + 4 * i, s + (Kind == SRC_PALETTE ? i : 4 * i), n - i, Half32);
}

// --- BLEND_ADD / BLEND_SUB at full strength ----------------------------------

inline uint32_t AddOne16(uint32_t s, uint32_t d) {
  uint32_t q = (s & 0xF7DF) + (d & 0xF7DF);
  uint32_t m = q & 0x10820;
  return (q | (m - (m >> 5))) & 0xFFFF;
}
inline uint32_t AddTwo16(uint32_t vs, uint32_t vd) {
  uint64_t q64 = uint64_t(vs & 0xF7DEF7DF) + (vd & 0xF7DEF7DF);
  uint32_t q = uint32_t(q64), carry = uint32_t(q64 >> 32);
  uint32_t m = q & 0x08210820;
  return q | (m - ((m >> 5) | (carry << 27)));
}
inline uint32_t SubOne16(uint32_t s, uint32_t d) { return Sub16(s, d); }
inline uint32_t SubTwo16(uint32_t vs, uint32_t vd) {
  uint32_t a = vd | 0x08210820, b = vs & 0xF7DEF7DF;
  uint32_t q = a - b;
  bool borrow = a < b;
  uint32_t m = q & 0x08210820;
  return q & ((m - (m >> 5)) | (borrow ? 0u : 0xF8000000u));
}
inline uint32_t AddWord32(uint32_t s, uint32_t d) {
  uint32_t q = (s & 0x00FEFEFF) + (d & 0x00FEFEFF);
  uint32_t m = q & 0x01010100;
  return q | (m - (m >> 8));
}
inline uint32_t SubWord32(uint32_t s, uint32_t d) {
  uint32_t q = (d | 0x01010100) - (s & 0x00FEFEFF);
  uint32_t m = q & 0x01010100;
  return q & (m - (m >> 8));
}
inline uint32_t AddSat32(uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t v = (s >> sh & 0xFF) + (d >> sh & 0xFF);
    out |= (v > 255 ? 255 : v) << sh;
  }
  return out;
}
inline uint32_t SubSat32(uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    int v = int(d >> sh & 0xFF) - int(s >> sh & 0xFF);
    out |= uint32_t(v < 0 ? 0 : v) << sh;
  }
  return out;
}

template <int Kind, bool Trans>
void Add16Row(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  Pairs16<Kind, Trans>(c, d, s, n, AddTwo16, AddOne16);
}
template <int Kind, bool Trans>
void Sub16Row(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  Pairs16<Kind, Trans>(c, d, s, n, SubTwo16, SubOne16);
}
template <int Kind, bool Trans>
void AddWord32Row(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  Each32<Kind, Trans>(c, d, s, n, AddWord32);
}
template <int Kind, bool Trans>
void SubWord32Row(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  Each32<Kind, Trans>(c, d, s, n, SubWord32);
}

// Packed saturating bytes, four pixels per step where nothing is keyed out.
template <int Kind, bool Trans, bool Add>
void Sat32Row(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  int i = 0;
#if defined(__SSE2__)
  if constexpr (Kind == SRC_PLAIN && !Trans) {
    for (; i + 4 <= n; i += 4) {
      __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
      __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
      __m128i r = Add ? _mm_adds_epu8(vd, vs) : _mm_subs_epu8(vd, vs);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), r);
    }
  }
#endif
  Each32<Kind, Trans>(c, d + 4 * i, s + (Kind == SRC_PALETTE ? i : 4 * i), n - i,
                      Add ? AddSat32 : SubSat32);
}

// The same packed subtract for the scaled member, one column table entry per pixel.
template <int Kind, bool Trans, bool Mmx>
void Sub32Columns(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*,
                  const int32_t* cols, int n) {
  for (int i = 0; i < n; i++) {
    uint32_t S;
    if (!Fetch<1, Kind, Trans>(c, s, cols[i], &S)) continue;
    uint8_t* dp = d + 4 * i;
    uint32_t D = Load<uint32_t>(dp);
    Store<uint32_t>(dp, Mmx ? SubSat32(S, D) : SubWord32(S, D));
  }
}

// --- scaled copies (same result as the rule) ------------------------------------

#if defined(__SSE2__)
// The byte shuffle is SSSE3: the plan is only made where the processor has it.
__attribute__((target("ssse3"))) int ShuffleChunks(const ColumnPlan& p, uint8_t* d,
                                                    const uint8_t* s) {
  for (int k = 0; k < p.chunks; k++) {
    if (p.from[k] < 0) continue;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p.from[k]));
    __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(p.shuffle[k]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), _mm_shuffle_epi8(v, order));
  }
  return p.chunks;
}

bool HasByteShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

template <int Bytes>
void CopyColumns(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*,
                 const int32_t* cols, int n) {
  using Px = std::conditional_t<Bytes == 2, uint16_t, uint32_t>;
  int i = 0;
#if defined(__SSE2__)
  if (c.plan) {
    constexpr int PER = 16 / Bytes;
    const ColumnPlan& p = *c.plan;
    ShuffleChunks(p, d, s);
    // The chunks the plan left out, pixel by pixel.
    for (int k = 0; k < p.chunks; k++) {
      if (p.from[k] >= 0) continue;
      for (int j = k * PER; j < (k + 1) * PER; j++)
        Store<Px>(d + Bytes * j, Load<Px>(s + Bytes * cols[j]));
    }
    i = p.chunks * PER;
  }
#else
  (void)c;
#endif
  for (; i < n; i++) Store<Px>(d + Bytes * i, Load<Px>(s + Bytes * cols[i]));
}

#if defined(__SSE2__)
ColumnPlan ColumnPlanScratch;
#endif

#if defined(__SSE2__)
// Four X8R8G8B8 pixels moved toward the source: (s * w + d * (256 - w)) >> 8
// per byte with the weights of the low and high pixel pairs in 16-bit
// lanes; the sum never exceeds 255 * 256, so 16 bits hold it exactly. The
// target's fourth bytes are kept.
inline __m128i Toward8(__m128i vs, __m128i vd, __m128i wLo, __m128i wHi) {
  const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256);
  const __m128i keep = _mm_set1_epi32(int(0xFF000000u));
  __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(vs, zero), wLo),
                             _mm_mullo_epi16(_mm_unpacklo_epi8(vd, zero), _mm_sub_epi16(k256, wLo)));
  __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(vs, zero), wHi),
                             _mm_mullo_epi16(_mm_unpackhi_epi8(vd, zero), _mm_sub_epi16(k256, wHi)));
  __m128i r = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
  return _mm_or_si128(_mm_andnot_si128(keep, r), _mm_and_si128(keep, vd));
}
#endif

// --- BLEND_ALPHA at any parameter, 32 bits: the rule's own arithmetic ----------
// c*P + d*(256-P) fits 16 bits, so eight channels go per step with the
// same result as the per-channel rule; the target's fourth byte is kept.
void AlphaParam32(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i p = _mm_set1_epi16(int16_t(c.P));
  for (; i + 4 <= n; i += 4) {
    __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), Toward8(vs, vd, p, p));
  }
#endif
  for (; i < n; i++) {
    uint32_t S = Load<uint32_t>(s + 4 * i), D = Load<uint32_t>(d + 4 * i), out = D & 0xFF000000;
    for (int sh = 0; sh < 24; sh += 8) {
      int sc = int(S >> sh & 0xFF), dc = int(D >> sh & 0xFF);
      out |= uint32_t(((sc - dc) * c.P + dc * 256) >> 8 & 0xFF) << sh;
    }
    Store<uint32_t>(d + 4 * i, out);
  }
}

// --- alpha sources over 32 bits with trans on, BLEND_NONE: the rule exactly ----
// Alpha 0 keeps the target, 255 copies all four source bytes, anything else
// moves the colour bytes by ((s - d) * A + d * 256) >> 8 and keeps byte 3.
void AlphaBlend32(const TransferCtx&, uint8_t* d, const uint8_t* s, const uint8_t*, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255);
  for (; i + 4 <= n; i += 4) {
    __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    __m128i alpha = _mm_srli_epi32(vs, 24);
    __m128i isZero = _mm_cmpeq_epi32(alpha, zero);
    if (_mm_movemask_epi8(isZero) == 0xFFFF) continue;
    __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    __m128i isFull = _mm_cmpeq_epi32(alpha, full);
    // Each pixel's alpha spread over its four 16-bit lanes.
    __m128i a16 = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    __m128i r = Toward8(vs, vd, _mm_shuffle_epi32(a16, _MM_SHUFFLE(1, 1, 0, 0)),
                        _mm_shuffle_epi32(a16, _MM_SHUFFLE(3, 3, 2, 2)));
    r = _mm_or_si128(_mm_and_si128(isFull, vs), _mm_andnot_si128(isFull, r));
    r = _mm_or_si128(_mm_and_si128(isZero, vd), _mm_andnot_si128(isZero, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), r);
  }
#endif
  for (; i < n; i++) {
    uint32_t S = Load<uint32_t>(s + 4 * i), A = S >> 24;
    if (A == 0) continue;
    if (A == 255) {
      Store<uint32_t>(d + 4 * i, S);
      continue;
    }
    uint32_t D = Load<uint32_t>(d + 4 * i), out = D & 0xFF000000;
    for (int sh = 0; sh < 24; sh += 8) {
      uint32_t sc = S >> sh & 0xFF, dc = D >> sh & 0xFF;
      out |= (((sc - dc) * A + (dc << 8)) >> 8 & 0xFF) << sh;
    }
    Store<uint32_t>(d + 4 * i, out);
  }
}

template <int Kind, bool Trans>
void SatAdd32(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t* b, int n) {
  Sat32Row<Kind, Trans, true>(c, d, s, b, n);
}
template <int Kind, bool Trans>
void SatSub32(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t* b, int n) {
  Sat32Row<Kind, Trans, false>(c, d, s, b, n);
}
template <int Kind, bool Trans>
void SatSub32Columns(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t* b,
                     const int32_t* cols, int n) {
  Sub32Columns<Kind, Trans, true>(c, d, s, b, cols, n);
}
template <int Kind, bool Trans>
void SubWord32Columns(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t* b,
                      const int32_t* cols, int n) {
  Sub32Columns<Kind, Trans, false>(c, d, s, b, cols, n);
}

// --- the table -------------------------------------------------------------------

// A combination packed into one word, so that a row matches with one mask
// test: format, source kind, mode, transparency, MMX and the two
// parameters rows ask for.
constexpr uint32_t FMT_BIT = 1u, KIND_SHIFT = 1, MODE_SHIFT = 3;
constexpr uint32_t KIND_FIELD = 3u << KIND_SHIFT, MODE_FIELD = 15u << MODE_SHIFT;
constexpr uint32_t TRANS_BIT = 1u << 7, MMX_BIT = 1u << 8, P128_BIT = 1u << 9, P255_BIT = 1u << 10;

constexpr uint32_t Pack(int fmt, int kind, int mode, int P, bool trans, bool mmx) {
  return (fmt == 1 ? FMT_BIT : 0u) | uint32_t(kind) << KIND_SHIFT | uint32_t(mode) << MODE_SHIFT |
         (trans ? TRANS_BIT : 0u) | (mmx ? MMX_BIT : 0u) | (P == 128 ? P128_BIT : 0u) |
         (P == 255 ? P255_BIT : 0u);
}

constexpr FastPath Path(const char* name, int fmt, int kind, int mode, int param, int trans,
                        int mmx, RowFn row, ColumnFn column, bool exact, bool copy = false) {
  if (param != ANY && param != 128 && param != 255) throw "rows ask for parameter 128 or 255";
  if (mode < 0 || mode > 15 || kind < 0 || kind >= SRC_KIND_COUNT) throw "no such combination";
  uint32_t mask = KIND_FIELD | MODE_FIELD | (fmt != ANY ? FMT_BIT : 0u) |
                  (trans != ANY ? TRANS_BIT : 0u) | (mmx != ANY ? MMX_BIT : 0u) |
                  (param != ANY ? P128_BIT | P255_BIT : 0u);
  uint32_t bits = Pack(fmt, kind, mode, param, trans == 1, mmx == 1) & mask;
  return FastPath{name, fmt, kind, mode, param, trans, mmx, row, column, exact, copy, mask, bits};
}
constexpr FastPath RowPath(const char* name, int fmt, int kind, int mode, int param, int trans,
                           int mmx, RowFn loop, bool exact, bool copy = false) {
  return Path(name, fmt, kind, mode, param, trans, mmx, loop, nullptr, exact, copy);
}
constexpr FastPath ColumnPath(const char* name, int fmt, int kind, int mode, int param,
                              int trans, int mmx, ColumnFn loop, bool exact, bool copy = false) {
  return Path(name, fmt, kind, mode, param, trans, mmx, nullptr, loop, exact, copy);
}

constexpr bool EXACT = true, SHORTCUT = false, COPY = true;
constexpr int NONE = MEMIMG_BLEND_NONE, ALPHA = MEMIMG_BLEND_ALPHA, ADD = MEMIMG_BLEND_ADD,
              SUB = MEMIMG_BLEND_SUB;

// The four rows of a loop template over the keyed source kinds (plain and
// palette, the ones a colour key applies to), with and without trans.
#define QV_KEYED(Make, name, fmt, mode, param, mmx, Loop, exact)                       \
  Make(name, fmt, SRC_PLAIN, mode, param, 0, mmx, &Loop<SRC_PLAIN, false>, exact),     \
  Make(name, fmt, SRC_PLAIN, mode, param, 1, mmx, &Loop<SRC_PLAIN, true>, exact),      \
  Make(name, fmt, SRC_PALETTE, mode, param, 0, mmx, &Loop<SRC_PALETTE, false>, exact), \
  Make(name, fmt, SRC_PALETTE, mode, param, 1, mmx, &Loop<SRC_PALETTE, true>, exact)

// An alpha source drawn without trans is copied with its alpha unread; on
// 16 bits that is the opaque-alpha specialisation of the rule.
using AlphaCopy16 = Rule<0, SRC_ALPHA_OPAQUE, NONE, false, false, false>;

// clang-format off
// The one-to-one member's rows, in lookup order: the first match wins, so a
// row with a parameter comes before the row of the same mode without one.
constexpr FastPath FAST_ROWS[] = {
  //      name                  fmt kind              mode   param trans mmx  loop                     exact
  RowPath("copy",               0,  SRC_PLAIN,        NONE,  ANY,  0,    ANY, &CopyRow<2>,             EXACT),
  RowPath("copy",               1,  SRC_PLAIN,        NONE,  ANY,  0,    ANY, &CopyRow<4>,             EXACT),
  RowPath("keyed copy",         0,  SRC_PLAIN,        NONE,  ANY,  1,    ANY, &KeyCopyRow<0>,          EXACT),
  RowPath("keyed copy",         1,  SRC_PLAIN,        NONE,  ANY,  1,    ANY, &KeyCopyRow<1>,          EXACT),
  RowPath("alpha source copy",  0,  SRC_ALPHA,        NONE,  ANY,  0,    ANY, &RowLoop<AlphaCopy16>,   SHORTCUT),
  RowPath("alpha source copy",  1,  SRC_ALPHA,        NONE,  ANY,  0,    ANY, &CopyRow<4>,             SHORTCUT),
  RowPath("opaque run copy",    1,  SRC_ALPHA_OPAQUE, NONE,  ANY,  0,    ANY, &CopyRow<4>,             EXACT),
  RowPath("alpha source blend", 1,  SRC_ALPHA,        NONE,  ANY,  1,    ANY, &AlphaBlend32,           EXACT),
  // The keyed kinds, plain and palette, each with and without trans.
  //       shape    name                         fmt mode   param mmx  loop          exact
  QV_KEYED(RowPath, "alpha halving",             0,  ALPHA, 128,  ANY, AlphaHalf16,  SHORTCUT),
  QV_KEYED(RowPath, "alpha 6-bit interpolation", 0,  ALPHA, ANY,  ANY, AlphaLerp16,  SHORTCUT),
  QV_KEYED(RowPath, "alpha halving",             1,  ALPHA, 128,  ANY, AlphaHalf32,  SHORTCUT),
  QV_KEYED(RowPath, "add carry-save pairs",      0,  ADD,   255,  ANY, Add16Row,     SHORTCUT),
  QV_KEYED(RowPath, "add saturating bytes",      1,  ADD,   255,  1,   SatAdd32,     SHORTCUT),
  QV_KEYED(RowPath, "add words",                 1,  ADD,   255,  0,   AddWord32Row, SHORTCUT),
  QV_KEYED(RowPath, "subtract carry-save pairs", 0,  SUB,   255,  ANY, Sub16Row,     SHORTCUT),
  QV_KEYED(RowPath, "subtract saturating bytes", 1,  SUB,   255,  1,   SatSub32,     SHORTCUT),
  QV_KEYED(RowPath, "subtract words",            1,  SUB,   255,  0,   SubWord32Row, SHORTCUT),
  // After the halving row, which takes parameter 128.
  //      name                  fmt kind              mode   param trans mmx  loop                     exact
  RowPath("alpha packed",       1,  SRC_PLAIN,        ALPHA, ANY,  0,    ANY, &AlphaParam32,           EXACT),
};

// The scaled member's rows.
constexpr FastPath FAST_COLUMNS[] = {
  //         name           fmt kind       mode  param trans mmx  loop              exact
  ColumnPath("scaled copy", 0,  SRC_PLAIN, NONE, ANY,  0,    ANY, &CopyColumns<2>,  EXACT, COPY),
  ColumnPath("scaled copy", 1,  SRC_PLAIN, NONE, ANY,  0,    ANY, &CopyColumns<4>,  EXACT, COPY),
  //       shape       name                         fmt mode param mmx loop              exact
  QV_KEYED(ColumnPath, "subtract saturating bytes", 1,  SUB, 255,  1,  SatSub32Columns,  SHORTCUT),
  QV_KEYED(ColumnPath, "subtract words",            1,  SUB, 255,  0,  SubWord32Columns, SHORTCUT),
};
// clang-format on

#undef QV_KEYED

}  // namespace

const ColumnPlan* PlanColumns(const int32_t* cols, int n, int srcWidth, int bytes) {
#if defined(__SSE2__)
  const int per = 16 / bytes;
  if (!HasByteShuffle() || n / per > PLAN_MAX_CHUNKS) return nullptr;
  ColumnPlan& p = ColumnPlanScratch;
  p.chunks = n / per;
  int usable = 0;
  const int64_t rowBytes = int64_t(srcWidth) * bytes;
  for (int k = 0; k < p.chunks; k++) {
    const int32_t* col = cols + k * per;
    int32_t lo = *std::min_element(col, col + per), hi = *std::max_element(col, col + per);
    // The load must stay inside the source row: the next row, or the end
    // of the store, may lie right behind it.
    if ((int64_t(hi) - lo + 1) * bytes > 16 || int64_t(lo) * bytes + 16 > rowBytes) {
      p.from[k] = -1;
      continue;
    }
    p.from[k] = lo * bytes;
    for (int j = 0; j < per; j++)
      for (int b = 0; b < bytes; b++) p.shuffle[k][j * bytes + b] = uint8_t((col[j] - lo) * bytes + b);
    usable++;
  }
  return usable ? &p : nullptr;
#else
  (void)cols;
  (void)n;
  (void)srcWidth;
  (void)bytes;
  return nullptr;
#endif
}

const FastPath* FindFastPath(const LoopKey& k, LoopShape shape, bool mmx) {
  if (k.blend || k.bright) return nullptr;
  const uint32_t key = Pack(k.fmt, k.kind, k.mode, k.P, k.trans, mmx);
  const FastPath* rows = shape == SHAPE_ROW ? FAST_ROWS : FAST_COLUMNS;
  const size_t count = shape == SHAPE_ROW ? std::size(FAST_ROWS) : std::size(FAST_COLUMNS);
  for (size_t i = 0; i < count; i++)
    if ((key & rows[i].matchMask) == rows[i].matchBits) return &rows[i];
  return nullptr;
}

}  // namespace soft
