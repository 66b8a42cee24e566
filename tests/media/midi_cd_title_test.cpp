// A title with "Music" and "CD" set: its script reaches the MIDI player and
// the disc folder beside the executable through the builtins, the gateway
// and the window thread, and the run's end stops both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/cd_audio.h"
#include "media/midi_player.h"
#include "support/midi_song_writer.h"
#include "support/title_run.h"

namespace qelm {
namespace {

std::string SilentWave(int seconds) {
  const uint32_t bytes = static_cast<uint32_t>(seconds) * 44100 * 2;
  std::string s = "RIFF";
  const auto put = [&s](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  put(36 + bytes, 4);
  s += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
  s += "data";
  put(bytes, 4);
  return s + std::string(bytes, '\0');
}

TEST(MidiCdTitleTest, ScriptsPlayMidiAndCdTracks) {
  test::TitleRun run("Music=1\nCD=1\n");
  run.Write("song.mid", test::SteadySong(30));
  run.Write("CD/track02.wav", SilentWave(3));
  run.WriteProgram(R"(#include "qelm.h"
int main()
{
	log_out("load %d", midi_load("song.mid"));
	log_out("play %d", midi_play(0));
	log_out("midi %d %d", midi_isplay(), midi_getvol());
	log_out("setvol %d", midi_setvol(30));
	log_out("vol %d", midi_getvol());
	log_out("disc %d %d %d", cd_getlen(0), cd_getlen(1), cd_getlen(2));
	log_out("data track %d", cd_play(1, 0));
	log_out("cd %d", cd_play(2, 0));
	log_out("cd playing %d", cd_isplay());
	log_out("cdvol %d", cd_getvol());
	exit();
	return 0;
}
)");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(20000));
  for (const auto& e : run.Errors()) ADD_FAILURE() << e.text;
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"load 1", "play 1", "midi 1 100", "setvol 1", "vol 30", "disc 3 0 3",
                                                 "data track 0", "cd 1", "cd playing 1", "cdvol 100"}));
  // The run's end freed the MIDI file and stopped the disc.
  EXPECT_EQ(MidiIsPlaying(), 0u);
  EXPECT_EQ(CdIsPlaying(), 0u);
}

}  // namespace
}  // namespace qelm
