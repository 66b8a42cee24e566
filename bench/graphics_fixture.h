// Shared set-up of the graphics benchmarks: the tables and builtins a blit
// needs, script-memory words, and planes filled with a fixed noise.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "graphics/blitter_objects.h"
#include "graphics/color.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "host/builtin_families.h"
#include "vm/builtins.h"

namespace qelm::bench {

struct GraphicsSetup {
  GraphicsSetup() {
    InitLookupTables();
    BuildColorDistanceTables();
    InstallAllBuiltins();
    ChooseBlitter();
  }
};

// The words written into a new block of script memory.
inline ScriptAddr Words(std::initializer_list<uint32_t> words) {
  ScriptAddr a = Mem().Allocate(static_cast<uint32_t>(4 * words.size()), true);
  uint32_t i = 0;
  for (uint32_t w : words) Mem().Write32(a + 4 * i++, w);
  return a;
}

// Fills a plane's pixels with the same noise every time.
inline void Fill(Plane* p) {
  uint32_t x = 12345;
  for (size_t i = 0; i < p->ImageBytes(); ++i) {
    x = x * 1103515245 + 12345;
    p->pixels[i] = static_cast<uint8_t>(x >> 16);
  }
}

}  // namespace qelm::bench
