# Shared by the bench scripts (sourced, not run): the Release build of the
# converter and the day generator in BUILD, a scratch folder in WORK, and the
# median of the numbers on standard input.
#
# Environment: BUILD (default build-bench), WORK (default a new temporary
# folder, removed at the end unless given), RUNS (default 5).

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
RUNS=${RUNS:-5}
if [[ -z "${WORK:-}" ]]; then
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMORVEX_TESTS=ON -DMORVEX_BENCH=ON >/dev/null
cmake --build "$BUILD" --target morvex make_day_stream -j2 >/dev/null

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
