// The track files of a disc folder: "trackNN.wav" (RIFF WAVE, 8- or 16-bit
// PCM, mono or stereo) or "trackNN.ogg" (Ogg Vorbis), NN being the track
// number 01..99, any letter case. A track file is decoded to 16-bit frames
// at its own rate and channel count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qelm {

inline constexpr int kCdMaxTracks = 99;

class CdTrackFile {
 public:
  virtual ~CdTrackFile() = default;
  // Opens and checks the file's header; null for a file that is missing or
  // not a playable WAVE or Ogg Vorbis file.
  static std::unique_ptr<CdTrackFile> Open(const std::string& path);

  int Channels() const { return channels_; }
  int Rate() const { return rate_; }
  int64_t Frames() const { return frames_; }
  // Moves to frame `frame` (clamped to the end).
  virtual bool Seek(int64_t frame) = 0;
  // Reads up to `frames` frames (samples interleaved); returns how many it
  // read, 0 at the end or on a read error.
  virtual int Read(int16_t* samples, int frames) = 0;

 protected:
  int channels_ = 0;
  int rate_ = 0;
  int64_t frames_ = 0;
};

// The track files of `folder` by track number (index 1..99; empty where a
// number has no file). When two files share a number the smaller name wins.
std::array<std::string, kCdMaxTracks + 1> ListCdTrackFiles(const std::string& folder);

}  // namespace qelm
