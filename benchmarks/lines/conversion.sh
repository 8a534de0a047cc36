# FLAC to WAV: the engine's conversion of a whole list against `flac -d`, one thread each.
# Also checks that the WAV files match the reference's sample for sample, and whether a file whose
# MD5 signature does not match its audio is refused (flac -d refuses it).
set -euo pipefail
source "$BENCH_ROOT/benchmarks/lib/common.sh"
source "$BENCH_ROOT/benchmarks/lib/material.sh"

conversion_material
material="$BENCH_MATERIAL/conversion"
ours="$BENCH_WORK/conversion-ours"
reference="$BENCH_WORK/conversion-reference"
csv="$BENCH_WORK/conversion.csv"
files=$(wc -l <"$material/flacs.txt")

log "FLAC to WAV: Quenvale against flac -d"
time_side_by_side "$csv" \
    -n quenvale --prepare "rm -rf '$ours' && cp -r '$material' '$ours'" "'$BENCH_BIN' convert '$ours'" \
    -n flac-d --prepare "rm -rf '$reference' && cp -r '$material' '$reference'" \
        "flac --decode --silent --force '$reference'/samples/*.flac" \
    -n start-up --prepare true "'$BENCH_BIN' start-up"

identical=no
if "$BENCH_BIN" compare-wav "$reference/samples" "$ours/samples" >&2 \
    && [[ -z $(find "$ours/samples" -name '*.flac') ]]; then
    identical=yes
fi

# A copy of the first file with a wrong MD5 signature (STREAMINFO's signature sits at byte 26).
probe="$BENCH_WORK/conversion-signature"
mkdir -p "$probe/samples"
cp "$material/samples/$(basename "$(head -1 "$material/flacs.txt")")" "$probe/samples/wrong-signature.flac"
printf '0123456789abcdef' | dd of="$probe/samples/wrong-signature.flac" bs=1 seek=26 conv=notrunc status=none
echo samples/wrong-signature.flac >"$probe/flacs.txt"
signature_checked=no
"$BENCH_BIN" convert "$probe" >/dev/null 2>&1 || signature_checked=yes

ours_s=$(median "$csv" quenvale)
reference_s=$(median "$csv" flac-d)
wav_bytes=$(folder_bytes "$reference/samples"/*.wav)
speed=$(calc "$reference_s / $ours_s")
cpu=$(awk -F, '$1 == "quenvale" { printf "%.2f", ($5 + $6) / $2 }' "$csv")
met=$(at_least "$speed" 1.0)
[[ $identical == yes && $signature_checked == yes ]] || met=no

row "FLAC to WAV" \
    "$files files, $(megabytes "$(folder_bytes "$material/samples")") FLAC → $(megabytes "$wav_bytes") WAV" \
    "$(seconds "$ours_s") ($(throughput "$wav_bytes" "$ours_s"), CPU/wall $cpu, of which $(seconds "$(median "$csv" start-up)") program start-up); identical to flac -d: $identical; MD5 checked: $signature_checked" \
    "flac -d: $(seconds "$reference_s") ($(throughput "$wav_bytes" "$reference_s"))" \
    "$(ratio "$speed") throughput" \
    "≥ 1.00×, one thread, every check on, identical" \
    "$met"

[[ $identical == yes ]]
