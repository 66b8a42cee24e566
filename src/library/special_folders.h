// The special folders that dir_getpath asks for by the titles' platform's
// folder numbers, mapped onto their XDG counterparts on Linux.
#pragma once

#include <optional>
#include <string>

namespace qelm {

// The host path of folder `id`, or nothing when Linux has no counterpart.
std::optional<std::string> SpecialFolderPath(int32_t id);

// The user's XDG configuration folder ($XDG_CONFIG_HOME or ~/.config).
std::string XdgConfigHome();

}  // namespace qelm
