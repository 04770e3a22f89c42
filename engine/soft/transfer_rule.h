// The one per-pixel rule of the image transfers, written once as a template
// and specialised by the compiler for every combination of target format,
// source kind, blend mode, blend image, bright colour and transparency. A
// transfer picks one specialised loop per call from the tables at the end;
// the loops themselves carry no mode or format test.
#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

#include "engine/soft/blend_recipes.h"
#include "engine/soft/memimg.h"

namespace soft {

enum SrcKind {
  SRC_PLAIN = 0,        // pixels in the target's format
  SRC_PALETTE = 1,      // one index byte per pixel
  SRC_ALPHA = 2,        // colour plus alpha byte, alpha weighs the pixel
  SRC_ALPHA_OPAQUE = 3, // colour plus alpha byte, alpha not looked at
  SRC_KIND_COUNT = 4,
};

// Drawn modes in table order.
constexpr int MODE_COUNT = 7;
constexpr int ModeOfIndex(int i) { return i < 5 ? i : i + 5; }
inline int ModeIndex(int mode) { return mode < 5 ? mode : mode - 5; }

struct ColumnPlan;

// Per-call constants the loops read.
struct TransferCtx {
  int P;
  uint32_t key;
  const void* palette;              // copy of the palette entries in use
  const int32_t* mulP;              // BlendMulTable[P]
  const int32_t* diffP;             // BlendDiffTable[P] centred on column 255
  const int32_t *mulR, *mulG, *mulB;  // bright channels
  const uint8_t* threshold;         // blend image byte -> weight
  const ColumnPlan* plan;           // scaled copies: the column table in chunks, or null
};

template <int Fmt>
using PixelT = std::conditional_t<Fmt == 0, uint16_t, uint32_t>;

template <int Fmt, int Kind>
using SourceT = std::conditional_t<Kind == SRC_PALETTE, uint8_t,
                                   std::conditional_t<(Kind >= SRC_ALPHA), uint32_t, PixelT<Fmt>>>;

template <int Fmt, int Kind>
constexpr int SourceBytes = int(sizeof(SourceT<Fmt, Kind>));

// Moves d toward the goal x with weight w of k weights (8k fraction bits).
// The numerator x*w + d*(2^8k - w) is never negative and stays below 2^32,
// so the wrap-around of the unsigned form is exact.
template <int K>
inline uint32_t Toward(uint32_t x, uint32_t d, uint32_t w) {
  return ((x - d) * w + (d << (8 * K))) >> (8 * K);
}

template <int Fmt, int Kind, int Mode, bool Blend, bool Bright, bool Trans>
struct Rule {
  using D = PixelT<Fmt>;
  using S = SourceT<Fmt, Kind>;
  static constexpr bool AlphaKind = Kind == SRC_ALPHA;
  // The parameter weighs modes 1, 10, 11 (mode 1 at 255 is drawn as mode 0)
  // and always scales the source of add and subtract.
  static constexpr bool PWeight = Mode == 1 || Mode == 10 || Mode == 11;

  // Goal channel of the modes that move d toward a goal.
  static inline uint32_t Goal(uint32_t s, uint32_t d, int width) {
    if constexpr (Mode == 10) {
      return (width == 8 ? 255u : width == 6 ? 63u : 31u) - s;
    } else if constexpr (Mode == 11) {
      if constexpr (Fmt == 1) return (s * d >> 8) & 0xFF;
      return s * d >> (width == 6 ? 6 : 5);
    } else {
      (void)d;
      (void)width;
      return s;
    }
  }

  template <int K>
  static inline uint32_t TowardChannels(const TransferCtx& c, uint32_t s, uint32_t d, uint32_t w,
                                        bool pAlone) {
    if constexpr (Fmt == 0) {
      uint32_t out = 0;
      const int shifts[3] = {11, 5, 0};
      const int widths[3] = {5, 6, 5};
      #pragma GCC unroll 3
      for (int i = 0; i < 3; i++) {
        uint32_t mask = widths[i] == 6 ? 63u : 31u;
        uint32_t sc = s >> shifts[i] & mask, dc = d >> shifts[i] & mask;
        uint32_t x = Goal(sc, dc, widths[i]);
        uint32_t v = pAlone ? dc + uint32_t(c.diffP[int(x) - int(dc)]) : Toward<K>(x, dc, w);
        out |= (v & mask) << shifts[i];
      }
      return out;
    } else {
      uint32_t out = d & 0xFF000000;
      #pragma GCC unroll 3
      for (int sh = 0; sh < 24; sh += 8) {
        uint32_t sc = s >> sh & 0xFF, dc = d >> sh & 0xFF;
        uint32_t x = Goal(sc, dc, 8);
        uint32_t v = pAlone ? uint32_t((int(x - dc) * c.P + int(dc) * 256) >> 8)
                            : Toward<K>(x, dc, w);
        out |= (v & 0xFF) << sh;
      }
      return out;
    }
  }

  // Combines the prepared source S with target pixel d under the weights
  // present: P (by mode), t (blend image), A (alpha, when HasA).
  template <bool HasA>
  static inline uint32_t Combine(const TransferCtx& c, uint32_t s, uint32_t d, uint32_t t,
                                 uint32_t a) {
    if constexpr (Mode == 0 || Mode == 1 || Mode == 10 || Mode == 11) {
      constexpr int K = int(PWeight) + int(Blend) + int(HasA);
      if constexpr (K == 0) {
        return s;
      } else {
        uint32_t w = (PWeight ? uint32_t(c.P) : 1u) * (Blend ? t : 1u) * (HasA ? a : 1u);
        constexpr bool pAlone = PWeight && !Blend && !HasA;
        return TowardChannels<K>(c, s, d, w, pAlone);
      }
    } else if constexpr (Mode == 2 || Mode == 3) {
      constexpr int K = 1 + int(Blend) + int(HasA);
      uint32_t sp;
      if constexpr (K == 1) {
        if constexpr (Fmt == 0)
          sp = Pack16(c.mulP[R16(s)], c.mulP[G16(s)], c.mulP[B16(s)]);
        else
          sp = uint32_t(c.mulP[s >> 16 & 0xFF]) << 16 | uint32_t(c.mulP[s >> 8 & 0xFF]) << 8 |
               uint32_t(c.mulP[s & 0xFF]);
      } else if constexpr (Fmt == 0) {
        uint32_t w = (Blend ? t : 1u) * (HasA ? a : 1u);
        constexpr int sh = 8 * (K - 1);
        sp = Pack16(c.mulP[R16(s) * w >> sh], c.mulP[G16(s) * w >> sh], c.mulP[B16(s) * w >> sh]);
      } else {
        uint32_t w = uint32_t(c.P) * (Blend ? t : 1u) * (HasA ? a : 1u);
        constexpr int sh = 8 * K;
        sp = ((s >> 16 & 0xFF) * w >> sh) << 16 | ((s >> 8 & 0xFF) * w >> sh) << 8 |
             ((s & 0xFF) * w >> sh);
      }
      if constexpr (Fmt == 0)
        return Mode == 2 ? Add16(sp, d) : Sub16(sp, d);
      else
        return Mode == 2 ? Add32(sp, d) : Sub32(sp, d);
    } else {  // multiply: the parameter plays no part
      constexpr int K = int(Blend) + int(HasA);
      uint32_t w = (Blend ? t : 1u) * (HasA ? a : 1u);
      if constexpr (Fmt == 0) {
        return Pack16(R16(s) * w * R16(d) >> (8 * K + 5), G16(s) * w * G16(d) >> (8 * K + 6),
                      B16(s) * w * B16(d) >> (8 * K + 5));
      } else {
        return (d & 0xFF000000) | ((s >> 16 & 0xFF) * w * (d >> 16 & 0xFF) >> (8 * K + 8)) << 16 |
               ((s >> 8 & 0xFF) * w * (d >> 8 & 0xFF) >> (8 * K + 8)) << 8 |
               ((s & 0xFF) * w * (d & 0xFF) >> (8 * K + 8));
      }
    }
  }

  static inline void Pixel(const TransferCtx& c, D* dp, const S* sp, const uint8_t* bp) {
    uint32_t s, a = 0;
    bool hasA = false;
    if constexpr (Kind == SRC_PLAIN) {
      s = *sp;
      if (Trans && s == c.key) return;
    } else if constexpr (Kind == SRC_PALETTE) {
      uint32_t i = *sp;
      if (Trans && i == c.key) return;
      s = static_cast<const D*>(c.palette)[i];
    } else {
      uint32_t raw = *sp;
      s = Fmt == 0 ? raw & 0xFFFF : raw;
      if constexpr (Kind == SRC_ALPHA) {
        a = Fmt == 0 ? raw >> 16 & 0xFF : raw >> 24;
        if constexpr (Trans) {
          if (Mode <= 3 && a == 0) return;
          hasA = a != 255;
        } else {
          hasA = true;
        }
      }
    }
    if constexpr (Bright) {
      if constexpr (Fmt == 0)
        s = Pack16(c.mulR[R16(s)], c.mulG[G16(s)], c.mulB[B16(s)]);
      else
        s = (s & 0xFF000000) | uint32_t(c.mulR[s >> 16 & 0xFF]) << 16 |
            uint32_t(c.mulG[s >> 8 & 0xFF]) << 8 | uint32_t(c.mulB[s & 0xFF]);
    }
    uint32_t t = 0;
    if constexpr (Blend) t = c.threshold[*bp];
    uint32_t d = Mode == 0 && !Blend && !AlphaKind ? 0u : uint32_t(*dp);
    if constexpr (AlphaKind) {
      if (hasA) {
        *dp = D(Combine<true>(c, s, d, t, a));
        return;
      }
    }
    *dp = D(Combine<false>(c, s, d, t, a));
  }
};

// --- loop shapes -----------------------------------------------------------------

// One row, source pixel i for target pixel i.
using RowFn = void (*)(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t* b,
                       int n);
// One row, source column cols[i] for target pixel i.
using ColumnFn = void (*)(const TransferCtx& c, uint8_t* d, const uint8_t* s, const uint8_t* b,
                          const int32_t* cols, int n);
// One row stepping (u, v) in 18-bit fixed point; a pixel is drawn only when
// u < umax and v < vmax as unsigned values.
struct AffineSpan {
  const uint8_t* const* srcRows;
  const uint8_t* const* blendRows;
  uint32_t u, v;
  uint32_t du, dv;
  uint32_t umax, vmax;
};
using AffineFn = void (*)(const TransferCtx& c, uint8_t* d, const AffineSpan& a, int n);

// Each loop works on a local copy of the call's constants: stores through
// the pixel pointers could otherwise alias them and force reloads.
template <class R>
void RowLoop(const TransferCtx& ctx, uint8_t* d, const uint8_t* s, const uint8_t* b, int n) {
  const TransferCtx c = ctx;
  auto* dp = reinterpret_cast<typename R::D*>(d);
  auto* sp = reinterpret_cast<const typename R::S*>(s);
  for (int i = 0; i < n; i++) R::Pixel(c, dp + i, sp + i, b ? b + i : nullptr);
}

template <class R>
void ColumnLoop(const TransferCtx& ctx, uint8_t* d, const uint8_t* s, const uint8_t* b,
                const int32_t* cols, int n) {
  const TransferCtx c = ctx;
  auto* dp = reinterpret_cast<typename R::D*>(d);
  auto* sp = reinterpret_cast<const typename R::S*>(s);
  for (int i = 0; i < n; i++) R::Pixel(c, dp + i, sp + cols[i], b ? b + cols[i] : nullptr);
}

template <class R>
void AffineLoop(const TransferCtx& ctx, uint8_t* d, const AffineSpan& span, int n) {
  const TransferCtx c = ctx;
  const AffineSpan a = span;
  auto* dp = reinterpret_cast<typename R::D*>(d);
  uint32_t u = a.u, v = a.v;
  for (int i = 0; i < n; i++, u += a.du, v += a.dv) {
    if (u >= a.umax || v >= a.vmax) continue;
    uint32_t sx = u >> 18, sy = v >> 18;
    auto* sp = reinterpret_cast<const typename R::S*>(a.srcRows[sy]) + sx;
    R::Pixel(c, dp + i, sp, a.blendRows ? a.blendRows[sy] + sx : nullptr);
  }
}

// Table index of a combination.
constexpr int LoopIndex(int fmt, int kind, int modeIdx, int blend, int bright, int trans) {
  return ((((fmt * SRC_KIND_COUNT + kind) * MODE_COUNT + modeIdx) * 2 + blend) * 2 + bright) * 2 +
         trans;
}
constexpr int LOOP_COUNT = 2 * SRC_KIND_COUNT * MODE_COUNT * 8;

extern const std::array<RowFn, LOOP_COUNT> RowLoops;
extern const std::array<ColumnFn, LOOP_COUNT> ColumnLoops;
extern const std::array<AffineFn, LOOP_COUNT> AffineLoops;

// The rule of table entry I.
template <int I>
struct Combo {
  static constexpr int trans = I & 1, bright = I >> 1 & 1, blend = I >> 2 & 1;
  static constexpr int modeIdx = (I >> 3) % MODE_COUNT;
  static constexpr int kind = (I >> 3) / MODE_COUNT % SRC_KIND_COUNT;
  static constexpr int fmt = (I >> 3) / MODE_COUNT / SRC_KIND_COUNT;
  using R = Rule<fmt, kind, ModeOfIndex(modeIdx), bool(blend), bool(bright), bool(trans)>;
};

}  // namespace soft
