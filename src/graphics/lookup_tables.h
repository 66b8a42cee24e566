// The lookup tables that the blits, effects and rotations do their per-pixel
// arithmetic with, built once at process start and freed at exit. Angles have
// 2048 units to a full turn (only the low 11 bits count).
#pragma once

#include <cstdint>

namespace qelm {

// 2560 entries of 16.16 sine, 2048 steps a turn; cosine of a at (a & 2047) + 512.
extern int32_t* SineTable;
// 257 entries: the angle (in angle units) of the slope i / 256.
extern int32_t* ArcTanTable;
// 256 x 256 byte tables, the outer index first: table[outer * 256 + inner].
extern uint8_t* MulTable;        // [weight][value] = (w * v + 128) / 255
extern uint8_t* AlphaOverTable;  // [destination alpha][255 - source alpha]
extern uint8_t* OverlayLut;      // the five blend tables: [source][destination]
extern uint8_t* SoftLightLut;
extern uint8_t* HardLightLut;
extern uint8_t* DodgeLut;
extern uint8_t* BurnLut;
// 32768 palette indices by RGB555 key, filled by pal_map; zero until then.
extern uint8_t* InverseColorMap;
// 32768 entries 0x00RRGGBB by RGB555 key (bit 15 excluded).
extern uint32_t* Rgb555ToRgbTable;
// Points at index 0 of 768 bytes covering indices -256..511.
extern uint8_t* ClampTable;

// c * 255 / 31 truncated, for c = 0..31.
extern const uint8_t Expand5To8Table[32];

// Builds every table that does not exist yet (after finishing a build that
// StartLookupTables began); 1, or 0 (and no tables) when memory cannot be had.
int InitLookupTables();
// InitLookupTables on a thread of its own, so that start-up can go on with
// work that reads no table; FinishLookupTables builds the tables that thread
// has not begun yet, waits for the others and gives the result. Until then
// nothing may read a table or its pointer. Without a thread to be had the
// tables are built before StartLookupTables returns. While a build it began
// is still underway, StartLookupTables does nothing.
void StartLookupTables();
int FinishLookupTables();
// Frees the tables and clears their pointers (after waiting for a build
// that StartLookupTables began); 1.
int FreeLookupTables();

// The angle 0..2047 of the vector (x, y), growing from +x toward +y.
int32_t TableAtan2(int32_t x, int32_t y);

// Table builders whose results depend on how floating point is evaluated;
// they live in a file compiled without contraction (lookup_tables_float.cpp).
void BuildAlphaOverTable(uint8_t* table);
void BuildSoftLightLut(uint8_t* table);
// The same tables with every cell's expression evaluated whole.
void BuildAlphaOverTableByCell(uint8_t* table);
void BuildSoftLightLutByCell(uint8_t* table);

// The RGB555 key of 8-bit channels: (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3).
inline uint32_t Rgb555Key(uint32_t r, uint32_t g, uint32_t b) {
  return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}
inline uint32_t Rgb555KeyOf(uint32_t rgb) {
  return Rgb555Key((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

}  // namespace qelm
