// gtext of a 40-character Japanese line at 24 pixels into a 32-bit plane,
// plain and anti-aliased, in characters per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "graphics/color.h"
#include "graphics/fonts.h"
#include "graphics/lookup_tables.h"
#include "graphics/pages.h"
#include "graphics/plane_table.h"
#include "host/builtin_families.h"
#include "platform/text_encoding.h"
#include "support/direct_builtin_call.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

// Must stay 40 characters long, because DrawLine counts 40 per call; in Shift-JIS each takes two
// bytes.
constexpr const char* kLine = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじ";

struct Setup {
  Setup() {
    InitLookupTables();
    BuildColorDistanceTables();
    InstallAllBuiltins();
    ResetPalettes();
    InitFonts();
  }
};

void DrawLine(benchmark::State& state, int32_t flags) {
  // Static, so the tables, builtins and fonts are set up once, before the first builtin call,
  // while the plane is made and freed on each run.
  static Setup setup;
  CreatePlane(1, 1024, 64, 32);
  FontDesc d{};
  // strcpy checks no length: the name is 13 bytes in Shift-JIS, so face must hold 14 with the
  // terminator.
  std::strcpy(d.face, Utf8ToSjis("ＭＳ ゴシック").c_str());
  d.height = 24;
  d.flags = flags;
  test::ScriptBlock desc(sizeof d);
  // The builtin takes a script address, so the host's record is first copied into script memory.
  Mem().WriteRaw(desc.Addr(), &d, sizeof d);
  test::DirectBuiltinCall("font_set")({0, desc.Addr()});
  const std::string sjis = Utf8ToSjis(kLine);
  test::ScriptBlock text(sjis);
  test::DirectBuiltinCall gtext("gtext");
  for (auto _ : state) {
    benchmark::DoNotOptimize(gtext({1, 4, 8, 0xFF, text.Addr()}));
  }
  // kIsRate divides the total by the elapsed time, giving characters per second.
  state.counters["chars"] = benchmark::Counter(40.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  FreePlaneSlot(1);
}

void BM_GTextPlain(benchmark::State& state) { DrawLine(state, 0); }
void BM_GTextAntiAliased(benchmark::State& state) { DrawLine(state, kFontAntiAliased); }
BENCHMARK(BM_GTextPlain);
BENCHMARK(BM_GTextAntiAliased);

}  // namespace
}  // namespace qelm
