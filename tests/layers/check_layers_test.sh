#!/usr/bin/env bash
# The layer check on a small tree: it must name exactly the includes that
# point up a layer, across to another folder of the same layer, or out of
# the table, and fail.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
expected='core/c.h:2: core (layer 2) includes "vm/vm.h" of vm (layer 3)
effects/p3d/r.cpp:3: includes "unknown/u.h", which is in no folder of src/
graphics/up.cpp:4: graphics (layer 5) includes "host/main_window.h" of host (layer 7)
graphics/up.cpp:5: graphics (layer 5) includes "net/net.h" of net (layer 5)
stray/s.cpp: its folder has no layer in scripts/check-layers.sh
vm/loader.cpp:3: vm (layer 3) includes "compiler/compiler.h" of compiler (layer 5)
6 include(s) point up a layer or out of the table'
actual=$("$here/../../scripts/check-layers.sh" "$here/fixture")
status=$?
if [[ $status -ne 1 ]]; then
  echo "expected exit status 1, got $status"
  exit 1
fi
if [[ "$actual" != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$actual")
  exit 1
fi
echo "the check names every misplaced include of the fixture"
