// A run: the life of one set of script programs between two per-run
// set-ups. ResetRun tears the previous run down and prepares a clean one;
// TeardownRun releases everything a run owns. Both run on the window thread
// while no script thread runs.
#pragma once

namespace qelm {

int ResetRun();
int TeardownRun();

}  // namespace qelm
