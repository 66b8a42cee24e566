// The script menus: building a full tree (63 items) into its menus, and the
// search by id that every enable, check and radio call makes.
#include <benchmark/benchmark.h>

#include <string>

#include "host/menu_model.h"
#include "host/menu_tree.h"

namespace {

using namespace qelm;

// Seven popups of eight items each, the last group radio items.
void FillTree() {
  ClearMenuTree();
  for (int p = 0; p < 7; ++p) {
    AddMenuNode(0, 1000 + p, "Popup", 0);
    for (int i = 0; i < 8; ++i) AddMenuNode(1000 + p, 100 * p + i + 1, "Item", p == 6 ? 1 : 0);
  }
}

void BM_BuildMenuBar(benchmark::State& state) {
  FillTree();
  for (auto _ : state) {
    const MenuHandle bar = BuildMenuBar();
    benchmark::DoNotOptimize(bar);
    DestroyPlatformMenu(bar);
  }
}
BENCHMARK(BM_BuildMenuBar);

void BM_CheckAndRadio(benchmark::State& state) {
  FillTree();
  const MenuHandle bar = BuildMenuBar();
  int32_t i = 0;
  for (auto _ : state) {
    CheckMenuNode(100 * 5 + (i & 7) + 1, i & 1);
    SelectMenuRadio(100 * 6 + (i & 7) + 1);
    ++i;
  }
  DestroyPlatformMenu(bar);
}
BENCHMARK(BM_CheckAndRadio);

}  // namespace
