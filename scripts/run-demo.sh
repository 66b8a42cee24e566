#!/usr/bin/env bash
# Installs what is missing, builds qelm and starts the demo title.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DQELM_TESTS=OFF -DQELM_BENCH=OFF
exec "$root/build/qelm.run"
