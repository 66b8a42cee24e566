// Pixel formats of the blitter objects: loading and storing a pixel, its
// channels widened to 8 bits or as raw fields, and the colour-key compare.
#pragma once

#include <cstdint>
#include <cstring>

namespace qelm::blt {

enum Format { kBgrx32, kBgr24, kRgb565, kRgb555 };

// Channels in the order blue, green, red and (BGRX32 only) the fourth byte.
struct Channels {
  int c[4];
};

template <Format F>
struct Fmt;

template <>
struct Fmt<kBgrx32> {
  static constexpr int kBytes = 4, kChannels = 4;
  static constexpr bool kSixteen = false;
  static uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
  static bool IsKey(uint32_t px, uint32_t key) { return ((px ^ key) & 0xFFFFFFu) == 0; }
  static Channels Widen(uint32_t px) {
    return {{int(px & 255), int(px >> 8 & 255), int(px >> 16 & 255), int(px >> 24)}};
  }
  static uint32_t Narrow(const Channels& ch) {
    return uint32_t(ch.c[0]) | uint32_t(ch.c[1]) << 8 | uint32_t(ch.c[2]) << 16 |
           uint32_t(ch.c[3]) << 24;
  }
};

template <>
struct Fmt<kBgr24> {
  static constexpr int kBytes = 3, kChannels = 3;
  static constexpr bool kSixteen = false;
  static uint32_t Load(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
  static void Store(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  }
  static bool IsKey(uint32_t px, uint32_t key) { return ((px ^ key) & 0xFFFFFFu) == 0; }
  static Channels Widen(uint32_t px) { return {{int(px & 255), int(px >> 8 & 255), int(px >> 16 & 255), 0}}; }
  static uint32_t Narrow(const Channels& ch) {
    return uint32_t(ch.c[0]) | uint32_t(ch.c[1]) << 8 | uint32_t(ch.c[2]) << 16;
  }
};

// The 16-bit formats: field positions and widths of blue, green, red.
template <int GreenBits, int RedShift, uint32_t KeyMask>
struct Fmt16 {
  static constexpr int kBytes = 2, kChannels = 3;
  static constexpr bool kSixteen = true;
  static constexpr int kShift[3] = {0, 5, RedShift};
  static constexpr int kBits[3] = {5, GreenBits, 5};
  static constexpr int kMax[3] = {31, (1 << GreenBits) - 1, 31};
  static uint32_t Load(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }
  static void Store(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  }
  static bool IsKey(uint32_t px, uint32_t key) { return ((px ^ key) & KeyMask) == 0; }
  // The raw 5- or 6-bit fields.
  static Channels Fields(uint32_t px) {
    Channels ch{};
    for (int i = 0; i < 3; ++i) ch.c[i] = int(px >> kShift[i]) & kMax[i];
    return ch;
  }
  static uint32_t FromFields(const Channels& ch) {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) v |= uint32_t(ch.c[i]) << kShift[i];
    return v;
  }
  // Widening by bit replication; narrowing keeps the top bits.
  static Channels Widen(uint32_t px) {
    Channels ch = Fields(px);
    for (int i = 0; i < 3; ++i) {
      int b = kBits[i];
      ch.c[i] = ch.c[i] << (8 - b) | ch.c[i] >> (2 * b - 8);
    }
    return ch;
  }
  static uint32_t Narrow(const Channels& ch) {
    Channels f{};
    for (int i = 0; i < 3; ++i) f.c[i] = ch.c[i] >> (8 - kBits[i]);
    return FromFields(f);
  }
  // An 8-bit colour channel reduced to the field's width.
  static int FieldOf(int channel, int i) { return channel >> (8 - kBits[i]); }
};

template <>
struct Fmt<kRgb565> : Fmt16<6, 11, 0xFFFFu> {};
template <>
struct Fmt<kRgb555> : Fmt16<5, 10, 0x7FFFu> {};

// A 0x00RRGGBB colour with a fourth byte, as channels.
inline Channels ColorChannels(uint32_t color) {
  return {{int(color & 255), int(color >> 8 & 255), int(color >> 16 & 255), int(color >> 24)}};
}

// floor(((256 - w) x a + w x b) / 256) for w in 0..256.
inline int Mix256(int a, int b, int w) { return ((256 - w) * a + w * b) >> 8; }
// floor(((32 - k) x a + k x b) / 32) for k in 0..32.
inline int Mix32(int a, int b, int k) { return ((32 - k) * a + k * b) >> 5; }

}  // namespace qelm::blt
