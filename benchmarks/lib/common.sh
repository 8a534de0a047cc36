# Helpers shared by benchmarks/run and the scripts in benchmarks/lines/. Each line script prints its
# table rows on stdout and its progress on stderr.

log() { echo "[bench] $*" >&2; }

print_machine()
{
    local cpu
    cpu="$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
    echo "Machine: $(nproc) cores, ${cpu:-unknown CPU}, $(uname -sr); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "Tools: $(flac --version), $(unzip -v | head -1 | cut -d' ' -f1-2), $(curl --version | head -1 | cut -d' ' -f1-2), $(hyperfine --version)"
    echo
}

print_table_header()
{
    echo "| path | material | Quenvale | reference | ratio | goal | verdict |"
    echo "|---|---|---|---|---|---|---|"
}

# row PATH MATERIAL OURS REFERENCE RATIO GOAL MET(yes|no)
row()
{
    local verdict
    if [[ $BENCH_MODE == quick ]]; then
        verdict="not judged (quick)"
    elif [[ $7 == yes ]]; then
        verdict="met"
    else
        verdict="**missed**"
    fi
    echo "| $1 | $2 | $3 | $4 | $5 | $6 | $verdict |"
}

# Runs hyperfine with the common round settings; the arguments are hyperfine's (names, prepares,
# commands). The medians land in the CSV file given first.
time_side_by_side()
{
    local csv="$1"
    shift
    hyperfine --style basic --warmup "$BENCH_WARMUP" --runs "$BENCH_ROUNDS" --export-csv "$csv" "$@" >&2
}

# median CSV NAME: the median in seconds of the command named NAME.
median() { awk -F, -v name="$2" '$1 == name { print $4 }' "$1"; }

# calc EXPRESSION: floating-point arithmetic.
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# at_least VALUE LIMIT: yes when VALUE >= LIMIT.
at_least() { awk -v v="$1" -v l="$2" 'BEGIN { print (v >= l) ? "yes" : "no" }'; }
at_most()  { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "yes" : "no" }'; }

seconds() { awk -v s="$1" 'BEGIN { printf "%.3f s", s }'; }
ratio()   { awk -v r="$1" 'BEGIN { printf "%.2f×", r }'; }
megabytes() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }
throughput() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f MB/s", b / 1e6 / s }'; }

folder_bytes() { du -sb --apparent-size "$@" | awk '{ total += $1 } END { print total }'; }
