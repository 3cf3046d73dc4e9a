#!/usr/bin/env bash
# Times quillmark on two long names fed through pipes, against two yardsticks run in the same
# invocation: the floor (read all input into memory once, write it all out) and the plain build
# (the same dialogue on the standard streams as they come). A report, never a pass/fail test.
#
# Usage: bench/run.sh [--preset NAME] [SIZE_MIB ...]      (default: release; 1 16 64 256)
# The three programs are built alike, as an optimised build of the configure preset NAME (its
# compiler and standard library), in build/bench/NAME; a Windows build runs under Wine.
# Environment: RUNS (default 5) runs of each program per size, interleaved; the median counts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=release
if [ "${1:-}" = --preset ]; then
    [ $# -ge 2 ] || { echo "usage: bench/run.sh [--preset NAME] [SIZE_MIB ...]" >&2; exit 2; }
    preset=$2
    shift 2
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 16 64 256)
runs=${RUNS:-5}

bin="$root/build/bench/$preset"
cmake -S "$root" --preset "$preset" -B "$bin" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$bin" --target quillmark quillmark-floor quillmark-plain >/dev/null
cached() { sed -n "s/^$1:[A-Z]*=//p" "$bin/CMakeCache.txt"; }
library=$(cached QUILLMARK_CXX_STDLIB)
[ -n "$library" ] || library="its own standard library"
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$bin"/CMakeFiles/*/CMakeCXXCompiler.cmake)
echo "preset $preset: $compiler on $library"
suffix=
[ ! -e "$bin/quillmark.exe" ] || suffix=.exe
quillmark="$bin/quillmark$suffix"
floor="$bin/bench/quillmark-floor$suffix"
plain="$bin/bench/quillmark-plain$suffix"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A Windows build runs under Wine, through the build's launcher, with one server for all runs,
# so that no run pays for Wine's cold start.
emulator=()
if [ "$suffix" = .exe ]; then
    launcher="$bin/wine/wine-launcher"
    [ -x "$launcher" ] || { echo "a Windows build runs under Wine: apt-get install wine64" >&2; exit 1; }
    emulator=("$launcher")
    sh "$root/tests/wine-server.sh" start "$launcher" >/dev/null
    trap 'sh "$root/tests/wine-server.sh" stop "$launcher" >/dev/null; rm -rf "$work"' EXIT
    echo "run under $("$launcher" --version)"
fi

# Prints "milliseconds peak_kib" for one run of: cat INPUT | PROGRAM | cat > /dev/null
measure() {
    local program=$1 input=$2 start end
    start=$EPOCHREALTIME
    # The input comes through a pipe, as from a user or a script, not as a file the program
    # could map or seek in.
    # shellcheck disable=SC2002
    cat "$input" | /usr/bin/time -f %M -o "$work/rss" "${emulator[@]}" "$program" | cat >/dev/null ||
        { echo "$program failed on $input" >&2; return 1; }
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" -v rss="$(tail -n 1 "$work/rss")" \
        'BEGIN { printf "%.1f %d\n", (e - s) * 1000, rss }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%8s %10s %10s %12s %9s %9s %10s %9s\n' \
    "N (MiB)" "floor ms" "plain ms" "quillmark ms" "x floor" "speed-up" "peak/input" "growth"
previous=""
for size in "${sizes[@]}"; do
    input="$work/input-$size"
    { head -c "$((size << 20))" /dev/zero | tr '\0' A; printf ' '
      head -c "$((size << 20))" /dev/zero | tr '\0' B; printf '\n'; } >"$input"
    input_kib=$(( ($(stat -c %s "$input") + 1023) / 1024 ))

    # The tuned program must succeed and write exactly what the plain one writes.
    for program in "$quillmark" "$plain"; do
        "${emulator[@]}" "$program" <"$input" >"$work/out-$(basename "$program")" ||
            { echo "$program failed at $size MiB" >&2; exit 1; }
    done
    if ! cmp -s "$work/out-$(basename "$quillmark")" "$work/out-$(basename "$plain")"; then
        echo "quillmark and the plain build disagree at $size MiB" >&2
        exit 1
    fi
    rm -f "$work"/out-*

    : >"$work/floor" ; : >"$work/plain" ; : >"$work/quillmark"
    for ((run = 0; run < runs; ++run)); do
        measure "$floor" "$input" >>"$work/floor" || exit 1
        measure "$plain" "$input" >>"$work/plain" || exit 1
        measure "$quillmark" "$input" >>"$work/quillmark" || exit 1
    done
    floor_ms=$(cut -d' ' -f1 "$work/floor" | median)
    plain_ms=$(cut -d' ' -f1 "$work/plain" | median)
    quillmark_ms=$(cut -d' ' -f1 "$work/quillmark" | median)
    quillmark_kib=$(cut -d' ' -f2 "$work/quillmark" | median)
    growth=$([ -n "$previous" ] && awk -v a="$quillmark_ms" -v b="$previous" 'BEGIN { printf "%.2f", a / b }' || echo "-")
    awk -v n="$size" -v f="$floor_ms" -v p="$plain_ms" -v q="$quillmark_ms" -v m="$quillmark_kib" \
        -v i="$input_kib" -v g="$growth" \
        'BEGIN { printf "%8d %10.1f %10.1f %12.1f %9.2f %9.2f %10.2f %9s\n", n, f, p, q, q / f, p / q, m / i, g }'
    previous=$quillmark_ms
    rm -f "$input"
done
echo "median of $runs runs each; growth: time against the size before"
