# FLAC to WAV memory: the peak resident memory of a process that converts one long file, against
# the file's decoded size (channels × samples × 4 bytes) plus 32 MB.
set -euo pipefail
source "$BENCH_ROOT/benchmarks/lib/common.sh"
source "$BENCH_ROOT/benchmarks/lib/material.sh"

memory_material
material="$BENCH_MATERIAL/memory"
work="$BENCH_WORK/memory"
source_file="$material/samples/$(basename "$(head -1 "$material/flacs.txt")")"
samples=$(metaflac --show-total-samples "$source_file")
channels=$(metaflac --show-channels "$source_file")
decoded=$((channels * samples * 4))

log "FLAC to WAV memory: peak resident memory over $((BENCH_WARMUP + BENCH_ROUNDS)) run(s)"
peaks=()
for ((round = 0; round < BENCH_WARMUP + BENCH_ROUNDS; ++round)); do
    rm -rf "$work" && cp -r "$material" "$work"
    peak=$("$BENCH_BIN" convert-mem "$work" | awk '$1 == "peak_rss_bytes" { print $2 }')
    ((round < BENCH_WARMUP)) || peaks+=("$peak")
done

peak=$(printf '%s\n' "${peaks[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
limit=$((decoded + 32000000))

row "FLAC to WAV memory" \
    "1 file, $(awk -v s="$samples" -v r="$(metaflac --show-sample-rate "$source_file")" 'BEGIN { printf "%.0f s", s / r }'), $channels ch, $(metaflac --show-bps "$source_file") bit" \
    "peak RSS $(megabytes "$peak")" \
    "decoded size $(megabytes "$decoded")" \
    "$(ratio "$(calc "$peak / $decoded")") decoded size" \
    "≤ decoded + 32 MB = $(megabytes "$limit")" \
    "$(at_most "$peak" "$limit")"
