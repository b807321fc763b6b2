#!/usr/bin/env bash
# Reads a day of 1 Hz RINEX 3.02 as input (the observation file that
# bench/convert-day.sh writes, with its navigation file beside it) and prints
# the reading speed and the peak resident size, against the compact size of
# its epochs (64 bytes a record and 136 a satellite: what the reader keeps).
#
#   bench/read-day.sh [HOURS]        (default 24)
#
# Environment: BUILD (Release build folder, default build-bench), WORK (scratch
# folder, default a new temporary folder, removed at the end unless given),
# RUNS (runs; the median time and the largest peak are printed; default 5).
set -euo pipefail

HOURS=${1:-24}
source "$(dirname "$0")/common.sh"

OBS="$WORK/rinex/DAY0815.13O"
if [[ ! -f "$OBS" ]]; then
  "$BUILD/bin/make_day_stream" "$WORK/DAY0815.NOV" "$HOURS"
  "$BUILD/bin/morvex" convert -r 3.02 -o "$WORK/rinex" "$WORK/DAY0815.NOV" >/dev/null
  rm -f "$WORK/DAY0815.NOV"
fi
sync

: >"$WORK/seconds"
peak_kb=0
for _ in $(seq "$RUNS"); do
  /usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$BUILD/bin/morvex" convert "$OBS" >"$WORK/read.txt"
  read -r seconds kb <"$WORK/time.txt"
  echo "$seconds" >>"$WORK/seconds"
  ((kb > peak_kb)) && peak_kb=$kb
done
seconds=$(median <"$WORK/seconds")

bytes=$(stat -c %s "$OBS")
# Records and satellite lines of the body: what the reader keeps of them.
read -r epochs satellites < <(awk 'body && /^>/ {e++; next} body {s++} /END OF HEADER/ {body = 1}
                                   END {print e, s}' "$OBS")
compact=$((64 * epochs + 136 * satellites))

grep -v '^ ' "$WORK/read.txt" | head -2
printf 'input:             %d bytes (%.1f MB), %d epochs, %d satellite lines\n' "$bytes" \
  "$(echo "$bytes / 1000000" | bc -l)" "$epochs" "$satellites"
printf 'read (median):     %.2f s, %.0f MB/s (target >= 150)\n' "$seconds" \
  "$(echo "$bytes / 1000000 / $seconds" | bc -l)"
printf 'compact epochs:    %.1f MB\n' "$(echo "$compact / 1000000" | bc -l)"
printf 'peak RSS:          %.1f MB, %.2f x the compact epochs (target < 2)\n' \
  "$(echo "$peak_kb * 1024 / 1000000" | bc -l)" "$(echo "$peak_kb * 1024 / $compact" | bc -l)"
