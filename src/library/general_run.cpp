/*
 * Tears down what a run holds; a reset is that teardown followed by the plug-in and block resets.
 */
#include "library/general_run.h"

namespace qelm {

void TeardownGeneralRun() {
  WriteBackSaveData();
  CloseAllStreams();
  CloseAllFindHandles();
  FreeAllBlocks();
  FreeAllDlls();
}

void ResetGeneralRun() {
  TeardownGeneralRun();
  ResetDlls();
  ResetBlocks();
}

}  // namespace qelm
