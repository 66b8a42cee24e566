/*
 * Sets the 64 x 48 x 24 configuration before the graphics start and returns at once on later
 * calls, so all inputs share one state.
 */
#include "fuzz_support.h"
#include "graphics/color.h"
#include "graphics/fonts.h"
#include "graphics/lookup_tables.h"
#include "graphics/pages.h"
#include "host/config.h"

namespace qelm::fuzz {

void SetupGraphics() {
  static bool done = false;
  if (done) return;
  done = true;
  QuietErrors();
  InitLookupTables();
  BuildColorDistanceTables();
  Config().width = 64;
  Config().height = 48;
  Config().depth = 24;
  SetColorMapping(0);
  InitGraphics();
  InitFonts();
}

}  // namespace qelm::fuzz
