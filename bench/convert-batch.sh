#!/usr/bin/env bash
# Converts a batch of 8 files of 3 hours of 1 Hz NovAtel RANGECMP data (the
# input of bench/convert-day.sh, cut to 3 hours) to RINEX 3.02, once with
# -j 1 and once with -j 2, and prints the speed-up of the second. The -j 1
# run keeps each file on one thread (--format-threads 1), so the figure is
# that of files in parallel alone; the -j 1 run with the default (each file
# formatting on two threads) is printed beside it.
#
#   bench/convert-batch.sh [FILES] [HOURS]     (default 8 and 3)
#
# Environment: BUILD (Release build folder, default build-bench), WORK (scratch
# folder, default a new temporary folder, removed at the end unless given),
# RUNS (runs of each, taken in turns; the median is printed; default 5).
set -euo pipefail

FILES=${1:-8}
HOURS=${2:-3}
source "$(dirname "$0")/common.sh"
mkdir -p "$WORK/in"

"$BUILD/bin/make_day_stream" "$WORK/in/S0010815.NOV" "$HOURS"
for i in $(seq 2 "$FILES"); do cp "$WORK/in/S0010815.NOV" "$WORK/in/$(printf 'S%03d0815.NOV' "$i")"; done
sync

now() { date +%s.%N; }
run() {  # prints the wall seconds of one conversion of the batch
  rm -rf "$WORK/out"
  # No run pays for writing back the previous run's files.
  sync
  local start
  start=$(now)
  "$BUILD/bin/morvex" convert -r 3.02 -o "$WORK/out" "$@" "$WORK"/in/*.NOV >/dev/null
  echo "$(now) - $start" | bc -l
}

: >"$WORK/j1"; : >"$WORK/j1split"; : >"$WORK/j2"
for _ in $(seq "$RUNS"); do
  run -j 1 --format-threads 1 >>"$WORK/j1"
  run -j 2 >>"$WORK/j2"
  run -j 1 >>"$WORK/j1split"
done
j1=$(median <"$WORK/j1")
j2=$(median <"$WORK/j2")
j1split=$(median <"$WORK/j1split")

printf 'files:                       %d of %d hours (%d bytes each)\n' "$FILES" "$HOURS" \
  "$(stat -c %s "$WORK/in/S0010815.NOV")"
printf 'runs:                        %d of each, medians\n' "$RUNS"
printf -- '-j 1, one thread a file:      %.2f s\n' "$j1"
printf -- '-j 1, two threads a file:     %.2f s\n' "$j1split"
printf -- '-j 2:                         %.2f s\n' "$j2"
printf 'speed-up of -j 2:            %.2f (target >= 1.7 on two idle cores)\n' \
  "$(echo "$j1 / $j2" | bc -l)"
