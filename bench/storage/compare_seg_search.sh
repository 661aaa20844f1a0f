#!/usr/bin/env bash
# Runs the store benchmarks once and, on the same 100,000-line file, the same LIKE query through
# the sqlite3 command-line tool; prints every figure as a ratio to its reference.
# Usage: bench/storage/compare_seg_search.sh [build folder] [CLI runs]
set -euo pipefail
build=${1:-build/release}
runs=${2:-40}
bench="$build/bench/storage/bench_storage"
[ -x "$bench" ] || { echo "no $bench: build the target bench_storage first" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
DRAVIK_BENCH_DIR="$dir" "$bench" --benchmark_out="$dir/bench.json" --benchmark_out_format=json >&2

query="SELECT id, session_id, speaker, text, start_ms, end_ms, bookmarked FROM segments
                 WHERE text LIKE '%needle%' ESCAPE '\\' ORDER BY id DESC LIMIT 200;"
{
  echo ".timer on"
  echo ".output /dev/null"
  for _ in $(seq "$runs"); do echo "$query"; done
} >"$dir/cli.sql"
sqlite3 "$dir/search.db" <"$dir/cli.sql" >"$dir/cli.out"

# Whole invocations too, start-up included.
start=$(date +%s%N)
for _ in $(seq "$runs"); do sqlite3 "$dir/search.db" "$query" >/dev/null; done
end=$(date +%s%N)

python3 - "$dir/bench.json" "$dir/cli.out" "$(( (end - start) / runs ))" <<'PY'
import json, re, statistics, sys
bench = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
def secs(name):
    b = bench[name]
    return b["real_time"] * scale[b["time_unit"]]
cli = [float(m) for m in re.findall(r"Run Time: real ([0-9.]+)", open(sys.argv[2]).read())]
cli_query = statistics.median(cli)
cli_process = int(sys.argv[3]) * 1e-9
rows = [
    ("doc_put", secs("BM_DocPut"), "bare prepared INSERT", secs("BM_BareDocInsert"), 1.5),
    ("insert_segment", secs("BM_InsertSegment"), "bare prepared INSERT", secs("BM_BareSegmentInsert"), 1.5),
    ("seg_search (100,000 lines)", secs("BM_SegSearch"), "sqlite3 CLI, query time", cli_query, 1.2),
    ("seg_search (100,000 lines)", secs("BM_SegSearch"), "sqlite3 CLI, whole run", cli_process, 1.2),
]
print(f"{'operation':28} {'ours':>10}   {'reference':24} {'theirs':>10} {'ratio':>6} {'target':>7}")
for name, ours, ref, theirs, target in rows:
    print(f"{name:28} {ours*1e3:8.3f}ms   {ref:24} {theirs*1e3:8.3f}ms {ours/theirs:6.2f} {'<= ' + str(target):>7}")
PY
