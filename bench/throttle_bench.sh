#!/usr/bin/env bash
# The cost of a run when the engine pushes back: ROWS rows x 2 keywords x 2
# pages against lilan-search-sim --limit 20/60 --penalty 120, with a pause of
# 1000 ms; with no proxy, with a pool of 5 simulator proxies, and as the run
# behaved before cool-downs (every refusal a failure). Prints the requests per
# row answered, the failures (rows whose answer differs from an unthrottled
# simulator's) and the time, against the time the limit allows:
# rows x requests per row / (proxies x 20 per minute).
# The simulator's clock runs SCALE times as fast; the pause and the cool-downs
# are scaled alike, and the times printed are the engine's (wall x SCALE).
# usage: bench/throttle_bench.sh [BIN_DIR] [ROWS] [SCALE]
set -euo pipefail
bin=${1:-build/bin}
rows=${2:-300}
scale=${3:-60}
tmp=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT

# Keywords found on page 1, on page 2, or not within the two pages.
for ((i = 1; i <= rows; i++)); do
    printf 'http://site%d.example\t1\tsite%d.example\n' "$i" "$i"
    printf 'a%d\t%d\tsite%d.example\n' "$i" $((i % 35 + 1)) "$i"
    printf 'b%d\t%d\tsite%d.example\n' "$i" $((i * 7 % 50 + 1)) "$i"
    printf 'a%d b%d,site%d.example\r\n' "$i" "$i" "$i" >&3
done >"$tmp/rankings" 3>"$tmp/list"

# Starts a simulator with the given options; sets port and proxies.
start_sim() {
    local out="$tmp/sim.$RANDOM"
    "$bin/lilan-search-sim" --rankings "$tmp/rankings" "$@" >"$out" &
    pids+=($!)
    for _ in $(seq 100); do
        grep -q listening "$out" 2>/dev/null && break
        sleep 0.05
    done
    sleep 0.1
    port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$out")
    proxies=$(sed -n 's/^proxy[0-9]* on \(.*\)$/\1/p' "$out" | paste -sd';')
}

pause=$(((1000 + scale / 2) / scale))
cooldown=$(((60 + scale - 1) / scale))
cooldown_max=$(((960 + scale - 1) / scale))
check() { # OUT [options]
    local out=$1
    shift
    "$bin/lilan-rank-cli" check --host "127.0.0.1:$port" --pages 2 --interval "$pause" --no-history --quiet \
        --cooldown "$cooldown" --cooldown-max "$cooldown_max" "$@" "$tmp/list" -o "$tmp/$out" || true
}

start_sim
check reference --interval 0

echo "rank check against a throttled engine: $rows rows x 2 keywords x 2 pages, --limit 20/60 --penalty 120,"
echo "pause 1000 ms (simulated clock x$scale; times below are the engine's)"
printf '%-14s %9s %13s %9s %11s %11s %7s\n' run searches per-row fails time allowed ratio
measure() { # NAME PROXIES [options]
    local name=$1 n=$2
    shift 2
    start_sim --limit 20/60 --penalty 120 --clock-scale "$scale" --proxy-ports 5
    local args=()
    [ "$n" -gt 0 ] && args=(--proxy "$(echo "$proxies" | cut -d';' -f1-"$n")")
    local begin end
    begin=$(date +%s.%N)
    check "$name" "${args[@]}" "$@"
    end=$(date +%s.%N)
    local searches
    searches=$(curl -s "http://127.0.0.1:$port/stats" | awk 'NR > 1 { s += $2 } END { print s }')
    local fails
    fails=$(diff <(tr -d '\r' <"$tmp/reference") <(tr -d '\r' <"$tmp/$name") | grep -c '^>' || true)
    # Requests per row: the searches that were answered, over the rows.
    local blocked
    blocked=$(curl -s "http://127.0.0.1:$port/stats" | awk 'NR > 1 { s += $4 } END { print s }')
    awk -v name="$name" -v s="$searches" -v b="$blocked" -v rows="$rows" -v f="$fails" -v b0="$begin" -v e="$end" \
        -v scale="$scale" -v n="$n" 'BEGIN {
            per = (s - b) / rows; t = (e - b0) * scale; p = n > 0 ? n : 1
            allowed = rows * per / (p * 20) * 60
            printf "%-14s %9d %13.2f %9d %10.0fs %10.0fs %7.2f\n", name, s, per, f, t, allowed, t / allowed }'
    kill "${pids[-1]}" 2>/dev/null || true
}
measure "no-proxy" 0
measure "5-proxies" 5
measure "before" 0 --cooldowns 0 --interval-jitter 0
echo "targets: 0 fails with the cool-downs; 5 proxies under 1.3 x the allowed time"
