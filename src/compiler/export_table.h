// The export table: the extern functions of the programs compiled in this
// run, by name, so that later programs can call them.
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

inline constexpr int kExportTableSize = 512;
inline constexpr int kExportNameMax = 31;

struct ExportEntry {
  char name[32];     // zero-terminated
  int32_t type;      // return type (a scalar type code)
  uint32_t address;  // absolute address of the code in the exporting area
};

// Empties the table (per-run set-up) and makes freed program areas withdraw
// their entries.
void ResetExportTable();
// Removes every entry whose code lies in [area_base, area_base + size): the
// area is about to be freed.
void WithdrawExports(ScriptAddr area_base, uint32_t size);
// Copies the first entry of that exact name into *entry; false when there
// is none. (Areas are freed on ending threads, outside the builtin lock, so
// the table is read and changed under a lock of its own.)
bool FindExport(const char* name, ExportEntry* entry);
int ExportCount();

// Used by the compiler: entries of a compile are staged and committed only
// when that compile succeeds. Stage returns false for a name too long or a
// full table.
void BeginExportStaging();
bool StageExport(const char* name, int32_t type, uint32_t address);
void CommitStagedExports();

}  // namespace qelm
