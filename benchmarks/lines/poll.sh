# Message thread: the longest status-poll tick while the engine converts 1,000 small files on
# another thread. No reference tool: the poll must never wait, and its goal is a fixed 2 ms.
set -euo pipefail
source "$BENCH_ROOT/benchmarks/lib/common.sh"
source "$BENCH_ROOT/benchmarks/lib/material.sh"

poll_material
material="$BENCH_MATERIAL/poll"
work="$BENCH_WORK/poll"
files=$(wc -l <"$material/flacs.txt")
goal_ms=2

log "message thread: status-poll ticks over $((BENCH_WARMUP + BENCH_ROUNDS)) conversion(s) of $files files"
longest=() ticks=0 p99=()
for ((round = 0; round < BENCH_WARMUP + BENCH_ROUNDS; ++round)); do
    rm -rf "$work" && cp -r "$material" "$work" && mkdir -p "$work/home"
    report=$(env -u DISPLAY HOME="$work/home" "$BENCH_BIN" poll "$work")
    log "  $report"
    ((round < BENCH_WARMUP)) && continue
    longest+=("$(awk '{ for (i = 1; i < NF; ++i) if ($i == "longest_ms") print $(i + 1) }' <<<"$report")")
    p99+=("$(awk '{ for (i = 1; i < NF; ++i) if ($i == "p99_ms") print $(i + 1) }' <<<"$report")")
    ticks=$((ticks + $(awk '{ for (i = 1; i < NF; ++i) if ($i == "ticks") print $(i + 1) }' <<<"$report")))
done

median_of() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
worst_of() { printf '%s\n' "$@" | sort -g | tail -1; }
longest_ms=$(median_of "${longest[@]}")

row "message thread" "conversion of $files small files; $ticks ticks timed" \
    "longest tick $(awk -v v="$longest_ms" 'BEGIN { printf "%.3f ms", v }') (median of rounds; worst $(worst_of "${longest[@]}") ms, 99th percentile $(median_of "${p99[@]}") ms)" \
    "none: the poll must never wait" \
    "$(ratio "$(calc "$longest_ms / $goal_ms")") of the goal" \
    "longest tick < $goal_ms ms" \
    "$(awk -v v="$longest_ms" -v g="$goal_ms" 'BEGIN { print (v < g) ? "yes" : "no" }')"
