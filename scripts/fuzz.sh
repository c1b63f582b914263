#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each, side by side, for
# FUZZ_SECONDS (default 60) over a copy of its seed corpus, so the repository is left as it is.
# Fails on any crash, leak, hang (10 s for one input), memory above 2 GB, or write outside the
# tar target's scratch folder; prints the executions each target reached.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
BUILD=build/fuzz
TARGETS=(tar flag versions validator lineedit)

# std::expected needs a clang whose concepts libstdc++ 12 accepts: 19 on Debian 12.
CC="${FUZZ_CC:-clang-19}"
CXX="${FUZZ_CXX:-clang++-19}"
# Its symbolizer, for readable stack traces in a report.
[ -x /usr/lib/llvm-19/bin/llvm-symbolizer ] && export PATH="/usr/lib/llvm-19/bin:$PATH"

mkdir -p "$BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
  -DZENDREL_BUILD_FUZZ=ON -DZENDREL_BUILD_TESTS=OFF >/dev/null
if ! cmake --build "$BUILD" --target "${TARGETS[@]/#/fuzz_}" >"$BUILD/fuzz-build.log" 2>&1; then
  cat "$BUILD/fuzz-build.log"
  exit 1
fi

# In memory where there is a tmpfs: the tar target runs twice as fast there.
base="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work="$(mktemp -d "$base/zendrel-fuzz.XXXXXX")"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

declare -A pids
for t in "${TARGETS[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts" "$work/$t/tmp"
  cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
  max_len=4096
  [ "$t" = tar ] && max_len=16384
  # Each target gets a TMPDIR of its own: the tar target's sentinel folder goes there.
  TMPDIR="$work/$t/tmp" ASAN_OPTIONS=detect_leaks=1 \
    "$BUILD/fuzz/fuzz_$t" "$work/$t/corpus" -max_total_time="$FUZZ_SECONDS" -timeout=10 \
    -rss_limit_mb=2048 -max_len="$max_len" -detect_leaks=1 -print_final_stats=1 \
    -artifact_prefix="$work/$t/artifacts/" >"$work/$t/log" 2>&1 &
  pids[$t]=$!
done

failed=0
for t in "${TARGETS[@]}"; do
  status=0
  wait "${pids[$t]}" || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log" | tail -1)"
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "fuzz_$t: FAILED (exit status $status) after ${execs:-?} executions"
    grep -E "ERROR|SUMMARY|fuzz_$t:|Test unit written|^==" "$work/$t/log" | head -40 || true
    for a in "$work/$t/artifacts"/*; do
      [ -f "$a" ] || continue
      mkdir -p "$BUILD/artifacts"
      cp "$a" "$BUILD/artifacts/$t-$(basename "$a")"
      echo "  input kept as $BUILD/artifacts/$t-$(basename "$a")"
    done
  else
    echo "fuzz_$t: ${execs:-?} executions in ${FUZZ_SECONDS} s, no fault"
  fi
done
exit "$failed"
