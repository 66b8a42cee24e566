// What a run of the general builtins owns, and the hooks through which the
// run control sets a run up and tears it down.
#pragma once

namespace qelm {

// Memory blocks of malloc and mload.
void FreeAllBlocks();
void ResetBlocks();
// Plug-in modules and their procedure handles.
void FreeAllDlls();
void ResetDlls();
// Open streams of fopen and searches of find_first.
void CloseAllStreams();
// Streams open now (for tests and diagnostics).
int OpenStreamCount();
void CloseAllFindHandles();
// Writes the buffer bound by sysfile back to its file and clears the binding.
// Call it while the script memory that holds the buffer is still allocated
// (before program areas and memory blocks are freed).
void WriteBackSaveData();

// The whole teardown of the general builtins, in a safe order: the save
// data first, then streams, searches, blocks and plug-ins.
void TeardownGeneralRun();
// The set-up: a fresh run with no blocks, plug-ins, streams or searches.
void ResetGeneralRun();

}  // namespace qelm
