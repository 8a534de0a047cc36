# Generates the benchmark material under $BENCH_MATERIAL, once per mode: loud signals written by the
# benchmark program, encoded by the flac tool (which also stores each file's MD5 signature).
# A folder is reused only when its ".complete" stamp is there.

material_ready() { [[ -f $1/.complete ]]; }
mark_ready() { touch "$1/.complete"; }

# make_flacs FOLDER PREFIX COUNT SECONDS RATE BITS FIRST_SEED
make_flacs()
{
    local folder="$1"
    mkdir -p "$folder"
    "$BENCH_BIN" make-wavs "$folder" "$2" "$3" "$4" "$5" "$6" "$7"
    # flac warns about the writer's JUNK chunk and the plain format tag of 24-bit files: both harmless.
    flac --silent --force --delete-input-file "$folder/$2"*.wav 2>>"$BENCH_MATERIAL/flac-encode.log"
}

# list_flacs INSTALLATION_FOLDER: writes its flacs.txt, paths relative to the folder.
list_flacs()
{
    (cd "$1" && find samples -name '*.flac' | sort >flacs.txt)
}

# conversion_material: 20 stereo files at 24 bits / 48 kHz and 20 at 16 bits / 44.1 kHz.
conversion_material()
{
    local folder="$BENCH_MATERIAL/conversion" count=20 seconds=10
    [[ $BENCH_MODE == quick ]] && { count=2; seconds=1; }
    material_ready "$folder" && return
    log "generating conversion material ($((2 * count)) files of $seconds s)"
    rm -rf "$folder"
    make_flacs "$folder/samples" hi- "$count" "$seconds" 48000 24 100
    make_flacs "$folder/samples" cd- "$count" "$seconds" 44100 16 200
    list_flacs "$folder"
    mark_ready "$folder"
}

# memory_material: one stereo 24-bit file of 120 s.
memory_material()
{
    local folder="$BENCH_MATERIAL/memory" seconds=120
    [[ $BENCH_MODE == quick ]] && seconds=10
    material_ready "$folder" && return
    log "generating memory material (one file of $seconds s)"
    rm -rf "$folder"
    make_flacs "$folder/samples" long- 1 "$seconds" 48000 24 300
    list_flacs "$folder"
    mark_ready "$folder"
}

# poll_material: 1,000 small files for the conversion that runs under the status poll.
poll_material()
{
    local folder="$BENCH_MATERIAL/poll" count=1000
    [[ $BENCH_MODE == quick ]] && count=50
    material_ready "$folder" && return
    log "generating poll material ($count small files)"
    rm -rf "$folder"
    make_flacs "$folder/samples" small- "$count" 0.25 44100 16 400
    list_flacs "$folder"
    mark_ready "$folder"
}

# bundle_material: the conversion files, copied into sets until the bundle's content reaches
# 200 MB, zipped twice: stored (zip -0) and deflated (zip -6).
bundle_material()
{
    local folder="$BENCH_MATERIAL/bundle" target=200000000 total=0 set=0 file
    [[ $BENCH_MODE == quick ]] && target=8000000
    material_ready "$folder" && return
    conversion_material
    log "generating the bundles ($(megabytes "$target") of FLAC files, stored and deflated)"
    rm -rf "$folder"
    mkdir -p "$folder/content/samples"

    while ((total < target)); do
        set=$((set + 1))
        mkdir -p "$folder/content/samples/set$set"
        for file in "$BENCH_MATERIAL/conversion/samples/"*.flac; do
            ((total < target)) || break
            cp "$file" "$folder/content/samples/set$set/"
            total=$((total + $(stat -c %s "$file")))
        done
    done

    (cd "$folder/content" && zip -q -r -0 ../stored.zip samples && zip -q -r -6 ../deflated.zip samples)
    mark_ready "$folder"
}
