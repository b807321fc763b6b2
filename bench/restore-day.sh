#!/usr/bin/env bash
# Reads a day of 1 Hz Compact RINEX (3.02, the file bench/convert-day.sh's
# input gives with --hatanaka) through Morvex's text source and through
# CRX2RNX, the reference restorer, in turns, and prints their times and the
# ratio (Morvex / CRX2RNX; below 1 is faster). Both restored texts must be
# equal line for line first.
#
#   bench/restore-day.sh [HOURS]        (default 24)
#
# Environment: BUILD (Release build folder, default build-bench), WORK (scratch
# folder), RUNS (default 5), CRX2RNX (default /work/tools/rnxcmp/crx2rnx).
set -euo pipefail

HOURS=${1:-24}
source "$(dirname "$0")/common.sh"
CRX2RNX=${CRX2RNX:-/work/tools/rnxcmp/crx2rnx}
cmake --build "$BUILD" --target restore_rinex -j2 >/dev/null

CRX="$WORK/compact/DAY0815.13D"
if [[ ! -f "$CRX" ]]; then
  "$BUILD/bin/make_day_stream" "$WORK/DAY0815.NOV" "$HOURS"
  "$BUILD/bin/morvex" convert -r 3.02 --hatanaka -o "$WORK/compact" "$WORK/DAY0815.NOV" >/dev/null
  rm -f "$WORK/DAY0815.NOV"
fi
# CRX2RNX reads LF lines.
tr -d '\r' <"$CRX" >"$WORK/day.crx"
"$BUILD/bin/restore_rinex" "$WORK/day.crx" >"$WORK/morvex.rnx"
"$CRX2RNX" - <"$WORK/day.crx" >"$WORK/crx2rnx.rnx"
cmp "$WORK/morvex.rnx" "$WORK/crx2rnx.rnx"
echo "restored: $(wc -l <"$WORK/morvex.rnx") lines, equal"

: >"$WORK/ratios"
for _ in $(seq "$RUNS"); do
  a=$( { /usr/bin/time -f '%e' "$BUILD/bin/restore_rinex" "$WORK/day.crx" >/dev/null; } 2>&1)
  b=$( { /usr/bin/time -f '%e' sh -c "\"$CRX2RNX\" - <\"$WORK/day.crx\" >/dev/null"; } 2>&1)
  echo "$a $b" >>"$WORK/ratios"
done
morvex_s=$(awk '{print $1}' "$WORK/ratios" | median)
crx2rnx_s=$(awk '{print $2}' "$WORK/ratios" | median)
ratio=$(awk '$2 > 0 {print $1 / $2}' "$WORK/ratios" | median)
echo "Morvex ${morvex_s} s, CRX2RNX ${crx2rnx_s} s (medians of $RUNS runs in turns); ratio ${ratio}"
