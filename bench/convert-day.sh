#!/usr/bin/env bash
# Converts a whole day of 1 Hz NovAtel RANGECMP data (GPS, GLONASS, BeiDou, 30
# satellites on two frequencies, made with the test-stream builder) to RINEX
# 3.02 and compares the wall time with plain copies of the same bytes.
#
#   bench/convert-day.sh [HOURS]        (default 24)
#
# Environment: BUILD (Release build folder, default build-bench), WORK (scratch
# folder, default a new temporary folder, removed at the end unless given),
# OPTIONS (more options of the conversion, such as "--hatanaka --gzip").
#
# With OPTIONS the plain conversion of the same day runs too, in turns with
# the others, and the script prints the ratio of the two; with --gzip it also
# checks every gzip file with gzip -t and compares its size with gzip -6 of
# the same text.
set -euo pipefail

HOURS=${1:-24}
source "$(dirname "$0")/common.sh"

INPUT="$WORK/DAY0815.NOV"
"$BUILD/bin/make_day_stream" "$INPUT" "$HOURS"
rm -rf "$WORK/out" "$WORK/copy"
mkdir -p "$WORK/copy"
sync

now() { date +%s.%N; }

# The machine is shared: RUNS runs of each, in turns; medians and bests.
: >"$WORK/convert_runs"
: >"$WORK/copy_runs"
: >"$WORK/plain_runs"
convert_s=""
copy_s=""
# Each conversion starts alike: no output of the other left, nothing dirty
# still being written back on the second core.
clean() {
  rm -rf "$WORK/plain" "$WORK/out" "$WORK/copy"
  mkdir -p "$WORK/copy"
  sync
}
for run in $(seq "$RUNS"); do
  if [[ -n "${OPTIONS:-}" ]]; then
    clean
    start=$(now)
    /usr/bin/time -v -o "$WORK/time_plain.txt" "$BUILD/bin/morvex" convert -r 3.02 -o "$WORK/plain" "$INPUT" >/dev/null
    echo "$(now) - $start" | bc -l >>"$WORK/plain_runs"
  fi
  clean
  start=$(now)
  /usr/bin/time -v -o "$WORK/time.txt" "$BUILD/bin/morvex" convert -r 3.02 ${OPTIONS:-} -o "$WORK/out" "$INPUT" >"$WORK/convert.txt"
  t=$(echo "$(now) - $start" | bc -l)
  echo "$t" >>"$WORK/convert_runs"
  if [[ -z "$convert_s" ]] || (( $(echo "$t < $convert_s" | bc -l) )); then convert_s=$t; fi

  sync
  start=$(now)
  cp "$INPUT" "$WORK/copy/"
  cp "$WORK"/out/* "$WORK/copy/"
  t=$(echo "$(now) - $start" | bc -l)
  echo "$t" >>"$WORK/copy_runs"
  if [[ -z "$copy_s" ]] || (( $(echo "$t < $copy_s" | bc -l) )); then copy_s=$t; fi
done

input_bytes=$(stat -c %s "$INPUT")
output_bytes=$(cat "$WORK"/out/* | wc -c)
peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")

cat "$WORK/convert.txt"
printf 'hours:             %s\n' "$HOURS"
printf 'input:             %d bytes (%.1f MB)\n' "$input_bytes" "$(echo "$input_bytes / 1000000" | bc -l)"
printf 'output:            %d bytes (%.1f MB)\n' "$output_bytes" "$(echo "$output_bytes / 1000000" | bc -l)"
convert_median=$(median <"$WORK/convert_runs")
copy_median=$(median <"$WORK/copy_runs")
printf 'conversion:        %.2f s median, %.2f s best of %d\n' "$convert_median" "$convert_s" "$RUNS"
printf 'cp of both:        %.2f s median, %.2f s best\n' "$copy_median" "$copy_s"
cp_target="(target <= 3)"
[[ -n "${OPTIONS:-}" ]] && cp_target="(the target of 3 is that of the plain conversion)"
printf 'ratio:             %.2f of medians, %.2f of bests %s\n' \
  "$(echo "$convert_median / $copy_median" | bc -l)" "$(echo "$convert_s / $copy_s" | bc -l)" \
  "$cp_target"
printf 'peak RSS:          %d kB\n' "$peak_kb"
if [[ -n "${OPTIONS:-}" ]]; then
  plain_median=$(median <"$WORK/plain_runs")
  printf 'plain conversion:  %.2f s median (without %s)\n' "$plain_median" "$OPTIONS"
  printf 'ratio to plain:    %.2f of medians (targets: <= 2.5 for --hatanaka --gzip, <= 1.15 for --qc)\n' \
    "$(echo "$convert_median / $plain_median" | bc -l)"
fi
gz_files=("$WORK"/out/*.gz)
if [[ -e "${gz_files[0]}" ]]; then
  gzip -t "${gz_files[@]}" && echo "gzip -t:           every file accepted"
  ours=0
  reference=0
  for f in "${gz_files[@]}"; do
    ours=$((ours + $(stat -c %s "$f")))
    reference=$((reference + $(gzip -dc "$f" | gzip -6 | wc -c)))
  done
  printf 'gzip -6 of text:   %d bytes; ours %+.2f %% (target within 1.5 %%)\n' "$reference" \
    "$(echo "100 * ($ours - $reference) / $reference" | bc -l)"
fi
