# Extraction: a 200 MB bundle of FLAC files, stored and deflated, unpacked by the engine's
# extractor (with its size and CRC-32 check of every entry) and by `unzip -q`, which checks CRCs too.
set -euo pipefail
source "$BENCH_ROOT/benchmarks/lib/common.sh"
source "$BENCH_ROOT/benchmarks/lib/material.sh"

bundle_material
material="$BENCH_MATERIAL/bundle"

for kind in stored deflated; do
    archive="$material/$kind.zip"
    ours="$BENCH_WORK/extraction-$kind-ours"
    reference="$BENCH_WORK/extraction-$kind-reference"
    csv="$BENCH_WORK/extraction-$kind.csv"

    log "extraction ($kind): Quenvale against unzip -q"
    time_side_by_side "$csv" \
        -n quenvale --prepare "rm -rf '$ours' && mkdir -p '$ours'" "'$BENCH_BIN' extract '$archive' '$ours'" \
        -n unzip --prepare "rm -rf '$reference' && mkdir -p '$reference'" "unzip -q -o '$archive' -d '$reference'"

    diff -r -q "$reference" "$ours" >&2 || { log "the extracted files differ from unzip's"; exit 1; }

    bytes=$(folder_bytes "$reference")
    ours_s=$(median "$csv" quenvale)
    reference_s=$(median "$csv" unzip)
    speed=$(calc "$reference_s / $ours_s")

    row "extraction, $kind" \
        "1 bundle, $(megabytes "$(stat -c %s "$archive")") archive → $(megabytes "$bytes") of FLAC files, $(unzip -Z1 "$archive" | grep -vc '/$') entries" \
        "$(seconds "$ours_s") ($(throughput "$bytes" "$ours_s")), sizes and CRC-32 checked" \
        "unzip -q: $(seconds "$reference_s") ($(throughput "$bytes" "$reference_s"))" \
        "$(ratio "$speed") speed" \
        "≥ 3.00×" \
        "$(at_least "$speed" 3.0)"
done
