// Sound slots through their gateway servers: loading, playing, the
// all-slots forms, pause nesting, streams and their threads, the controls
// and the effect selection. The mixer runs on the test clock.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include "host/builtin_families.h"
#include "media/mixer.h"
#include "media/sound_slots.h"
#include "support/data_file_fixture.h"
#include "support/error_capture.h"
#include "support/sound_fixtures.h"
#include "vm/builtins.h"
#include "vm/gateway.h"
#include "vm/script_memory.h"

namespace qelm {
namespace {

using test::PcmWave;
using test::Samples16;

// The script's -1 as an unsigned word: in place of a slot number it addresses the whole set of
// slots.
constexpr uint32_t kAll = 0xFFFFFFFF;

// Every sample has the same level, so a rendered value depends on volume and pan and not on the
// moment it is taken. The count is widened to size_t before the multiplication.
std::string Tone(uint32_t frames, uint32_t channels = 1, int16_t level = 1000) {
  return Samples16(std::vector<int16_t>(size_t{frames} * channels, level));
}

// Stream threads work in real time even when the mixer stands on the test clock, so their results
// have to be polled for. It tries 3000 times with 1 ms sleeps, then takes one last look, and
// returns false instead of hanging.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// The slots are reached through GetSoundSlot and outlive a test, so each test has to leave them
// empty for the next one.
class SoundSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSoundBuiltins();
    // From here on a sound moves only when a test calls AdvanceMixerMs or RenderMixer, which makes
    // cursor values exact.
    SetMixerManualClock(true);
    ASSERT_EQ(InitDirectSound(), 1);
    test::WriteHostFile(dir_ / "one.wav", PcmWave(1, 22050, 16, Tone(22050)));        // 1 s
    test::WriteHostFile(dir_ / "short.wav", PcmWave(1, 22050, 16, Tone(2205)));       // 100 ms
    // At 16000 bytes a second this is 48000 bytes; the stream tests below count in halves of 16000
    // bytes, one second each.
    test::WriteHostFile(dir_ / "three.wav", PcmWave(1, 8000, 16, Tone(24000)));       // 3 s
    test::WriteHostFile(dir_ / "empty.wav", PcmWave(1, 8000, 16, ""));
    test::WriteHostFile(dir_ / "same.wav", PcmWave(1, 44100, 16, Tone(44100, 1, 16384)));
  }
  // Freeing the slots comes first and has to succeed even when they are already empty; the script
  // blocks are given back after that.
  void TearDown() override {
    EXPECT_EQ(Request("snd_free", kAll), 1u);
    for (ScriptAddr a : blocks_) Mem().Free(a);
  }

  // Sends the builtin's own gateway message with raw argument words, so the server's result is
  // seen without a compiled script. The name must be one that InstallSoundBuiltins has registered.
  uint32_t Request(const char* builtin, uint32_t w, uint32_t l = 0) {
    return HostGateway(GatewayMessageOf(FindBuiltin(builtin)), w, l);
  }
  // The size includes the terminating zero, which the servers need to find the end of the string.
  ScriptAddr Text(const std::string& s) {
    ScriptAddr a = Block(static_cast<uint32_t>(s.size() + 1));
    Mem().WriteRaw(a, s.c_str(), static_cast<uint32_t>(s.size() + 1));
    return a;
  }
  // The block is noted in blocks_ and freed by TearDown, so callers must not free it themselves.
  ScriptAddr Block(uint32_t bytes) {
    ScriptAddr a = Mem().Allocate(bytes, true);
    blocks_.push_back(a);
    return a;
  }
  ScriptAddr Words(const std::vector<uint32_t>& words) {
    ScriptAddr a = Block(static_cast<uint32_t>(words.size() * 4));
    Mem().WriteRaw(a, words.data(), static_cast<uint32_t>(words.size() * 4));
    return a;
  }
  uint32_t Load(uint32_t slot, const char* path) { return Request("snd_load", slot, Text(path)); }
  uint32_t LoadStream(uint32_t slot, const char* path) { return Request("snd_loads", slot, Text(path)); }
  // The slot must hold a buffer, because the pointer is not checked. The result is in bytes.
  uint32_t Cursor(uint32_t slot) { return GetSoundSlot(slot).buffer->PlayCursor(); }
  // Takes the slot's lock because the stream thread changes the count while the test reads it.
  uint32_t Written(uint32_t slot) {
    SoundSlot& s = GetSoundSlot(slot);
    std::lock_guard<std::mutex> hold(s.lock);
    return s.written;
  }

  // Members are built in the order of declaration, and here_ needs the path of dir_, so dir_ has
  // to stay before it. The tests then load files by bare name.
  test::DataDir dir_;
  test::ScopedCurrentDir here_{dir_.path()};
  test::ErrorCapture errors_{2};
  std::vector<ScriptAddr> blocks_;
};

TEST_F(SoundSlots, StaticSoundPlaysOnTheTestClock) {
  ASSERT_EQ(Load(3, "one.wav"), 1u);
  EXPECT_EQ(GetSoundSlot(3).buffer_flags, kBufferFlagsWithEffects);
  EXPECT_STREQ(GetSoundSlot(3).name, "one.wav");
  EXPECT_EQ(Request("snd_isplay", 3), 0u);
  EXPECT_EQ(Request("snd_play", 3, 0), 1u);
  EXPECT_EQ(Request("snd_isplay", 3), 1u);
  AdvanceMixerMs(500);
  EXPECT_EQ(Cursor(3), 22050u);  // half of the 1 s buffer
  // 500 + 600 ms passes the end of the 1 s sound, which stops it and puts the cursor back to 0.
  AdvanceMixerMs(600);
  EXPECT_EQ(Request("snd_isplay", 3), 0u);  // ended
  EXPECT_EQ(Cursor(3), 0u);
  EXPECT_EQ(Request("snd_play", 3, 1), 1u);
  EXPECT_EQ(GetSoundSlot(3).buffer->Status(), kBufferPlaying | kBufferLooping);
  // Looping, 1500 ms wraps once and leaves 500 ms, which is byte 22050 again.
  AdvanceMixerMs(1500);
  EXPECT_EQ(Request("snd_isplay", 3), 1u);
  EXPECT_EQ(Cursor(3), 22050u);
  EXPECT_EQ(Request("snd_stop", 3), 1u);
  EXPECT_EQ(Cursor(3), 0u);
  EXPECT_EQ(Request("snd_free", 3), 1u);
  EXPECT_FALSE(GetSoundSlot(3).buffer);
  EXPECT_STREQ(GetSoundSlot(3).name, "");
  EXPECT_EQ(Request("snd_play", 3, 0), 0u);
  EXPECT_TRUE(errors_.Texts().empty());
}

TEST_F(SoundSlots, TheDeviceDrivesTheMixerInRealTime) {
  ASSERT_EQ(Load(3, "short.wav"), 1u);
  // Nothing advances the clock by hand here, so the sound can only end if the device pulls it
  // through the mixer.
  SetMixerManualClock(false);
  ASSERT_EQ(Request("snd_play", 3, 0), 1u);
  EXPECT_TRUE(WaitFor([&] { return Request("snd_isplay", 3) == 0; }));
  // Puts the test clock back, since the setting is not part of the fixture object.
  SetMixerManualClock(true);
}

TEST_F(SoundSlots, RefusedLoads) {
  // Slots run from 0 to 63, so 64 is the first number refused.
  EXPECT_EQ(Load(64, "one.wav"), 0u);
  EXPECT_EQ(Load(0, "missing.wav"), 0u);
  EXPECT_EQ(Request("snd_load", 0, 0), 0u);
  EXPECT_EQ(Load(0, ""), 0u);
  EXPECT_EQ(Load(0, std::string(300, 'a').c_str()), 0u);
  EXPECT_EQ(Request("snd_free", 64), 0u);
  EXPECT_EQ(Request("snd_play", 64, 0), 0u);
  EXPECT_EQ(Request("snd_isplay", 64), 0u);
  // Drops the messages gathered so far, so that the comparison below sees only the one from the
  // empty sound.
  errors_.Texts();
  // A sound of no length cannot be a static buffer.
  EXPECT_EQ(Load(0, "empty.wav"), 0u);
  EXPECT_EQ(errors_.Texts(), std::vector<std::string>{"DirectSound::CreateSoundBuffer に失敗しました。"});
  EXPECT_FALSE(GetSoundSlot(0).buffer);
}

// The 100 ms sound gets the plain flags where the 1 s sound gets those with effects, so an effect
// can be set but no chain is built on play.
TEST_F(SoundSlots, ShortSoundsHaveNoEffectsControl) {
  ASSERT_EQ(Load(2, "short.wav"), 1u);
  EXPECT_EQ(GetSoundSlot(2).buffer_flags, kBufferFlagsPlain);
  EXPECT_EQ(Request("snd_setecho", 2, Words({0, 0, 0, 0, 0})), 1u);  // accepted, then ignored
  EXPECT_EQ(Request("snd_play", 2, 0), 1u);
  EXPECT_EQ(GetSoundSlot(2).buffer->EffectCount(), 0u);
  EXPECT_EQ(ApplySoundEffects(2), 0);
}

TEST_F(SoundSlots, AllSlotsFormsSkipEmptySlots) {
  // The first slot, one in between and the last one, so a loop that stops early or starts late is
  // noticed.
  for (uint32_t n : {0u, 5u, 63u}) ASSERT_EQ(Load(n, "one.wav"), 1u);
  for (uint32_t n : {0u, 5u, 63u}) Request("snd_play", n, 1);
  EXPECT_EQ(Request("snd_pause", kAll), 1u);
  for (uint32_t n : {0u, 5u, 63u}) EXPECT_EQ(GetSoundSlot(n).pause_count, 1);
  EXPECT_EQ(GetSoundSlot(1).pause_count, 0);  // neither playing nor paused
  EXPECT_EQ(Request("snd_replay", kAll), 1u);
  for (uint32_t n : {0u, 5u, 63u}) EXPECT_EQ(Request("snd_isplay", n), 1u);
  EXPECT_EQ(Request("snd_setvol", kAll, 50), 1u);
  for (uint32_t n : {0u, 5u, 63u}) EXPECT_EQ(GetSoundSlot(n).buffer->Volume(), -1000);
  EXPECT_EQ(Request("snd_stop", kAll), 1u);
  for (uint32_t n : {0u, 5u, 63u}) EXPECT_EQ(Request("snd_isplay", n), 0u);
  EXPECT_EQ(Request("snd_free", kAll), 1u);
  for (uint32_t n = 0; n < kSoundSlots; ++n) EXPECT_FALSE(GetSoundSlot(n).buffer);
}

TEST_F(SoundSlots, PausesNestAndKeepThePosition) {
  ASSERT_EQ(Load(5, "one.wav"), 1u);
  Request("snd_play", 5, 0);
  AdvanceMixerMs(100);
  EXPECT_EQ(Request("snd_pause", 5), 1u);
  EXPECT_EQ(Request("snd_pause", 5), 1u);
  EXPECT_EQ(GetSoundSlot(5).pause_count, 2);
  // Time passing during the pause must not move the cursor: it stays at 100 ms, 2205 frames of 2
  // bytes, or 4410.
  AdvanceMixerMs(200);
  EXPECT_EQ(Cursor(5), 4410u);
  // Two pauses need two replays: the first only lowers the count from 2 to 1, and the sound stays
  // silent.
  EXPECT_EQ(Request("snd_replay", 5), 1u);
  EXPECT_EQ(Request("snd_isplay", 5), 0u);
  EXPECT_EQ(Request("snd_replay", 5), 1u);
  EXPECT_EQ(Request("snd_isplay", 5), 1u);
  EXPECT_EQ(Request("snd_replay", 5), 1u);  // nothing to resume
  AdvanceMixerMs(100);
  EXPECT_EQ(Cursor(5), 8820u);
  // snd_play clears the count.
  Request("snd_pause", 5);
  EXPECT_EQ(Request("snd_play", 5, 0), 1u);
  EXPECT_EQ(GetSoundSlot(5).pause_count, 0);
}

// Each halving costs 1000: 0.1 gives 1000 * log2(0.1) = -3321.9, rounded to -3322. At 0.002 the
// curve drops straight to the floor of -10000, although the formula would give about -8966 there.
TEST(SoundCurves, VolumeAndPanConversions) {
  const struct {
    float linear;
    int32_t attenuation;
  } curve[] = {{1.0f, 0}, {0.5f, -1000}, {0.1f, -3322}, {0.002f, -10000}, {0.0f, -10000}, {0.0021f, -8895}};
  for (const auto& c : curve) EXPECT_EQ(LinearToAttenuation(c.linear), c.attenuation) << c.linear;
  EXPECT_EQ(AttenuationToLinear(-10000), 0.0f);
  EXPECT_EQ(AttenuationToLinear(0), 1.0f);
  EXPECT_NEAR(AttenuationToLinear(-1000), 0.5f, 1e-5);
}

TEST_F(SoundSlots, VolumeAndPanTables) {
  ASSERT_EQ(Load(7, "one.wav"), 1u);
  const struct {
    int32_t set;
    int32_t attenuation;
    uint32_t read_back;
  } volumes[] = {{100, 0, 100}, {50, -1000, 50}, {10, -3322, 10}, {0, -10000, 0}, {150, 0, 100}, {-5, -10000, 0}};
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.set);
    EXPECT_EQ(Request("snd_setvol", 7, static_cast<uint32_t>(v.set)), 1u);
    EXPECT_EQ(GetSoundSlot(7).buffer->Volume(), v.attenuation);
    EXPECT_EQ(Request("snd_getvol", 7), v.read_back);
  }
  const struct {
    int32_t set;
    int32_t pan;
    int32_t read_back;
  } pans[] = {{-100, -10000, -100}, {0, 0, 0}, {100, 10000, 100}, {50, 1000, 49},
              {-50, -1000, -49},    {-300, -10000, -100}, {10, 152, 9},
              // The level and the read-back are not rounded to single on the way.
              {90, 3322, 89},       {-90, -3322, -89},    {99, 6644, 98}, {-99, -6644, -98}};
  for (const auto& p : pans) {
    SCOPED_TRACE(p.set);
    EXPECT_EQ(Request("snd_setpan", 7, static_cast<uint32_t>(p.set)), 1u);
    EXPECT_EQ(GetSoundSlot(7).buffer->Pan(), p.pan);
    EXPECT_EQ(static_cast<int32_t>(Request("snd_getpan", 7)), p.read_back);
  }
  EXPECT_EQ(Request("snd_setvol", 8, 50), 1u);  // an empty slot succeeds
  EXPECT_EQ(Request("snd_setvol", 64, 50), 0u);
  // For an empty or invalid slot the getters give 0, which is also a valid volume and the centre
  // pan, so the result alone does not tell them apart.
  EXPECT_EQ(Request("snd_getvol", 8), 0u);
  EXPECT_EQ(Request("snd_getpan", 64), 0u);
}

// Pan lowers only the far side, and the near one keeps its full level. Pan -50 is -1000 hundredths
// of a decibel, or -10 dB, a factor of 0.31623 on the right; volume 50 gives the same factor on
// both sides.
TEST_F(SoundSlots, PanLawAndVolumeInTheMix) {
  ASSERT_EQ(Load(9, "same.wav"), 1u);  // 44.1 kHz, half scale, mono
  Request("snd_play", 9, 1);
  // Left and right samples alternate, so 64 frames need 128 floats.
  float out[2 * 64];
  const struct {
    int32_t pan;
    float left, right;
  } cases[] = {{0, 0.5f, 0.5f}, {-100, 0.5f, 0.0f}, {100, 0.0f, 0.5f}, {-50, 0.5f, 0.5f * 0.31623f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pan);
    Request("snd_setpan", 9, static_cast<uint32_t>(c.pan));
    RenderMixer(out, 64);
    EXPECT_NEAR(out[0], c.left, 1e-4);
    EXPECT_NEAR(out[1], c.right, 1e-4);
  }
  Request("snd_setpan", 9, 0);
  Request("snd_setvol", 9, 50);
  RenderMixer(out, 64);
  EXPECT_NEAR(out[0], 0.5f * 0.31623f, 1e-4);
}

TEST_F(SoundSlots, StreamRefillsHalvesAndStopsAfterItsEnd) {
  ASSERT_EQ(LoadStream(1, "three.wav"), 1u);
  SoundSlot& s = GetSoundSlot(1);
  // The buffer holds two seconds, 2 * 16000 bytes, and is refilled one half at a time.
  EXPECT_EQ(s.buffer_bytes, 32000u);
  EXPECT_EQ(Request("snd_getlen", 1), 3000u);
  EXPECT_EQ(Request("snd_getpos", 1), 0u);  // not playing
  ASSERT_EQ(Request("snd_play", 1, 0), 1u);
  // The first fill takes the whole buffer. The test waits for it before moving the clock, or the
  // cursor could run ahead of the stream thread.
  EXPECT_TRUE(WaitFor([&] { return Written(1) == 32000; }));
  EXPECT_EQ(Request("snd_setpos", 1, 100), 0u);  // playing
  AdvanceMixerMs(1000);
  // With the first half played, the thread puts the last 16000 bytes of the file there, which
  // makes 48000 written.
  EXPECT_TRUE(WaitFor([&] { return Written(1) == 48000; })) << Written(1) << " " << Cursor(1);
  EXPECT_EQ(Request("snd_getpos", 1), 1000u);
  AdvanceMixerMs(500);
  EXPECT_EQ(Request("snd_getpos", 1), 1500u);
  AdvanceMixerMs(500);  // into the lower half: the refill finds no more data
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(s.lock);
    return s.end_reached == 1;
  }));
  // The end of the data was found while its last second, 2 to 3 s, is still in the buffer, so the
  // sound has to go on playing.
  EXPECT_EQ(Request("snd_isplay", 1), 1u);
  AdvanceMixerMs(1000);  // the silent half played: the next refill stops it
  EXPECT_TRUE(WaitFor([&] { return Request("snd_isplay", 1) == 0; }));
  // Played again, it starts from the beginning.
  ASSERT_EQ(Request("snd_play", 1, 0), 1u);
  // The count starts again at 32000 rather than going on from 48000, which shows that the source
  // was rewound.
  EXPECT_TRUE(WaitFor([&] { return Written(1) == 32000; }));
  EXPECT_EQ(Request("snd_isplay", 1), 1u);
  // A static load of the slot ends the stream thread first.
  ASSERT_EQ(Load(1, "one.wav"), 1u);
  EXPECT_FALSE(s.thread.joinable());
  EXPECT_EQ(s.is_stream, 0);
}

TEST_F(SoundSlots, LoopingStreamResumesAtItsLoopPoint) {
  ASSERT_EQ(LoadStream(1, "three.wav"), 1u);
  // A loop point must lie before the end of the 3000 ms sound. One at the end still returns 1 but
  // leaves the old point in place.
  EXPECT_EQ(Request("snd_setloop", 1, 3000), 1u);  // at the end: kept
  EXPECT_EQ(GetSoundSlot(1).source.loop_start, 0u);
  EXPECT_EQ(Request("snd_setloop", 1, 2000), 1u);
  // 2000 ms at 16 bytes a millisecond.
  EXPECT_EQ(GetSoundSlot(1).source.loop_start, 32000u);
  ASSERT_EQ(Request("snd_play", 1, 1), 1u);
  uint32_t expected = 32000;
  EXPECT_TRUE(WaitFor([&] { return Written(1) == expected; }));
  // Written counts total output and not the place in the file, so it grows by one half each
  // second, from 32000 to 112000, even though the file has only 48000 bytes.
  for (int second = 1; second <= 5; ++second) {
    AdvanceMixerMs(1000);
    expected += 16000;
    EXPECT_TRUE(WaitFor([&] { return Written(1) == expected; })) << second;
  }
  EXPECT_EQ(Request("snd_isplay", 1), 1u);
  // 5 s played: 0..3 s, then the section 2..3 s twice more.
  EXPECT_EQ(Request("snd_getpos", 1), 2000u);
  AdvanceMixerMs(500);
  EXPECT_EQ(Request("snd_getpos", 1), 2500u);
}

TEST_F(SoundSlots, SeekOnAPausedStream) {
  ASSERT_EQ(LoadStream(1, "three.wav"), 1u);
  ASSERT_EQ(Request("snd_play", 1, 0), 1u);
  EXPECT_TRUE(WaitFor([&] { return Written(1) == 32000; }));
  Request("snd_pause", 1);
  // A paused stream can be positioned where a playing one refuses. 2500 ms at 16 bytes a
  // millisecond is byte 40000 of the source.
  EXPECT_EQ(Request("snd_setpos", 1, 2500), 1u);
  EXPECT_EQ(GetSoundSlot(1).source.read_pos, 40000u);
  EXPECT_EQ(Request("snd_setpos", 1, 9000), 1u);  // beyond the end: unchanged
  EXPECT_EQ(GetSoundSlot(1).source.read_pos, 40000u);
  // Static slots have no source to position.
  ASSERT_EQ(Load(2, "one.wav"), 1u);
  EXPECT_EQ(Request("snd_setpos", 2, 0), 0u);
  EXPECT_EQ(Request("snd_setloop", 2, 0), 0u);
  EXPECT_EQ(Request("snd_getlen", 2), 0u);
  Request("snd_play", 2, 0);
  EXPECT_EQ(Request("snd_getpos", 2), 0u);
}

TEST_F(SoundSlots, AdpcmStreamLength) {
  std::string blocks;
  for (int b = 0; b < 10; ++b) blocks += test::AdpcmHeaderBytes() + std::string(515 - 7, '\x12');
  test::WriteHostFile(dir_ / "adpcm.wav", test::AdpcmWave(1, 11025, 515, 1017, blocks));
  ASSERT_EQ(LoadStream(4, "adpcm.wav"), 1u);
  // 10 blocks of 1017 samples at 11025 Hz last 922.4 ms, cut to 922. Loaded as a static sound, the
  // same samples become 16-bit, 2 bytes each.
  EXPECT_EQ(Request("snd_getlen", 4), 922u);
  ASSERT_EQ(Load(5, "adpcm.wav"), 1u);
  EXPECT_EQ(GetSoundSlot(5).buffer->Size(), 10u * 1017 * 2);
}

TEST_F(SoundSlots, EffectBlocksAreCheckedWhenPlayed) {
  ASSERT_EQ(Load(6, "one.wav"), 1u);
  // Effect records travel as 32-bit words, so a float is passed by its bit pattern and not
  // converted to an integer.
  auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
  const std::vector<uint32_t> echo = {f(40), f(30), f(250), f(125), 1};
  const std::vector<uint32_t> gargle = {5000, 0};  // rate beyond 1000 Hz
  // The setters only store the record and mark the effect in effect_bits; the values are checked
  // when snd_play builds the chain. That is why the gargle record further down is accepted here
  // and refused there.
  EXPECT_EQ(Request("snd_setecho", 6, Words(echo)), 1u);
  EXPECT_EQ(GetSoundSlot(6).effect_bits, 0x08u);
  EXPECT_EQ(Request("snd_play", 6, 0), 1u);
  ASSERT_EQ(GetSoundSlot(6).buffer->EffectCount(), 1u);
  uint32_t words[kMaxEffectWords] = {};
  ASSERT_TRUE(GetSoundSlot(6).buffer->GetEffectParameters(EffectKind::kEcho, 0, words));
  EXPECT_TRUE(std::equal(echo.begin(), echo.end(), words));
  // A refused record stops the chain silently; the sound still plays.
  EXPECT_EQ(Request("snd_setgargle", 6, Words(gargle)), 1u);
  EXPECT_EQ(Request("snd_play", 6, 0), 1u);
  EXPECT_EQ(ApplySoundEffects(6), 0);
  EXPECT_EQ(Request("snd_isplay", 6), 1u);
  // Address 0 switches an effect off; the chain goes with the last one.
  EXPECT_EQ(Request("snd_setgargle", 6, 0), 1u);
  EXPECT_EQ(Request("snd_setecho", 6, 0), 1u);
  EXPECT_EQ(GetSoundSlot(6).effect_bits, 0u);
  Request("snd_play", 6, 0);
  EXPECT_EQ(GetSoundSlot(6).buffer->EffectCount(), 0u);
  // No buffer, or a block outside script memory.
  EXPECT_EQ(Request("snd_setchorus", 7, Words(echo)), 0u);
  EXPECT_EQ(Request("snd_setchorus", 6, 0xFFFFFF00u), 0u);
}

// An Ogg Vorbis file with a long comment, made by oggenc when it is there.
std::string MakeCommentedOgg(const test::DataDir& dir) {
  // Without oggenc the result is an empty name, which the caller turns into a skipped test.
  if (std::system("command -v oggenc >/dev/null 2>&1") != 0) return {};
  test::WriteHostFile(dir / "src.wav", PcmWave(1, 11025, 16, Tone(11025)));
  // The 300-character comment is longer than the script's text block, and the title in front of it
  // checks that the right entry is picked.
  const std::string command = "oggenc -Q -c 'TITLE=x' -c 'COMMENT=" + std::string(300, 'y') + "' -o '" +
                              (dir / "c.ogg") + "' '" + (dir / "src.wav") + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? "c.ogg" : "";
}

TEST_F(SoundSlots, OggStreamsAndTheirComment) {
  const std::string name = MakeCommentedOgg(dir_);
  if (name.empty()) GTEST_SKIP() << "oggenc is not installed";
  ASSERT_EQ(LoadStream(10, name.c_str()), 1u);
  EXPECT_EQ(Request("snd_getlen", 10), 1000u);
  const ScriptAddr text = Block(256);
  EXPECT_EQ(Request("snd_gettext", 10, text), 1u);
  // The text is cut to 255 characters so that it fits the 256-byte block with its terminating
  // zero.
  EXPECT_EQ(std::string(Mem().String(text, 256)), std::string(255, 'y'));
  // Streamed to its end and played again, it starts over.
  ASSERT_EQ(Request("snd_play", 10, 0), 1u);
  // One second of mono 16-bit sound at 11025 Hz is 22050 bytes, so the first fill already holds
  // the whole file.
  EXPECT_TRUE(WaitFor([&] { return Written(10) == 22050; }));
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(GetSoundSlot(10).lock);
    return GetSoundSlot(10).end_reached == 1;
  }));
  AdvanceMixerMs(1000);
  EXPECT_TRUE(WaitFor([&] { return Request("snd_isplay", 10) == 0; }));
  ASSERT_EQ(Request("snd_play", 10, 0), 1u);
  EXPECT_TRUE(WaitFor([&] { return Written(10) == 22050; }));
  // Static Ogg sounds, and WAVE sources without comments.
  ASSERT_EQ(Load(11, name.c_str()), 1u);
  EXPECT_EQ(GetSoundSlot(11).buffer->Size(), 22050u);
  ASSERT_EQ(LoadStream(12, "one.wav"), 1u);
  // Puts a non-zero byte there first, so the zero found afterwards must come from the failed
  // request, which leaves an empty string.
  Mem().Write8(text, 'z');
  EXPECT_EQ(Request("snd_gettext", 12, text), 0u);
  EXPECT_EQ(*Mem().Span(text, 1), 0);
}

}  // namespace
}  // namespace qelm
