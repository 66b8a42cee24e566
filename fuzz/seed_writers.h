// The seed corpora of the fuzz targets, made by the runtime's own writers
// and the tests' fixture builders.
#pragma once

#include <string>
#include <vector>

namespace qelm::fuzz {

struct Seed {
  std::string target;  // the fuzz target's name without "fuzz_"
  std::string name;
  std::string bytes;
};

std::string EncodeOggTone(int channels, int rate, int frames, float quality);

std::vector<Seed> SoundSeeds();
std::vector<Seed> FileSeeds();
std::vector<Seed> TextSeeds();

}  // namespace qelm::fuzz
