// Rendering a MIDI file to PCM: ten seconds of a chord song through the
// player, the volume tool and the synthesiser, on the output's manual clock.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/builtin_families.h"
#include "media/midi_player.h"
#include "platform/sdl_music_audio.h"
#include "support/direct_builtin_call.h"
#include "support/midi_song_writer.h"
#include "support/temp_dir.h"
#include "vm/builtins.h"
#include "vm/gateway.h"

namespace {

using namespace qelm;

void BM_RenderTenSeconds(benchmark::State& state) {
  SetMusicManualClock(true);
  InstallAllBuiltins();
  InstallGateway();
  if (!InitDirectMusic()) {
    state.SkipWithError("no synthesiser");
    return;
  }
  test::TempDir dir;
  test::ScriptBlock path(dir.Write("song.mid", test::SteadySong(12)));
  test::DirectBuiltinCall load("midi_load"), play("midi_play");
  load({path.Addr()});
  std::vector<int16_t> block(2 * 1024);
  for (auto _ : state) {
    play({0});
    for (int frames = 10 * kMusicRate; frames > 0; frames -= 1024) RenderMusic(block.data(), frames < 1024 ? frames : 1024);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * 10 * kMusicRate);
  ReleaseDirectMusic();
  RemoveGateway();
}
BENCHMARK(BM_RenderTenSeconds)->Unit(benchmark::kMillisecond);

}  // namespace
