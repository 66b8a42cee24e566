// Seeds of the text and byte-stream targets: regular expressions with
// subjects, font descriptors with text, network data, CD track files.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/fonts.h"
#include "seed_writers.h"
#include "support/sound_fixtures.h"

namespace qelm::fuzz {

namespace {

std::string Regex(bool ignore_case, const std::string& pattern, const std::string& subject) {
  // The zero byte is added as a counted string because the target splits pattern and subject at
  // the first one; a pattern must not contain it.
  return std::string(1, ignore_case ? '\1' : '\0') + pattern + std::string(1, '\0') + subject;
}

std::string Font(const char* face, int32_t height, int32_t escapement, int32_t flags, uint8_t colour,
                 const std::string& text) {
  FontDesc d{};
  // The descriptor starts zeroed and one byte is held back, so even a cut face name stays
  // terminated.
  std::strncpy(d.face, face, sizeof d.face - 1);
  d.height = height;
  d.escapement = escapement;
  d.flags = flags;
  std::string s(reinterpret_cast<const char*>(&d), sizeof d);
  // The target uses the low five bits of the colour as font slot, 0x20 for opaque, 0x40 for alpha
  // and 0x80 for the 32-bit plane: 0xC3 is slot 3 with alpha on 32 bits.
  return s + static_cast<char>(colour) + text;
}

}  // namespace

std::vector<Seed> TextSeeds() {
  std::vector<int16_t> tone;
  for (int i = 0; i < 400; ++i) tone.push_back(static_cast<int16_t>((i % 20 - 10) * 1000));
  // The first byte of a network seed sets the piece size, 1 + 97 times its value modulo 64: 0x05
  // gives 486, so the short text goes out whole, and 0x21 gives 3202, so 9000 bytes take three
  // sends.
  return {
      {"regex", "groups", Regex(false, "(a|b)+c[0-9]*$", "xxababc123")},
      {"regex", "classes", Regex(true, "^\\w+\\s*[^x-z]?\\d{2,3}", "Hello  a123")},
      {"regex", "lazy", Regex(false, "<.*?>|(x)(y)?", "<p>text</p>")},
      {"regex", "sjis", Regex(false, "\x82\xa0+[\x82\xa0-\x82\xf1]", "\x82\xa0\x82\xa0\x82\xa2")},
      {"font", "plain", Font("", 16, 0, 0, 0x01, "Text")},
      {"font", "bold_italic", Font("IPAGothic", 12, 0, kFontBold | kFontItalic | kFontUnderline, 0x22, "abc")},
      {"font", "rotated_aa", Font("", 10, 900, kFontAntiAliased, 0xC3, "\x82\xa0\x82\xa2 x")},
      {"net", "short", "\x05hello, network"},
      {"net", "long", "\x21" + std::string(9000, 'n')},
      {"cd_track", "track.wav", test::PcmWave(2, 22050, 16, test::Samples16(tone))},
      {"cd_track", "track8.wav", test::PcmWave(1, 11025, 8, std::string(200, '\x70'))},
      {"cd_track", "track.ogg", EncodeOggTone(2, 22050, 2000, 0.0f)},
  };
}

}  // namespace qelm::fuzz
