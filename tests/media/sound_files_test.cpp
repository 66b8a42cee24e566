// Sound files: WAVE PCM and MS-ADPCM parsing and decoding, the memory reader
// of the Vorbis decoder, damaged files, Ogg Vorbis files made by oggenc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "media/adpcm_decode.h"
#include "media/sound_source.h"
#include "support/data_file_fixture.h"
#include "support/sound_fixtures.h"

namespace qelm {
namespace {

using test::AdpcmWave;
using test::Le16Bytes;
using test::Le32Bytes;
using test::PcmFormatChunk;
using test::PcmWave;
using test::RiffChunk;
using test::RiffWave;
using test::Samples16;

// Copies the bytes into a heap array and hands its ownership to the opener. The size passed on is
// that of the string, without the extra byte of the allocation.
int OpenImage(const std::string& bytes, SoundSource& s) {
  std::unique_ptr<uint8_t[]> image(new uint8_t[bytes.size() + 1]);
  std::memcpy(image.get(), bytes.data(), bytes.size());
  return OpenSoundSourceImage(std::move(image), static_cast<uint32_t>(bytes.size()), &s);
}

// The 0xEE filling makes a byte that the read left unwritten stand out from silence. A read must
// return 1 even when it delivers fewer bytes than asked; only `delivered` tells how many came from
// the sound.
std::vector<uint8_t> ReadAll(SoundSource& s, uint32_t count, uint32_t* delivered) {
  std::vector<uint8_t> out(count, 0xEE);
  EXPECT_EQ(ReadSoundSource(&s, out.data(), count, delivered), 1);
  return out;
}

// Silence is the midpoint of the sample format: 128 for unsigned 8-bit samples, 0 for signed
// 16-bit ones.
TEST(SoundFiles, PcmDataIsDeliveredAsStoredThenSilence) {
  struct Case {
    uint32_t bits;
    uint8_t silence;
  };
  for (const Case c : {Case{8, 128}, Case{16, 0}}) {
    SCOPED_TRACE(c.bits);
    SoundSource s;
    ASSERT_EQ(OpenImage(PcmWave(1, 8000, c.bits, "abcdef"), s), 1);
    EXPECT_EQ(s.format.bits, c.bits);
    EXPECT_EQ(s.size, 6u);
    uint32_t got = 0;
    auto first = ReadAll(s, 4, &got);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(first.begin(), first.end()), "abcd");
    // Two bytes are left and five are asked for: the count says 2, and the other three are filled
    // with silence. The read after it finds nothing, delivers 0 and still succeeds.
    auto rest = ReadAll(s, 5, &got);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(rest, (std::vector<uint8_t>{'e', 'f', c.silence, c.silence, c.silence}));
    ReadAll(s, 3, &got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(CloseSoundSource(&s), 1);
    EXPECT_FALSE(s.file_data);
  }
}

TEST(SoundFiles, ChunksAreFoundPastOtherChunksAndPadding) {
  // The JUNK and LIST payloads are three bytes long. RIFF chunks start at even offsets, so a walk
  // that advances by the bare size would miss the next header by one byte.
  const std::string wave = RiffChunk("JUNK", "xyz") +  // a top-level chunk before the form
                           RiffWave(RiffChunk("LIST", "odd") + PcmFormatChunk(1, 2, 22050, 16) +
                                    RiffChunk("fact", "1234") + RiffChunk("data", Samples16({1, -2, 3, -4})));
  SoundSource s;
  ASSERT_EQ(OpenImage(wave, s), 1);
  EXPECT_EQ(s.format.channels, 2);
  EXPECT_EQ(s.format.rate, 22050u);
  EXPECT_EQ(s.size, 8u);
  EXPECT_EQ(SourceDecodedBytes(s), 8u);
  CloseSoundSource(&s);
}

TEST(SoundFiles, ChunksMayRunPastAShortRiffSize) {
  // The RIFF size ends inside the data chunk: the chunk is read whole from
  // the file all the same.
  std::string wave = PcmWave(1, 8000, 8, "abcdefgh");
  // Bytes 4 to 7 hold the RIFF size, normally the file's length less 8. Taking off 5 more makes
  // the form end after "abc", although the data chunk still declares eight bytes.
  wave.replace(4, 4, Le32Bytes(static_cast<uint32_t>(wave.size() - 8 - 5)));
  SoundSource s;
  ASSERT_EQ(OpenImage(wave, s), 1);
  EXPECT_EQ(s.size, 8u);
  uint32_t got = 0;
  const auto data = ReadAll(s, 10, &got);
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(std::string(data.begin(), data.end()), std::string("abcdefgh") + "\x80\x80");
  CloseSoundSource(&s);
}

// A refused image must leave the source empty: no image held and no Ogg flag set, so that nothing
// is left to close.
TEST(SoundFiles, DamagedAndForeignFilesDoNotOpen) {
  const std::string fmt = PcmFormatChunk(1, 1, 8000, 8);
  const std::string data = RiffChunk("data", "abcd");
  // The third argument of RiffChunk is the size to declare in place of the true one. Values near
  // 2^32 would wrap round if added to a 32-bit offset. The substr(8, n) calls drop the chunk
  // header and keep n bytes of the format. The ADPCM block of 64 bytes is too short because 200
  // mono samples need 7 + 198 / 2 = 106. Three channels with 4 samples would fit in 24 bytes, so
  // there only the channel count can cause the refusal.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not RIFF", "hello world, this is text"},
      {"RIFF of another form", RiffChunk("RIFF", "AVI " + fmt + data)},
      {"float samples", RiffWave(PcmFormatChunk(3, 1, 8000, 32) + data)},
      {"data before fmt", RiffWave(data + fmt)},
      {"no data", RiffWave(fmt)},
      {"no fmt", RiffWave(data)},
      {"fmt too short", RiffWave(RiffChunk("fmt ", std::string(14, '\1')) + data)},
      {"data size beyond the file", RiffWave(fmt + RiffChunk("data", "abcd", 0x7FFFFFF0))},
      {"fmt size beyond the file", RiffWave(RiffChunk("fmt ", fmt.substr(8), 0xFFFFFFF0u))},
      {"skipped chunk beyond the file", RiffWave(RiffChunk("LIST", "ab", 0xFFFFFFF0u) + fmt + data)},
      {"header cut short", RiffWave(fmt + "dat")},
      {"ADPCM format cut before its count", RiffWave(RiffChunk("fmt ", test::AdpcmFormatChunk(1, 8000, 256, 500).substr(8, 20)) + data)},
      {"ADPCM with fewer pairs than counted", RiffWave(RiffChunk("fmt ", test::AdpcmFormatChunk(1, 8000, 256, 500).substr(8, 30)) + data)},
      {"ADPCM block too short for its samples", AdpcmWave(1, 8000, 64, 200, std::string(64, '\0'))},
      {"ADPCM with no channels", AdpcmWave(0, 8000, 64, 100, std::string(64, '\0'))},
      {"ADPCM with three channels", AdpcmWave(3, 8000, 64, 4, std::string(64, '\0'))},
      {"truncated Ogg", std::string("OggS") + std::string(40, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SoundSource s;
    EXPECT_EQ(OpenImage(c.bytes, s), 0);
    EXPECT_FALSE(s.file_data);
    EXPECT_EQ(s.is_ogg, 0);
  }
}

// The seed is fixed, so each run tries the same 2000 images. What decodes is not compared; an
// image that opens must be read and closed without a failure or an access outside its memory.
TEST(SoundFiles, RandomDamageNeverReadsOutsideTheImage) {
  std::mt19937 random(7);
  // Stereo blocks of 64 bytes hold 14 header bytes and 50 of codes, exactly 52 samples per
  // channel. Three whole blocks are followed by 10 bytes of a fourth.
  const std::string good = AdpcmWave(2, 11025, 64, 52, std::string(64 * 3 + 10, '\x5A'));
  for (int round = 0; round < 2000; ++round) {
    // The cut may leave anything from nothing to the whole file. The check for an empty string
    // below keeps the modulo from dividing by zero.
    std::string bytes = good.substr(0, random() % (good.size() + 1));
    for (int k = 0; k < 4 && !bytes.empty(); ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
    SoundSource s;
    if (!OpenImage(bytes, s)) continue;
    uint32_t got = 0;
    ReadAll(s, 1000, &got);
    CloseSoundSource(&s);
  }
}

// MS-ADPCM reference, written from the published formulas.
std::vector<int16_t> ReferenceAdpcm(const std::string& block, int channels, int samples_per_block,
                                    const std::vector<int16_t>& coef) {
  // Step factors in 1/256: 230 shrinks the step, 768 triples it. The index is the raw 4-bit code,
  // so entries 8 to 15 belong to the negative codes -8 to -1.
  static const int adapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
  auto byte = [&](size_t i) { return static_cast<uint8_t>(block[i]); };
  auto word = [&](size_t i) { return static_cast<int16_t>(byte(i) | byte(i + 1) << 8); };
  int c1[2], c2[2], delta[2], s1[2], s2[2];
  // The block header is stored field by field, with all channels in each field. In mono the step
  // is at byte 1, the newer sample at 3, the older at 5 and the codes from 7; in stereo these
  // start at 2, 6, 10 and 14.
  for (int c = 0; c < channels; ++c) {
    c1[c] = coef[2 * byte(c)];
    c2[c] = coef[2 * byte(c) + 1];
    delta[c] = word(channels + 2 * c);
    s1[c] = word(3 * channels + 2 * c);
    s2[c] = word(5 * channels + 2 * c);
  }
  std::vector<int16_t> out;
  // The header stores the newer sample first, but playback order is oldest first, so s2 goes out
  // before s1.
  for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(s2[c]));
  for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(s1[c]));
  std::vector<int> nibbles;
  // The high half of each byte comes first. In stereo the codes alternate between the channels,
  // which is why the loop below picks the channel with n % channels.
  for (size_t i = 7 * channels; i < block.size(); ++i) {
    nibbles.push_back(byte(i) >> 4);
    nibbles.push_back(byte(i) & 15);
  }
  // 32-bit arithmetic that wraps.
  auto wrap = [](int64_t v) { return static_cast<int>(static_cast<uint32_t>(v)); };
  for (int n = 0; n < (samples_per_block - 2) * channels; ++n) {
    const int c = n % channels;
    const int code = nibbles[n];
    // Coefficients are in 1/256 too. With the pair 512, -256 and samples 100 and 50 the prediction
    // is (51200 - 12800) >> 8 = 150. Code 15 means -1, so a step of 20 gives 130. The shift rounds
    // negative values down, where a division would round towards zero.
    const int predicted = wrap(int64_t{s1[c]} * c1[c] + int64_t{s2[c]} * c2[c]) >> 8;
    int v = wrap(predicted + int64_t{code < 8 ? code : code - 16} * delta[c]);
    v = std::max(-32768, std::min(32767, v));
    out.push_back(static_cast<int16_t>(v));
    // The step changes only after the sample has used it: 230 * 20 >> 8 makes 17 for the next one.
    // It never falls below 16, or the codes could no longer move the signal. The history below
    // takes the clamped sample, not the raw sum.
    delta[c] = std::max(16, wrap(int64_t{adapt[code]} * delta[c]) >> 8);
    s2[c] = s1[c];
    s1[c] = v;
  }
  return out;
}

// Packs the fields in the order ReferenceAdpcm reads them, so `first` is the newer sample and
// `second` the older. Each list needs one entry per channel. Negative values go through uint16_t
// and keep their two's complement bits.
std::string AdpcmHeader(const std::vector<int>& predictors, const std::vector<int>& deltas,
                        const std::vector<int>& first, const std::vector<int>& second) {
  std::string h;
  for (int p : predictors) h += static_cast<char>(p);
  for (int d : deltas) h += Le16Bytes(static_cast<uint16_t>(d));
  for (int s : first) h += Le16Bytes(static_cast<uint16_t>(s));
  for (int s : second) h += Le16Bytes(static_cast<uint16_t>(s));
  return h;
}

TEST(SoundFiles, AdpcmBlocksDecodeAsTheFormulasSay) {
  std::mt19937 random(3);
  struct Case {
    int channels, block_align, samples_per_block;
    std::string header;
  };
  // The sizes fit exactly: a mono block of 32 bytes has 7 of header and 25 of codes, which makes
  // 50 + 2 = 52 samples. The stereo blocks double both parts.
  const Case cases[] = {
      {1, 32, 52, AdpcmHeader({1}, {20}, {100}, {50})},
      {1, 32, 52, AdpcmHeader({5}, {3000}, {32000}, {-32000})},  // clamps
      {2, 64, 52, AdpcmHeader({0, 4}, {16, 700}, {-5, 1000}, {7, 900})},
      {2, 64, 52, AdpcmHeader({6, 2}, {40, 16}, {-30000, 30000}, {-31000, 31000})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.size());
    std::string blocks;
    // The three blocks share a header but get different random codes. Each restarts from its own
    // header, so the reference can decode them one at a time.
    for (int b = 0; b < 3; ++b) {
      std::string block = c.header;
      while (static_cast<int>(block.size()) < c.block_align) block += static_cast<char>(random());
      blocks += block;
    }
    SoundSource s;
    ASSERT_EQ(OpenImage(AdpcmWave(c.channels, 11025, c.block_align, c.samples_per_block, blocks + "xyz"), s), 1);
    // Size of a block once decoded: 52 samples of two bytes are 104 bytes in mono and 208 in
    // stereo.
    const uint32_t block_bytes = c.samples_per_block * c.channels * 2;
    EXPECT_EQ(s.block_bytes, block_bytes);
    EXPECT_EQ(SourceDecodedBytes(s), 3 * block_bytes);
    std::vector<int16_t> expected;
    for (int b = 0; b < 3; ++b) {
      auto one = ReferenceAdpcm(blocks.substr(b * c.block_align, c.block_align), c.channels, c.samples_per_block,
                                test::StandardAdpcmCoefficients());
      expected.insert(expected.end(), one.begin(), one.end());
    }
    // Read in odd pieces; the partial fourth block is silence.
    std::vector<int16_t> got(expected.size() + 40);
    uint32_t at = 0, delivered_total = 0;
    // In mono the second piece runs from byte 6 to 106 and so crosses the first block's end at
    // 104. The last two pieces are clipped to the room left: 284 bytes, then none.
    for (uint32_t piece : {6u, 100u, 2u, 1000u, 1000u}) {
      const uint32_t n = std::min<uint32_t>(piece, static_cast<uint32_t>(got.size() * 2) - at);
      uint32_t delivered = 0;
      ReadSoundSource(&s, reinterpret_cast<uint8_t*>(got.data()) + at, n, &delivered);
      at += n;
      delivered_total += delivered;
    }
    EXPECT_EQ(delivered_total, 3 * block_bytes);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(expected.size()), got.end(), [](int16_t v) { return v == 0; }));
    // A seek into the middle of a block continues from that point of it.
    SeekSoundSource(&s, block_bytes + 10);
    int16_t two[2];
    ReadSoundSource(&s, reinterpret_cast<uint8_t*>(two), 4, nullptr);
    // Seek positions count decoded bytes. In mono 104 + 10 = 114 is sample 57, the sixth of the
    // second block, so the decoder has to work through the start of that block before it can
    // deliver.
    EXPECT_EQ(two[0], expected[(block_bytes + 10) / 2]);
    EXPECT_EQ(two[1], expected[(block_bytes + 10) / 2 + 1]);
    CloseSoundSource(&s);
  }
}

// The standard table has seven pairs, numbered 0 to 6, so predictor 7 points past its end. The
// file still opens, because the format chunk is sound; the bad block shows up on reading and gives
// silence with nothing delivered.
TEST(SoundFiles, AdpcmPredictorWithoutCoefficientsEndsTheData) {
  std::string block = AdpcmHeader({7}, {16}, {0}, {0}) + std::string(25, '\x11');
  SoundSource s;
  ASSERT_EQ(OpenImage(AdpcmWave(1, 8000, 32, 52, block), s), 1);
  // Starts at 1 so that the 0 expected below proves the read stored a count.
  uint32_t got = 1;
  auto bytes = ReadAll(s, 20, &got);
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }));
  CloseSoundSource(&s);
}

TEST(SoundFiles, MemoryReaderSeeksWithinTheImageOnly) {
  SoundSource s;
  s.file_data.reset(new uint8_t[10]());
  s.size = 10;
  // The rows run in order on one source, and each starts where the one before left the cursor, so
  // they cannot be reordered. Whence 0, 1 and 2 count from the start, the cursor and the end.
  // Position 10, just past the last byte, is allowed; 11 is refused and leaves the cursor alone.
  // An unknown whence returns 0 without moving.
  const struct {
    int64_t offset;
    int whence;
    int result;
    uint32_t cursor;
  } cases[] = {
      {4, 0, 0, 4},  {10, 0, 0, 10}, {11, 0, -1, 10}, {-1, 0, -1, 10}, {-3, 1, 0, 7}, {3, 1, 0, 10}, {1, 1, -1, 10},
      {0, 2, 0, 10}, {-10, 2, 0, 0}, {-11, 2, -1, 0}, {1, 2, -1, 0},   {5, 7, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(SoundMemSeek(&s, c.offset, c.whence), c.result);
    EXPECT_EQ(SoundMemTell(&s), static_cast<long>(c.cursor));
  }
  uint8_t out[8];
  SoundMemSeek(&s, 7, 0);
  EXPECT_EQ(SoundMemRead(out, 2, 4, &s), 1u);  // 3 bytes left: one whole item
  // The odd byte after the whole item is used up as well: the cursor stands at 10, not 9.
  EXPECT_EQ(SoundMemTell(&s), 10);
  EXPECT_EQ(SoundMemClose(&s), 0);
  // Without an image each call reports failure in its own way: -1 from seek, tell and close, 0
  // items from read.
  SoundSource closed;
  EXPECT_EQ(SoundMemSeek(&closed, 0, 0), -1);
  EXPECT_EQ(SoundMemTell(&closed), -1);
  EXPECT_EQ(SoundMemClose(&closed), -1);
  EXPECT_EQ(SoundMemRead(out, 1, 1, &closed), 0u);
}

TEST(SoundFiles, FilesAreReadThroughTheFileLayer) {
  test::DataDir dir;
  test::WriteHostFile(dir / "se/beep.wav", PcmWave(1, 8000, 8, "0123"));
  // The path below is relative, so the data directory must be current. Declared after `dir`, this
  // object is destroyed before it.
  test::ScopedCurrentDir here(dir.path());
  SoundSource s;
  // Backslashes and upper case must still find se/beep.wav on the host.
  ASSERT_EQ(OpenSoundSource("se\\BEEP.WAV", &s), 1);
  EXPECT_EQ(s.size, 4u);
  CloseSoundSource(&s);
  EXPECT_EQ(OpenSoundSource("se\\missing.wav", &s), 0);
  EXPECT_EQ(OpenSoundSource(nullptr, &s), 0);
  EXPECT_EQ(OpenSoundSource("se\\beep.wav", nullptr), 0);
  EXPECT_EQ(ReadSoundSource(nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(CloseSoundSource(nullptr), 0);
}

// An Ogg Vorbis file made by oggenc from a short tone, or empty when oggenc
// is not installed.
std::string MakeOgg(const test::DataDir& dir, const std::string& comment) {
  // An empty result also stands for a failed encoding, so the caller skips its test in both cases.
  if (std::system("command -v oggenc >/dev/null 2>&1") != 0) return {};
  std::vector<int16_t> tone;
  for (int i = 0; i < 22050; ++i) {
    // One second of a square wave: a period of 50 samples at 22050 Hz is 441 Hz, with the same
    // value in both channels.
    const int16_t v = static_cast<int16_t>((i % 50 < 25 ? 1 : -1) * 8000);
    tone.push_back(v);
    tone.push_back(v);
  }
  test::WriteHostFile(dir / "tone.wav", PcmWave(2, 22050, 16, Samples16(tone)));
  // The comment goes into the shell command between single quotes, so it must not contain one
  // itself.
  const std::string command = "oggenc -Q -q 0 -c '" + comment + "' -o '" + (dir / "tone.ogg") + "' '" +
                              (dir / "tone.wav") + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return test::ReadHostFile(dir / "tone.ogg");
}

TEST(SoundFiles, OggVorbisDecodesToSixteenBitFrames) {
  test::DataDir dir;
  const std::string ogg = MakeOgg(dir, "COMMENT=hello");
  if (ogg.empty()) GTEST_SKIP() << "oggenc is not installed";
  SoundSource s;
  ASSERT_EQ(OpenImage(ogg, s), 1);
  EXPECT_EQ(s.is_ogg, 1);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.rate, 22050);
  EXPECT_EQ(s.frames, 22050);
  EXPECT_EQ(s.link, -1);
  const PcmFormat f = SourcePcmFormat(s);
  EXPECT_EQ(f.bits, 16);
  EXPECT_EQ(f.block_align, 4);
  uint32_t got = 0;
  // Room for 22050 frames of 4 bytes and 100 bytes more, to see that the count stops at the true
  // end and silence follows.
  std::vector<uint8_t> pcm(22050 * 4 + 100);
  ReadSoundSource(&s, pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
  EXPECT_EQ(got, 22050u * 4);
  EXPECT_TRUE(std::all_of(pcm.begin() + got, pcm.end(), [](uint8_t b) { return b == 0; }));
  // Vorbis is lossy, so the samples are not compared with the tone; this only makes sure that the
  // output is not mere silence.
  EXPECT_GT(std::count_if(pcm.begin(), pcm.begin() + got, [](uint8_t b) { return b != 0; }), 1000);
  CloseSoundSource(&s);
  EXPECT_EQ(s.is_ogg, 0);
}

// The fields begin with channels, block size and samples per block. Mono: 515 - 7 header bytes
// leave 508 bytes, or 1016 codes, and with the header's two samples 1018 fit, so 1017 passes and
// 1019 does not. Stereo needs 14 bytes for the header alone, which already gives the two samples.
// Fewer than two samples are refused, as the header always carries two.
TEST(AdpcmLayout, CodesMustFitTheBlock) {
  EXPECT_TRUE(ValidAdpcmLayout({1, 515, 1017, nullptr, 0}));
  EXPECT_FALSE(ValidAdpcmLayout({1, 515, 1019, nullptr, 0}));
  EXPECT_TRUE(ValidAdpcmLayout({2, 14, 2, nullptr, 0}));
  EXPECT_FALSE(ValidAdpcmLayout({2, 13, 2, nullptr, 0}));
  EXPECT_FALSE(ValidAdpcmLayout({1, 32, 1, nullptr, 0}));
}

}  // namespace
}  // namespace qelm
