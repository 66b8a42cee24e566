#!/usr/bin/env bash
# check-layers.sh [SRC]: fails when a file under SRC (default: the project's
# src/) includes a header of a folder above its own layer.
#
# Every folder of src/ has a layer. A file may include headers of its own
# folder, of a folder in the same group (graphics and its kernels, effects
# and its 3D renderer), and of any folder of a lower layer; nothing else. A
# folder missing from the table fails too, so a new folder gets its place.
set -euo pipefail
export LC_ALL=C
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

# folder            layer  group
table="
platform            1      platform
core                2      core
vm                  3      vm
library             4      library
compiler            5      compiler
graphics            5      graphics
graphics/kernels    5      graphics
net                 5      net
media               6      media
effects             6      effects
effects/p3d         6      effects
host                7      host
"

declare -A layer group
while read -r folder l g; do
  [[ -z "$folder" ]] && continue
  layer[$folder]=$l
  group[$folder]=$g
done <<<"$table"

# The folder of the table that holds `path` (the longest matching prefix).
folder_of() {
  local path=$1 best="" f
  for f in "${!layer[@]}"; do
    if [[ "$path" == "$f/"* && ${#f} -gt ${#best} ]]; then best=$f; fi
  done
  printf '%s' "$best"
}

failures=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  from=$(folder_of "$rel")
  if [[ -z "$from" ]]; then
    echo "$rel: its folder has no layer in scripts/check-layers.sh"
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    [[ "${line#*:}" =~ \"([^\"]*)\" ]] || continue
    header=${BASH_REMATCH[1]}
    [[ "$header" != */* ]] && continue  # beside the including file
    to=$(folder_of "$header")
    if [[ -z "$to" ]]; then
      echo "$rel:$number: includes \"$header\", which is in no folder of src/"
      failures=$((failures + 1))
    elif [[ "$to" != "$from" && "${group[$to]}" != "${group[$from]}" && ${layer[$to]} -ge ${layer[$from]} ]]; then
      echo "$rel:$number: $from (layer ${layer[$from]}) includes \"$header\" of $to (layer ${layer[$to]})"
      failures=$((failures + 1))
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 | sort -z)

if ((failures)); then
  echo "$failures include(s) point up a layer or out of the table"
  exit 1
fi
echo "every include of $src points down the layers"
