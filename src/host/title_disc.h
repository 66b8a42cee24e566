// The title disc: a mounted volume whose label names the title's disc.
#pragma once

#include <string>

namespace qelm {

// Looks for a mounted volume whose label equals `label` (case-sensitive; an
// empty label takes any disc volume) and records its mount point as the disc
// root (Paths().disc_root). Returns 1, or 0 when there is none.
int FindCdDrive(const std::string& label, const std::string& preferred_root = "");

// The same search over a given mount table and label directory (tests).
std::string FindVolumeByLabel(const std::string& label, const std::string& mounts_file,
                              const std::string& by_label_dir);

// Waits for the disc named by "CD-ROM" with the Retry / Cancel prompt, then
// clears the disc root when the executable lies on the disc itself. Returns
// false when the user cancels.
bool WaitForTitleDisc();

}  // namespace qelm
