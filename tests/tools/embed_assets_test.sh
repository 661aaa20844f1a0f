#!/usr/bin/env bash
# The asset table is rewritten only when its content changes: the build then recompiles and
# relinks nothing after an interface rebuild that produced the same files.
# Usage: embed_assets_test.sh <node> <embed_assets.mjs> <page folder>
set -euo pipefail
node=$1 tool=$2 page=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r "$page" "$dir/page"
table="$dir/out/table.cpp"
fail() { echo "FAIL: $*" >&2; exit 1; }
mtime() { stat -c %Y "$table"; }

"$node" "$tool" "$dir/page" "$table"
[ -s "$table" ] || fail "no table written into a missing folder"
grep -q '"/index.html"' "$table" || fail "the table has no /index.html"

# Same input: the file keeps its (deliberately old) time stamp.
touch -d @1000000000 "$table"
"$node" "$tool" "$dir/page" "$table"
[ "$(mtime)" = 1000000000 ] || fail "an unchanged table was rewritten"

# Changed input: written again, with the new content.
echo 'body { color: red; }' >>"$dir/page/assets/page.css"
"$node" "$tool" "$dir/page" "$table"
[ "$(mtime)" != 1000000000 ] || fail "a changed table was not rewritten"
"$node" "$tool" "$dir/page" "$dir/fresh.cpp"
cmp -s "$table" "$dir/fresh.cpp" || fail "the rewritten table differs from a fresh one"

# A damaged existing table (cut short) is replaced.
truncate -s 100 "$table"
"$node" "$tool" "$dir/page" "$table"
cmp -s "$table" "$dir/fresh.cpp" || fail "a damaged table was kept"
echo "ok"
