#!/usr/bin/env bash
# Keyword run cost: lilan-rank-cli checks ROWS rows of three keywords each,
# PAGES pages a keyword, no interval, against lilan-search-sim. Every row's
# site is indexed (its inclusion search finds it) but stands on no keyword
# page, so every keyword pages to the limit. Prints the requests the engine
# saw (searches and result links) per keyword, and the wall time.
# usage: bench/keyword_bench.sh [BIN_DIR] [ROWS] [PAGES]
set -euo pipefail
bin=${1:-build/bin}
rows=${2:-100}
pages=${3:-5}
. "$(dirname "$0")/search_sim.sh"

for ((i = 1; i <= rows; i++)); do
    printf 'site%d.example\t1\thttp://site%d.example\tmu\n' "$i" "$i"
    printf 'a%d b%d c%d,site%d.example\r\n' "$i" "$i" "$i" "$i" >&3
done >"$tmp/rankings" 3>"$tmp/list"

start_sim --rankings "$tmp/rankings" --pages-per-word "$pages" --verbose 2>"$tmp/sim.log"

TIMEFORMAT='%R %U %S'
{ time "$bin/lilan-rank-cli" check --host "127.0.0.1:$port" --interval 0 --pages "$pages" --quiet \
    "$tmp/list" -o "$tmp/out" ; } 2>"$tmp/time"
read -r real user sys <"$tmp/time"
searches=$(grep -c '/s?' "$tmp/sim.log" || true)
links=$(grep -c '/link' "$tmp/sim.log" || true)
keywords=$((rows * 3))
awk -v k="$keywords" -v s="$searches" -v l="$links" -v t="$real" -v u="$user" -v y="$sys" 'BEGIN {
    printf "keywords checked        %d\n", k
    printf "search requests         %d\n", s
    printf "result-link requests    %d\n", l
    printf "requests per keyword    %.1f (%.1f searches, %.1f links)\n", (s + l) / k, s / k, l / k
    printf "wall time               %.2f s\n", t
    printf "checker CPU             %.2f s (user+sys)\n", u + y
}'
