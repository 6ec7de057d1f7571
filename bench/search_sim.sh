# Sourced by the benchmark scripts after they set $bin: a temporary folder
# $tmp removed at exit together with the simulator, and start_sim, which
# starts lilan-search-sim with the given options and sets $port once it listens.
tmp=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

start_sim() {
    "$bin/lilan-search-sim" "$@" >"$tmp/sim.out" &
    sim_pid=$!
    for _ in $(seq 100); do
        grep -q listening "$tmp/sim.out" 2>/dev/null && break
        sleep 0.05
    done
    port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$tmp/sim.out")
}
