/*
 * Finds the title's disc among the mounted volumes and keeps prompting until it appears or the
 * user cancels. The search reads the mount table line by line and matches either the device behind
 * the label or a disc filesystem mounted under that name. A match is stored as the shared disc
 * root, which the waiting routine clears before it starts and again if the executable already lies
 * on that disc.
 */
#include "host/title_disc.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/config.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace qelm {

namespace {
// Mount-table fields escape blanks and other bytes as \ooo.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Three more characters must follow the backslash. "\040" becomes one blank, octal 40 being
    // 32; anything that is not three octal digits is copied unchanged.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string oct = s.substr(i + 1, 3);
      if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(oct.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Follows symbolic links to the final absolute path, and gives an empty string when the path
// cannot be resolved.
std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

bool IsDiscFilesystem(const std::string& type) { return type == "iso9660" || type == "udf"; }

std::string BaseName(const std::string& p) {
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}
}  // namespace

std::string FindVolumeByLabel(const std::string& label, const std::string& mounts_file,
                              const std::string& by_label_dir) {
  std::ifstream in(mounts_file);
  // Entries in the label directory are resolved to the device they point to. An empty result must
  // not be compared, because mount entries without a real device also resolve to an empty string
  // and would match.
  const std::string labelled_device = label.empty() ? "" : RealPath(by_label_dir + "/" + label);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mount_point, type;
    if (!(fields >> device >> mount_point >> type)) continue;
    // Unescaping comes after the split, so a blank inside a mount point cannot break the field
    // apart.
    device = Unescape(device);
    mount_point = Unescape(mount_point);
    if (label.empty()) {
      if (IsDiscFilesystem(type)) return mount_point;
      continue;
    }
    // The device carries the label, or a disc is mounted under its label.
    if (!labelled_device.empty() && RealPath(device) == labelled_device) return mount_point;
    if (IsDiscFilesystem(type) && BaseName(mount_point) == label) return mount_point;
  }
  return "";
}

int FindCdDrive(const std::string& label, const std::string&) {
  const std::string root = FindVolumeByLabel(label, "/proc/self/mounts", "/dev/disk/by-label");
  // A failed search leaves the disc root as it was.
  if (root.empty()) return 0;
  Paths().disc_root = root;
  return 1;
}

bool WaitForTitleDisc() {
  HostConfig& c = Config();
  // Cleared ahead of the early return, so a title that needs no disc does not keep an earlier
  // root.
  Paths().disc_root.clear();
  if (c.cd_rom.empty()) return true;
  const std::string label = SjisToUtf8(c.cd_rom);
  const std::string title = c.title.empty() ? Paths().exe_name : SjisToUtf8(c.title);
  const std::string caption = SjisToUtf8(c.title);
  while (!FindCdDrive(label)) {
    const std::string text = "CD-ROM ドライブに " + title + " のＣＤをセットして下さい。";
    if (AskMessageBox(caption, text, MessageBoxButtons::kRetryCancel, MessageBoxAnswer::kCancel) !=
        MessageBoxAnswer::kRetry)
      return false;
  }
  // A disc that holds the executable itself is not searched as a second place.
  std::string root = Paths().disc_root;
  // The closing slash keeps "/media/disc" from matching an executable under "/media/disc2".
  if (!root.empty() && root.back() != '/') root += '/';
  if (Paths().exe_dir.rfind(root, 0) == 0 || RealPath(Paths().exe_dir).rfind(root, 0) == 0) Paths().disc_root.clear();
  return true;
}

}  // namespace qelm
