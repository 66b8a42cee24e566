// Writes the seed corpus of every fuzz target: fuzz_seeds DIR puts each
// target's seeds in DIR/<target>/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "seed_writers.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    // Status 2 marks wrong usage, 1 a file that could not be written.
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::vector<qelm::fuzz::Seed> seeds = qelm::fuzz::SoundSeeds();
  // Each entry is a function, called in turn; its seeds are appended after the sound seeds.
  for (auto more : {qelm::fuzz::FileSeeds, qelm::fuzz::TextSeeds}) {
    std::vector<qelm::fuzz::Seed> next = more();
    seeds.insert(seeds.end(), next.begin(), next.end());
  }
  for (const qelm::fuzz::Seed& s : seeds) {
    std::filesystem::create_directories(root / s.target);
    std::ofstream out(root / s.target / s.name, std::ios::binary);
    out << s.bytes;
    // A failed open shows here too, since the stream keeps its error state. Files written before
    // it stay.
    if (!out) {
      std::fprintf(stderr, "cannot write %s/%s\n", s.target.c_str(), s.name.c_str());
      return 1;
    }
  }
  return 0;
}
