// Ogg Vorbis data whose headers would make the decoder divide by zero or
// loop without end is refused when it is opened, by the sound loader and by
// the CD track reader alike; sound data of the same layout that is whole
// opens and decodes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/cd_track_file.h"
#include "media/sound_source.h"
#include "media/vorbis_setup_check.h"
#include "support/data_file_fixture.h"
#include "support/vorbis_stream_writer.h"

namespace qelm {
namespace {

using test::VorbisStream;
using test::VorbisStreamOptions;

int OpenImage(const std::string& bytes, SoundSource& s) {
  std::unique_ptr<uint8_t[]> image(new uint8_t[bytes.size()]);
  std::memcpy(image.get(), bytes.data(), bytes.size());
  return OpenSoundSourceImage(std::move(image), static_cast<uint32_t>(bytes.size()), &s);
}

VorbisStreamOptions Residue(uint32_t type) {
  VorbisStreamOptions o;
  o.residue_type = type;
  return o;
}

TEST(VorbisScreen, WholeStreamsOfEveryResidueTypeDecode) {
  for (uint32_t type : {0u, 1u, 2u}) {
    SCOPED_TRACE(type);
    const std::string ogg = VorbisStream(Residue(type));
    EXPECT_TRUE(VorbisImageDecodable(reinterpret_cast<const uint8_t*>(ogg.data()), ogg.size()));
    SoundSource s;
    ASSERT_EQ(OpenImage(ogg, s), 1);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.rate, 8000);
    std::vector<uint8_t> pcm(8192);
    uint32_t got = 0;
    ReadSoundSource(&s, pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
    EXPECT_GT(got, 0u);
    CloseSoundSource(&s);
  }
}

// Each of these ended the process in the decoder at the first read (or
// hung it in the open) before the screen.
TEST(VorbisScreen, DamagedSetupHeadersAreRefusedWithoutAMessage) {
  struct Case {
    const char* what;
    VorbisStreamOptions options;
  };
  std::vector<Case> cases;
  {
    VorbisStreamOptions o;
    o.class_book_entries = 3;  // three 1-bit codes: no prefix code
    cases.push_back({"codebook lengths that make no prefix code", o});
  }
  for (uint32_t type : {0u, 1u, 2u}) {
    for (uint32_t lookup : {1u, 2u}) {
      VorbisStreamOptions o = Residue(type);
      o.stage_book_dim = 0;
      o.stage_book_lookup = lookup;
      cases.push_back({lookup == 1 ? "stage book of zero dimensions with lookup-1 values"
                                   : "stage book of zero dimensions with lookup-2 values",
                       o});
    }
  }
  {
    VorbisStreamOptions o;
    o.class_book_dim = 0;
    cases.push_back({"classification book of zero dimensions", o});
  }
  test::DataDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", residue type " + std::to_string(c.options.residue_type));
    const std::string ogg = VorbisStream(c.options);
    SoundSource s;
    EXPECT_EQ(OpenImage(ogg, s), 0);
    EXPECT_EQ(s.is_ogg, 0);
    test::WriteHostFile(dir / "track01.ogg", ogg);
    EXPECT_EQ(CdTrackFile::Open(dir / "track01.ogg"), nullptr);
  }
}

TEST(VorbisScreen, SetupPacketsThatEndEarlyAreLeftToTheDecoder) {
  // The screen only refuses what it has read; a cut packet is the decoder's
  // to refuse.
  const uint8_t setup[] = {5, 'v', 'o', 'r', 'b', 'i', 's', 0};
  EXPECT_TRUE(VorbisSetupDecodable(setup, sizeof setup));
  EXPECT_TRUE(VorbisSetupDecodable(setup, 3));
}

}  // namespace
}  // namespace qelm
