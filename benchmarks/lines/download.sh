# Bundle download: one bundle archive over HTTPS on loopback from the test content server, fetched
# by the engine's bundle download task, by a bare juce::URL::downloadToFile and by curl.
# Runs itself again inside the test sandbox (own network namespace, throwaway CA trusted).
set -euo pipefail
source "$BENCH_ROOT/benchmarks/lib/common.sh"
source "$BENCH_ROOT/benchmarks/lib/material.sh"

sandbox="$BENCH_ROOT/tests/support/run-in-sandbox"
url="$("$BENCH_BIN" bundle-url 1)"
host="$(sed -E 's|^https://([^:/]+).*|\1|' <<<"$url")"

if [[ ${1:-} != --inside ]]; then
    [[ -x $sandbox ]] || { log "bundle download: the test sandbox is not there yet"; exit 1; }
    [[ $(id -u) -eq 0 ]] || { log "bundle download: the sandbox needs root"; exit 1; }
    bundle_material
    exec "$sandbox" --host "$host" -- bash "${BASH_SOURCE[0]}" --inside
fi

bundle="$BENCH_MATERIAL/bundle/stored.zip"
served="$BENCH_WORK/download-served"
work="$BENCH_WORK/download"
csv="$BENCH_WORK/download.csv"
mkdir -p "$served" "$work"
ln -f "$bundle" "$served/qvl1.zip"

# Large chunks keep the server's own per-write overhead out of the way of the clients.
echo '{ "endpoints": { "getzip": { "chunk_size": 1048576 } } }' >"$work/server.json"
python3 "$BENCH_ROOT/tests/support/content_server.py" \
    --cert "$QUENVALE_TEST_CERTS/trusted.pem" --key "$QUENVALE_TEST_CERTS/trusted.key" \
    --bundles "$served" --config "$work/server.json" --ready-file "$work/ready" \
    --errors "$work/server-errors.log" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT

for ((i = 0; i < 100; ++i)); do [[ -f $work/ready ]] && break; sleep 0.1; done
[[ -f $work/ready ]] || { log "the content server did not start"; exit 1; }

log "bundle download: Quenvale, bare juce::URL::downloadToFile and curl on $url"
time_side_by_side "$csv" \
    -n quenvale --prepare "rm -f '$work/ours.zip'" "'$BENCH_BIN' download 1 '$work/ours.zip'" \
    -n framework --prepare "rm -f '$work/framework.zip'" "'$BENCH_BIN' bare-download 1 '$work/framework.zip'" \
    -n curl --prepare "rm -f '$work/curl.zip'" "curl --silent --show-error --fail --output '$work/curl.zip' '$url'"

for copy in ours framework curl; do
    cmp -s "$bundle" "$work/$copy.zip" || { log "the $copy download differs from the bundle"; exit 1; }
done

bytes=$(stat -c %s "$bundle")
ours_s=$(median "$csv" quenvale)
framework_s=$(median "$csv" framework)
curl_s=$(median "$csv" curl)
to_curl=$(calc "$curl_s / $ours_s")
to_framework=$(calc "$framework_s / $ours_s")
ours_text="$(seconds "$ours_s") ($(throughput "$bytes" "$ours_s"))"

row "bundle download vs curl" "1 bundle, $(megabytes "$bytes"), HTTPS on loopback" "$ours_text" \
    "curl: $(seconds "$curl_s") ($(throughput "$bytes" "$curl_s"))" "$(ratio "$to_curl") throughput" \
    "≥ 0.75×" "$(at_least "$to_curl" 0.75)"
row "bundle download vs framework" "the same" "$ours_text" \
    "juce::URL::downloadToFile: $(seconds "$framework_s") ($(throughput "$bytes" "$framework_s"))" \
    "$(ratio "$to_framework") throughput" "≥ 1.00× (no slower)" "$(at_least "$to_framework" 1.0)"
