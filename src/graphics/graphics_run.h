// What the run control calls for graphics.
//  Process start, in this order: InitLookupTables(), then (after the
//    extern-data block) BuildColorDistanceTables().
//  Each run's set-up: InitGraphics() (tears the previous run down first).
//  Each run's teardown: ExitGraphics() (all planes, pages last).
//  Process exit: FreeLookupTables() after the last teardown.
#pragma once

#include "graphics/color.h"
#include "graphics/lookup_tables.h"
#include "graphics/pages.h"
