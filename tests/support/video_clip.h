// A small y4m video that mpv plays without any codec.
#pragma once

#include <string>

namespace qelm::test {

// `frames` grey frames of w x h at 25 frames a second, each a shade lighter.
inline std::string Y4mClip(int w, int h, int frames) {
  std::string s = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 Ip A1:1 C420jpeg\n";
  const size_t frame = static_cast<size_t>(w * h) * 3 / 2;
  for (int i = 0; i < frames; ++i) s += "FRAME\n" + std::string(frame, static_cast<char>(40 + i * 8));
  return s;
}

}  // namespace qelm::test
