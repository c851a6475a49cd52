#!/usr/bin/env bash
# The converter, builder and search benchmark: generates the synthetic data set into
# a temporary folder, times each of the nine raw-index converters on it (rows per
# second), then times build_tables --all on the result against a bare sqlite3 bulk
# load of the same rows, then the searches on the built database against their bare
# sqlite3 statements, and the same searches on the private MariaDB server of
# scripts/test-services (started for the run when it does not answer, and stopped
# again at the end; --no-mysql leaves MariaDB out).
# Then the main road on the same database, under an Xvfb of its own: the time from a
# search request to the seven result tables filled and the current tab painted,
# against the same searches through fb_search alone (--main-road runs only that, on
# a database a kept run left).
# Last, the page viewer: the time from a page request to the page's pixels on two
# scanned pages, against mutool draw on the same pages (--viewer runs only that).
# --player runs only the built-in player's benchmark: the time from a play request to
# libVLC's playing state for a WAV and a MIDI file, against bare libVLC
# (--player-runs N, default 9); it starts the PulseAudio null sink of
# scripts/test-services when that does not run, and leaves it running.
# A converter that fails is reported with its status and last output line, and the
# run goes on with the next one; the exit status is 1 when any of them failed.
#
#   bench/run.sh [--rows N] [--seed N] [--keep] [--plans] [--no-mysql] [--large-velk [ROWS]]
#                [--viewer] [--viewer-runs N] [--startup [--startup-runs N] [--startup-timeout S]]
#                [--main-road-runs N] [--main-road --db FILE] [--player [--player-runs N]]
#                [--covers [--covers-books N] [--startup-runs N]]
#
# TW_BUILD_DIR names the build tree (default build/dev). --keep leaves the data set
# and the converters' logs in place and prints where they are. --plans prints the
# query plan of every search statement (on MariaDB too). --large-velk ends with the Velk converter on
# a Velk raw index of its own, 4,400,000 rows unless ROWS says otherwise (about
# 300 MB; it takes a minute or two), and prints its time and peak memory.
# --viewer-runs sets the viewer benchmark's runs (default 9).
# --startup runs only the start-up benchmark: the time to the main window painted and
# idle on the demo set (made first when missing, scripts/make-demo), against a bare
# Qt window with fourteen tabs, both under an Xvfb of their own; --startup-runs and
# --startup-timeout set its runs (default 5) and its wait for a window (default 20 s).
# --covers runs only the cover browser's start-up benchmark: the same measure, the
# program on the demo set with 1,000 books whose covers are cached in its cover
# browser's folder (--covers-books N for another count) against the same start with
# an empty music folder; both times, their ratio and each side's peak memory.
# --main-road --db FILE runs only the main-road benchmark, on FILE, a database that
# a run with --keep left (<folder>/set/userdata/Tarnwick.db; the search benchmark
# runs once on it first, which puts its media tables in); --main-road-runs sets its
# runs (default 15).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${TW_BUILD_DIR:-$root/build/dev}
exe=$build/tarnwick_qt
gen=$build/bench/gen_synthetic
rows=100000
seed=20240611
keep=0
search_args=()
with_mysql=1
large_velk=0
viewer_only=0
viewer_args=()
startup_only=0
startup_args=()
covers_only=0
covers_books=1000
main_road_only=0
main_road_db=
main_road_args=()
player_only=0
player_args=()

while [ $# -gt 0 ]; do
    case $1 in
        --rows) rows=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        --plans) search_args+=(--plans); shift ;;
        --mysql) shift ;; # the default; kept for older command lines
        --no-mysql) with_mysql=0; shift ;;
        --large-velk)
            large_velk=4400000; shift
            if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then large_velk=$1; shift; fi ;;
        --viewer) viewer_only=1; shift ;;
        --viewer-runs) viewer_args+=(--runs "$2"); shift 2 ;;
        --startup) startup_only=1; shift ;;
        --covers) startup_only=1; covers_only=1; shift ;;
        --covers-books) covers_books=$2; shift 2 ;;
        --startup-runs) startup_args+=(--runs "$2"); shift 2 ;;
        --startup-timeout) startup_args+=(--timeout "$2"); shift 2 ;;
        --main-road) main_road_only=1; shift ;;
        --db) main_road_db=$2; shift 2 ;;
        --main-road-runs) main_road_args+=(--runs "$2"); shift 2 ;;
        --player) player_only=1; shift ;;
        --player-runs) player_args+=(--runs "$2"); shift 2 ;;
        -h|--help) sed -n '2,43p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "ERROR: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done

# The player's benchmark needs only the sound server (a null sink plays in real
# time; without a sound device libVLC ends a file at once).
if [ $player_only -eq 1 ]; then
    if [ ! -x "$build/bench/bench_player" ]; then
        echo "ERROR: '$build/bench/bench_player' is missing; build first: cmake --preset dev && cmake --build --preset dev" >&2
        exit 2
    fi
    bash "$root/scripts/test-services" start-pulse || exit 2
    work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench.XXXXXX") || exit 2
    trap 'rm -rf "$work"' EXIT
    mkdir -m 0700 "$work/runtime"
    HOME=$work XDG_CONFIG_HOME=$work/.config XDG_DATA_HOME=$work/.local/share \
        XDG_RUNTIME_DIR=$work/runtime \
        QT_QPA_PLATFORM=offscreen "$build/bench/bench_player" "${player_args[@]}"
    exit $?
fi

# The start-up benchmark needs neither the generator nor the other benchmarks, and
# gets an Xvfb of its own, so that no window of a desktop is in the way.
if [ $startup_only -eq 1 ]; then
    for f in "$exe" "$build/tw_demo" "$build/bench/bare_window" "$build/bench/bench_startup"; do
        if [ ! -x "$f" ]; then
            echo "ERROR: '$f' is missing; build first: cmake --preset dev && cmake --build --preset dev" >&2
            exit 2
        fi
    done
    if ! command -v xvfb-run >/dev/null; then
        echo "ERROR: xvfb-run is missing; scripts/install-deps.sh installs it" >&2
        exit 2
    fi
    "$root/scripts/make-demo" "$build" || exit 1
    if [ $covers_only -eq 1 ]; then
        startup_args+=(--covers "$covers_books")
    fi
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$build/bench/bench_startup" \
        --program "$exe" --demo "$build/demo" --bare "$build/bench/bare_window" "${startup_args[@]}"
fi

# The main road wants a screen: an Xvfb of its own, 1920 x 1080, no window manager.
main_road_bench() {
    if ! command -v xvfb-run >/dev/null; then
        echo "Main road skipped: xvfb-run is missing (scripts/install-deps.sh installs it)."
        return 0
    fi
    xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$build/bench/bench_main_road" \
        --db "$1" "${main_road_args[@]}"
}
if [ $main_road_only -eq 1 ]; then
    if [ -z "$main_road_db" ] || [ ! -f "$main_road_db" ]; then
        echo "ERROR: --main-road needs --db FILE, a built synthetic database (run with --keep)" >&2
        exit 2
    fi
    for f in "$build/bench/bench_search" "$build/bench/bench_main_road"; do
        if [ ! -x "$f" ]; then
            echo "ERROR: '$f' is missing; build first: cmake --preset dev && cmake --build --preset dev" >&2
            exit 2
        fi
    done
    if ! "$build/bench/bench_search" --db "$main_road_db" --seed "$seed" --runs 1 >/dev/null; then
        echo "ERROR: the search benchmark could not add the media tables to $main_road_db" >&2
        exit 1
    fi
    echo "Main road on $main_road_db:"
    main_road_bench "$main_road_db"
    exit $?
fi

peak=$build/bench/peak_memory
for f in "$exe" "$gen" "$peak" "$build/bench/bench_build_tables" "$build/bench/bench_search" \
    "$build/bench/bench_viewer" "$build/bench/bench_main_road"; do
    if [ ! -x "$f" ]; then
        echo "ERROR: '$f' is missing; build first: cmake --preset dev && cmake --build --preset dev" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench.XXXXXX") || exit 2
if [ $keep -eq 0 ]; then
    trap 'rm -rf "$work"' EXIT
fi
set_dir=$work/set
# The converters get a home of their own so that nothing of the user's is touched.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# The page viewer against mutool draw, offscreen: the figures are the renders', not
# the screen's.
viewer_bench() {
    echo "Page viewer against mutool draw:"
    if ! QT_QPA_PLATFORM=offscreen "$build/bench/bench_viewer" "${viewer_args[@]}"; then
        echo "The viewer benchmark failed."
        return 1
    fi
}
if [ $viewer_only -eq 1 ]; then
    viewer_bench
    exit $?
fi

now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
# The bytes of a source's raw files (for Buffalo the data its gzip file holds).
raw_bytes() {
    if [ "$1" = Buffalo ]; then
        zcat "$2/Raw-Index/buffalo-index.csv.gz" | wc -c
    else
        find "$2/Raw-Index" -type f -exec cat {} + | wc -c
    fi
}

t0=$(now)
if ! "$gen" --out "$set_dir" --rows "$rows" --seed "$seed"; then
    echo "ERROR: the data generator failed" >&2
    exit 1
fi
echo "Synthetic data set: $rows rows per source, seed $seed, written in $(seconds "$t0" "$(now)") s"
echo
printf '%-18s %9s %9s %11s %7s %12s %9s %9s\n' converter rows seconds rows/s books "x raw read" \
    "raw MiB" "peak MiB"

failed=0
while read -r source count; do
    command=do_$(echo "$source" | tr '[:upper:]' '[:lower:]')
    src=$(sed -n "/^\[\[$source\]\]/,/^\[\[/s/^src = //p" "$set_dir/conf/tarnwick_qt.conf" | head -n 1)
    folder=$set_dir/package-data/Index-Sources/$source
    log=$work/$command.log

    # Baseline of the same run: reading the source's raw bytes once, as a floor.
    b0=$(now)
    if [ "$source" = Buffalo ]; then
        zcat "$folder/Raw-Index/buffalo-index.csv.gz" >/dev/null
    else
        find "$folder/Raw-Index" -type f -exec cat {} + >/dev/null
    fi
    b1=$(now)

    c0=$(now)
    TARNWICK_PACKAGE_DATA=$set_dir/package-data "$peak" --out "$work/$command.rss" \
        "$exe" "$command" "$set_dir/conf" "$set_dir/userdata" >"$log" 2>&1
    status=$?
    c1=$(now)
    rss=$(cat "$work/$command.rss" 2>/dev/null || echo 0)
    raw=$(raw_bytes "$source" "$folder")

    if [ $status -ne 0 ]; then
        last=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)
        printf '%-18s FAILED (status %d): %s\n' "$command" "$status" "$last"
        failed=$((failed + 1))
        continue
    fi
    books=$(find "$set_dir/userdata/Music-Index" -maxdepth 1 -name "$src-*.json.gz" | wc -l)
    awk -v name="$command" -v n="$count" -v c0="$c0" -v c1="$c1" -v b0="$b0" -v b1="$b1" \
        -v books="$books" -v raw="$raw" -v rss="$rss" 'BEGIN {
            s = (c1 - c0) / 1e9; base = (b1 - b0) / 1e9
            printf "%-18s %9d %9.3f %11.0f %7d %12.1f %9.1f %9.1f\n", name, n, s,
                   (s > 0 ? n / s : 0), books, (base > 0 ? s / base : 0), raw / 1048576,
                   rss / 1024
        }'
done <"$set_dir/rows.txt"

echo
if [ $failed -gt 0 ]; then
    [ $keep -eq 1 ] && echo "Data set and converter logs kept in $work"
    echo "$failed of 9 converters failed; their logs say why (run with --keep to read them)."
    exit 1
fi
echo "All 9 converters ran."

# One converter on a large raw index of its own: the peak memory of a converter,
# which holds a whole source before it writes it, against its goals.
if [ "$large_velk" -gt 0 ]; then
    echo
    big=$work/large-velk
    if ! "$gen" --out "$big" --rows "$large_velk" --seed "$seed" --sources Velk; then
        echo "ERROR: the data generator failed" >&2
        exit 1
    fi
    raw=$(raw_bytes Velk "$big/package-data/Index-Sources/Velk")
    log=$work/do_velk-large.log
    c0=$(now)
    TARNWICK_PACKAGE_DATA=$big/package-data "$peak" --out "$work/do_velk-large.rss" \
        "$exe" do_velk "$big/conf" "$big/userdata" >"$log" 2>&1
    status=$?
    c1=$(now)
    if [ $status -ne 0 ]; then
        printf 'do_velk on %d rows FAILED (status %d): %s\n' "$large_velk" "$status" \
            "$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)"
        exit 1
    fi
    rss=$(cat "$work/do_velk-large.rss")
    awk -v n="$large_velk" -v raw="$raw" -v rss="$rss" -v c0="$c0" -v c1="$c1" 'BEGIN {
        mib = 1048576; peak = rss / 1024; bound = 4 * raw / mib + 200
        printf "do_velk on %d rows: raw %.1f MiB, %.3f s, peak %.1f MiB\n", n, raw / mib,
               (c1 - c0) / 1e9, peak
        printf "  goals: under 1024 MiB (%s), under 4 x raw + 200 MiB = %.1f MiB (%s)\n",
               (peak < 1024 ? "met" : "MISSED"), bound, (peak < bound ? "met" : "MISSED")
    }'
    [ $keep -eq 0 ] && rm -rf "$big"
fi

# The table builder on the converted data, against a bare sqlite3 bulk load of the
# same rows in the same run.
echo
echo "build_tables --all on the converted data:"
if ! "$build/bench/bench_build_tables" --set "$set_dir" --exe "$exe" \
        --keep-log "$work/build_tables.log"; then
    echo "The builder benchmark failed; see $work/build_tables.log (run with --keep)."
    exit 1
fi

# The searches on the database just built, with media tables added to it, against
# the same statements through the bare sqlite3 C API, then on MariaDB.
mysql_started=0
if [ $with_mysql -eq 1 ]; then
    if ! bash "$root/scripts/test-services" mysql-running; then
        bash "$root/scripts/test-services" start-mysql >/dev/null || exit 2
        mysql_started=1
    fi
    search_args+=(--mysql)
fi
echo
echo "Searches on the built database:"
search_status=0
"$build/bench/bench_search" --db "$set_dir/userdata/Tarnwick.db" --seed "$seed" \
    "${search_args[@]}" || search_status=$?
[ $mysql_started -eq 1 ] && bash "$root/scripts/test-services" stop-mysql
if [ $search_status -ne 0 ]; then
    echo "The search benchmark failed."
    exit 1
fi

echo
echo "The main road on the built database:"
if ! main_road_bench "$set_dir/userdata/Tarnwick.db"; then
    echo "The main-road benchmark failed."
    exit 1
fi

echo
if ! viewer_bench; then
    exit 1
fi
if [ $keep -eq 1 ]; then
    echo
    echo "Data set and logs kept in $work"
fi
