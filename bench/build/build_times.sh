#!/usr/bin/env bash
# Prints how long the build takes in a fresh copy of this checkout (the checkout's own build/ and
# ui/dist are left alone): `scripts/build release` (everything, tests and benchmarks) the first
# time and again with nothing changed, then the program alone the same two ways (the build step of
# scripts/run). A compiler cache, when one is set up (CMAKE_CXX_COMPILER_LAUNCHER), shortens the
# first builds; set CCACHE_DISABLE=1 for figures without it. The no-change figures do not depend on it.
# Usage: bench/build/build_times.sh   (after scripts/install-deps)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
[ -d node_modules ] || { echo "no node_modules: run scripts/install-deps first" >&2; exit 1; }

# The copy sits beside the checkout's builds, so a compiler cache keyed on paths below a base
# folder sees the same relative paths as in the checkout.
mkdir -p build
copy=$(mktemp -d "$root/build/build-times-XXXXXX")
trap 'rm -rf "$copy"' EXIT
git ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$copy"
ln -s "$root/node_modules" "$copy/node_modules"

# timed LABEL ARGS...: runs scripts/build ARGS in the copy, prints the wall time and the steps run.
timed() {
  local label=$1; shift
  local log="$copy/build.log" start end steps
  start=$(date +%s%N)
  if ! (cd "$copy" && scripts/build "$@") >"$log" 2>&1; then
    cat "$log" >&2; echo "scripts/build $* failed" >&2; exit 1
  fi
  end=$(date +%s%N)
  steps=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -1 | tr -d '[]' | cut -d/ -f1)
  printf '%-44s %7.2f s  %4s build steps\n' "$label" "$(( (end - start) / 1000000 ))e-3" "${steps:-0}"
}

launcher=${CMAKE_CXX_COMPILER_LAUNCHER:-none}
[ "$launcher" = none ] || [ -z "${CCACHE_DISABLE:-}" ] || launcher="$launcher (disabled)"
echo "compiler cache: $launcher; $(nproc) jobs"
timed "scripts/build release, first (clean tree)" release
timed "scripts/build release, nothing changed" release
rm -rf "$copy/build" "$copy/ui/dist"
timed "program only, first (clean tree)" release dravik
timed "program only, nothing changed" release dravik
echo "target: a build with nothing changed takes at most 2 s"
