#!/usr/bin/env bash
# Compares the whole-process CPU time (user + sys) of two builds of the game over the same
# windowed race: course 0, RUNS runs of each build, alternated (A B A B ...), each under
# its own xvfb-run (the software renderer a machine without a graphics driver has) with a
# 1152x864x24 screen and the default window. Not a test: the figures depend on the machine.
#
#   tools/window_cpu_compare.sh BUILD_A BUILD_B [RUNS [FRAMES]]
#
# BUILD_A and BUILD_B are build folders holding `skyvolta`; the synthetic ROM set comes
# from the first `tools/synthrom` found in BUILD_B, BUILD_A or $SYNTHROM. Extra switches
# for both runs may be given in $COMPARE_ENV (e.g. "SKYVOLTA_PERFFRAME=25").
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_A BUILD_B [RUNS [FRAMES]]" >&2
    exit 2
fi
a="$(cd "$1" && pwd)"
b="$(cd "$2" && pwd)"
runs="${3:-2}"
frames="${4:-1200}"
for build in "$a" "$b"; do
    if [ ! -x "$build/skyvolta" ]; then
        echo "$build/skyvolta: no such program" >&2
        exit 2
    fi
done
synthrom="${SYNTHROM:-}"
for candidate in "$b/tools/synthrom" "$a/tools/synthrom"; do
    if [ -z "$synthrom" ] && [ -x "$candidate" ]; then synthrom="$candidate"; fi
done
if [ -z "$synthrom" ]; then
    echo "no tools/synthrom in either build (or set SYNTHROM)" >&2
    exit 2
fi
for tool in xvfb-run /usr/bin/time; do
    if ! command -v "$tool" > /dev/null; then
        echo "$tool is not installed" >&2
        exit 2
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$synthrom" "$work/roms" > /dev/null

# One windowed race of FRAMES frames: course 0 picked at frame 20 of the course select,
# the pedal and the handle held, as the windowed picture tests start it. Prints
# "user sys wall" in seconds and the run's [FPS] line.
race() {
    local build="$1" dir="$work/run"
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" &&
        env ${COMPARE_ENV:-} SDL_AUDIODRIVER=dummy SKYVOLTA_EXIT_AT="$frames" SKYVOLTA_TEST_GOTO=2@20 \
            SKYVOLTA_TEST_PEDAL=3 SKYVOLTA_TEST_ANALOG=470 \
            xvfb-run -a -s "-screen 0 1152x864x24" \
            /usr/bin/time -o "$dir/time.txt" -f "%U %S %e" "$build/skyvolta" --noaudio --autostart 0 "$work/roms" \
            > "$dir/out.txt" 2>&1) || true
    if [ ! -s "$dir/time.txt" ] || ! grep -q "^\[FPS\] frames" "$dir/out.txt"; then
        echo "the run of $build did not finish; its last lines:" >&2
        tail -5 "$dir/out.txt" >&2
        exit 1
    fi
    tail -1 "$dir/time.txt"
    grep "^\[FPS\] frames" "$dir/out.txt" | tail -1
}

sum_a=0 sum_b=0
for i in $(seq 1 "$runs"); do
    for side in A B; do
        build="$a"
        if [ "$side" = B ]; then build="$b"; fi
        result="$(race "$build")"
        read -r user sys wall <<< "$(head -1 <<< "$result")"
        cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')"
        printf "%s run %d: cpu %6.2f s (user %s sys %s) wall %s s  %s\n" "$side" "$i" "$cpu" "$user" "$sys" "$wall" \
            "$(sed -n 2p <<< "$result")"
        if [ "$side" = A ]; then sum_a="$(awk -v x="$sum_a" -v y="$cpu" 'BEGIN { print x + y }')"; fi
        if [ "$side" = B ]; then sum_b="$(awk -v x="$sum_b" -v y="$cpu" 'BEGIN { print x + y }')"; fi
    done
done
awk -v a="$sum_a" -v b="$sum_b" -v n="$runs" \
    'BEGIN { printf "mean cpu: A %.2f s, B %.2f s; B / A = %.2f\n", a / n, b / n, (a > 0 ? b / a : 0) }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
