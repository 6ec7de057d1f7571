#!/usr/bin/env bash
# Rank-check throughput: lilan-rank-cli checks ROWS rows (inclusion only, no
# interval) against lilan-search-sim serving real-size pages on loopback.
# Prints rows per second and the checker's CPU time per result page, then,
# when valgrind is installed, the instructions per check as callgrind counts
# them (steadier than time on a shared machine): the difference between a
# run of CG_ROWS rows and a run of one row, over CG_ROWS - 1.
# Beside the checker's runs, bare_fetch_bench fetches the same search addresses
# with a bare libcurl handle, before and after them: the floor for the CPU per
# page, measured under the same load of the machine.
# usage: bench/rank_check_bench.sh [BIN_DIR] [ROWS] [PAGE_KB] [CG_ROWS]
set -euo pipefail
bin=${1:-build/bin}
rows=${2:-1000}
kb=${3:-370}
cg_rows=${4:-41}
. "$(dirname "$0")/search_sim.sh"

for ((i = 1; i <= rows; i++)); do
    printf 'http://site%d.example\t%d\tsite%d.example\tmu\n' "$i" $((i % 20 + 1)) "$i"
    printf 'kw%d,site%d.example\r\n' "$i" "$i" >&3
done >"$tmp/rankings" 3>"$tmp/list"

start_sim --rankings "$tmp/rankings" --size-kb "$kb"

TIMEFORMAT='%R %U %S'
# The same run twice: recording into a fresh history file, and with --no-history.
run_check() {
    { time "$bin/lilan-rank-cli" check --host "127.0.0.1:$port" --interval 0 --inclusion-only --quiet "$@" \
        "$tmp/list" -o "$tmp/out" ; } 2>"$tmp/time"
    cat "$tmp/time"
}
# The addresses the checker asks for in inclusion mode: the row's address as the word.
for ((i = 1; i <= rows; i++)); do
    printf 'http://127.0.0.1:%d/s?rn=20&word=http%%3A%%2F%%2Fsite%d.example&pn=0\n' "$port" "$i"
done >"$tmp/urls"
bare_cpu() {
    "$bin/bare_fetch_bench" <"$tmp/urls" | sed -n 's/.*, \([0-9.]*\) ms CPU per request$/\1/p'
}
bare_before=$(bare_cpu)
read -r real user sys < <(run_check --history "$tmp/history.db")
read -r real0 user0 sys0 < <(run_check --no-history)
bare_after=$(bare_cpu)
done_rows=$(grep -c . "$tmp/out" || true)
indexed=$(grep -c ',已收录' <(iconv -f GBK -t UTF-8 "$tmp/out") || true)
awk -v r="$done_rows" -v i="$indexed" -v t="$real" -v u="$user" -v s="$sys" -v kb="$kb" \
    -v t0="$real0" -v u0="$user0" -v s0="$sys0" -v b1="$bare_before" -v b2="$bare_after" 'BEGIN {
    printf "rows checked            %d (%d indexed)\n", r, i
    printf "page size               %d KiB\n", kb
    printf "wall time               %.2f s\n", t
    printf "rows per second         %.0f\n", r / t
    printf "checker CPU per page    %.2f ms (user+sys of lilan-rank-cli / pages)\n", (u + s) * 1000 / r
    printf "CPU with history        %.2f s\n", u + s
    printf "CPU with --no-history   %.2f s\n", u0 + s0
    printf "history recording cost  %.1f %% of CPU\n", ((u + s) - (u0 + s0)) * 100 / (u0 + s0)
    bare = (b1 + b2) / 2
    printf "bare libcurl CPU per page  %.3f ms (one easy handle, same addresses; %.3f before, %.3f after the checker)\n", bare, b1, b2
    printf "  checker with history     %.3f ms (%.3f above bare)\n", (u + s) * 1000 / r, (u + s) * 1000 / r - bare
    printf "  checker --no-history     %.3f ms (%.3f above bare)\n", (u0 + s0) * 1000 / r, (u0 + s0) * 1000 / r - bare
}'

# Instructions the checker runs for one list file, startup included.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" "$bin/lilan-rank-cli" check \
        --host "127.0.0.1:$port" --interval 0 --inclusion-only --quiet "$1" -o "$tmp/cg-result" >/dev/null 2>&1
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$tmp/cg.out"
}
if command -v valgrind >/dev/null && [ "$cg_rows" -gt 1 ]; then
    head -n 1 "$tmp/list" >"$tmp/list1"
    head -n "$cg_rows" "$tmp/list" >"$tmp/listn"
    one=$(instructions "$tmp/list1")
    many=$(instructions "$tmp/listn")
    awk -v a="$one" -v b="$many" -v n="$cg_rows" 'BEGIN {
        printf "instructions per check  %.0f (callgrind, %d rows less 1 row, over %d)\n", (b - a) / (n - 1), n, n - 1
    }'
fi
