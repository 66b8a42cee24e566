/*
 * Keeps exported names and their code addresses in a fixed array, while a running compile collects
 * its own entries in a separate list. StageExport checks name length and room before adding to
 * that list, and CommitStagedExports merges it by name: a known name is overwritten in place, a
 * new one appended. Starting a new staging drops whatever an uncommitted compile left behind.
 */
#include "compiler/export_table.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "vm/vm.h"

namespace qelm {

namespace {
std::mutex g_lock;
ExportEntry g_table[kExportTableSize];
int g_count = 0;
std::vector<ExportEntry> g_staged;

ExportEntry* FindIn(ExportEntry* entries, int count, const char* name) {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(entries[i].name, name) == 0) return &entries[i];
  return nullptr;
}

int NewNamesStaged() {
  int n = 0;
  for (const ExportEntry& e : g_staged)
    if (!FindIn(g_table, g_count, e.name)) ++n;
  return n;
}
}  // namespace

void ResetExportTable() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_count = 0;
  g_staged.clear();
  std::memset(g_table, 0, sizeof g_table);
  SetAreaFreedHook(WithdrawExports);
}

void WithdrawExports(ScriptAddr area_base, uint32_t size) {
  std::lock_guard<std::mutex> guard(g_lock);
  int kept = 0;
  for (int i = 0; i < g_count; ++i) {
    const uint32_t a = g_table[i].address;
    // Subtracting after the lower bound check avoids forming area_base + size, which could wrap at
    // the top of the 32-bit range.
    if (a >= area_base && a - area_base < size) continue;
    g_table[kept++] = g_table[i];
  }
  for (int i = kept; i < g_count; ++i) g_table[i] = ExportEntry{};
  g_count = kept;
}

bool FindExport(const char* name, ExportEntry* entry) {
  std::lock_guard<std::mutex> guard(g_lock);
  const ExportEntry* e = FindIn(g_table, g_count, name);
  if (e && entry) *entry = *e;
  return e != nullptr;
}

int ExportCount() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_count;
}

void BeginExportStaging() { g_staged.clear(); }

bool StageExport(const char* name, int32_t type, uint32_t address) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (std::strlen(name) > static_cast<size_t>(kExportNameMax)) return false;
  if (ExportEntry* e = FindIn(g_staged.data(), static_cast<int>(g_staged.size()), name)) {
    e->type = type;
    e->address = address;
    return true;
  }
  ExportEntry entry{};
  // The entry starts zeroed and the name has at most 31 characters, so the last of the 32 bytes
  // stays zero as terminator.
  std::memcpy(entry.name, name, std::strlen(name));
  entry.type = type;
  entry.address = address;
  // Only names new to the table need room: with 510 entries and one new name staged, 511 is below
  // 512 and another fits; with two staged it is refused.
  if (!FindIn(g_table, g_count, name) && g_count + NewNamesStaged() >= kExportTableSize) return false;
  g_staged.push_back(entry);
  return true;
}

void CommitStagedExports() {
  std::lock_guard<std::mutex> guard(g_lock);
  for (const ExportEntry& e : g_staged) {
    if (ExportEntry* old = FindIn(g_table, g_count, e.name))
      *old = e;
    else if (g_count < kExportTableSize)
      g_table[g_count++] = e;
  }
  g_staged.clear();
}

}  // namespace qelm
