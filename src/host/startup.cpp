#include "host/startup.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "host/config.h"
#include "host/error_box.h"
#include "host/single_instance.h"
#include "host/title_disc.h"
#include "vm/builtins.h"
#include "vm/vm.h"

namespace qelm {

int InitSystem() {
  AllocExternalData(Config().heap_size);
  InstallAllBuiltins();
  SetBuiltinHook(DispatchBuiltin);
  return 1;
}

int ExitSystem() {
  FreeExternalData();
  return 1;
}

int HostMain(int, char**) {
  char exe[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  InitPaths(n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./qelm"));
  ReadConfig(Paths().config_file);
  if (Config().execute.empty()) Config().execute = DefaultExecute(Paths().exe_name);
  if (!Config().multiple_running && !AcquireSingleInstance("QELM_MUTEX")) return 0;
  if (chdir(Paths().exe_dir.c_str()) != 0) return 0;
  if (!WaitForTitleDisc()) return 0;
  InitSystem();
  ErrorBox(1, "%s : プログラムを読み込めません。", Config().execute.c_str());
  ExitSystem();
  ReleaseSingleInstance();
  return 0;
}

}  // namespace qelm
