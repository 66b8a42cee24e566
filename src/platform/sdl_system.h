// What the system builtins ask of the display: the desktop's mode and a
// message box with the buttons a script chooses. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelm {

// The desktop of the display that shows the main window (the first display
// without one): width, height and bits per pixel. False, with zeros, when
// there is no display device.
bool GetDesktopMode(int& width, int& height, int& bits_per_pixel);

struct BoxButton {
  std::string label;
  int id;  // returned when the button is pressed
};
enum class BoxIcon { kNone, kError, kQuestion, kWarning, kInformation };

// A modal box owned by the main window (window thread only). Returns the id
// of the button pressed; the Escape key answers `escape_id`. Without a
// display the box is a line on standard error and the default button
// answers. -1 when the box cannot be shown.
int ShowButtonBox(const std::string& caption, const std::string& text, BoxIcon icon,
                  const std::vector<BoxButton>& buttons, size_t default_button, int escape_id);

}  // namespace qelm
