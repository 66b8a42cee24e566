// Rows 13 to 21: add, subtract, multiply, and, or, xor, screen, lighten and
// darken. Each is one function f(s, d) of a source and a destination channel
// under the constant alpha, applied to the colour channels (and to the
// fourth byte from a 32-bit source onto a 32-bit destination).
#pragma once

#include <algorithm>

#include "graphics/kernels/rows_common.h"

namespace qelm::kernels {

// The per-channel functions; w is the alpha's weight pair.
struct AddOp {
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return ClampTable[int(d + w.w[s])]; }
};
struct SubOp {
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return ClampTable[int(d) - int(w.w[s])]; }
};
struct MultiplyOp {
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return w(Mul(s, d), d); }
};
struct AndOp {
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return w(s & d, d); }
};
struct OrOp {
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return w(s | d, d); }
};
struct XorOp {
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return w(s ^ d, d); }
};
struct ScreenOp {
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return w(255 - Mul(255 - d, 255 - s), d); }
};
// Lighten and darken on indices write only where the source index wins.
struct LightenOp {
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return w(std::max(s, d), d); }
  static bool WritesIndex(uint32_t s, uint32_t d) { return s > d; }
};
struct DarkenOp {
  static uint32_t F(const ConstWeight& w, uint32_t s, uint32_t d) { return w(std::min(s, d), d); }
  static bool WritesIndex(uint32_t s, uint32_t d) { return s < d; }
};

template <class Op>
inline bool WritesIndex(uint32_t s, uint32_t d) {
  if constexpr (requires { Op::WritesIndex(s, d); }) return Op::WritesIndex(s, d);
  else return true;
}

template <class Op, int S, int D>
struct ArithmeticRow {
  struct State {
    ConstWeight w;
    const uint32_t* src_palette;
    const uint32_t* dst_palette;
    bool index_math;
  };
  static State Prepare(const RowCall& c) {
    return State{ConstWeight(c.blend->alpha), c.src_palette, c.dst_palette, IndexArithmetic<S, D>()};
  }
  static void Pixel(const State& st, uint8_t* d, const uint8_t* s) {
    auto f = [&](uint32_t x, uint32_t y) { return Op::F(st.w, x, y); };
    if constexpr (S == 1 && D == 1) {
      if (st.index_math) {
        if (WritesIndex<Op>(s[0], d[0])) d[0] = static_cast<uint8_t>(f(s[0], d[0]));
        return;
      }
    }
    if constexpr (S == 4 && D == 4) {
      Store32(d, PerByte(Load32(s), Load32(d), f));
    } else {
      Plain<D>::Store(d, PerChannel(Plain<S>::Color(s, st.src_palette), Plain<D>::Color(d, st.dst_palette), f));
    }
  }
};

template <int S, int D>
struct BlendAdd : ArithmeticRow<AddOp, S, D> {};
template <int S, int D>
struct BlendSub : ArithmeticRow<SubOp, S, D> {};
template <int S, int D>
struct BlendMultiply : ArithmeticRow<MultiplyOp, S, D> {};
template <int S, int D>
struct BlendAnd : ArithmeticRow<AndOp, S, D> {};
template <int S, int D>
struct BlendOr : ArithmeticRow<OrOp, S, D> {};
template <int S, int D>
struct BlendXor : ArithmeticRow<XorOp, S, D> {};
template <int S, int D>
struct BlendScreen : ArithmeticRow<ScreenOp, S, D> {};
template <int S, int D>
struct BlendLighten : ArithmeticRow<LightenOp, S, D> {};
template <int S, int D>
struct BlendDarken : ArithmeticRow<DarkenOp, S, D> {};

}  // namespace qelm::kernels
