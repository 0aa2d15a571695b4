#!/usr/bin/env bash
# Builds every libFuzzer target (*/fuzz/*_fuzz.cpp) with clang, ASan and UBSan in
# build-fuzz/ and runs each for a bounded time. A crash or sanitizer report fails
# the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-30}
dir=build-fuzz

mapfile -t sources < <(ls */fuzz/*_fuzz.cpp 2>/dev/null | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
targets=()
for s in "${sources[@]}"; do targets+=("$(basename "$s" .cpp)"); done

# libstdc++'s std::expected needs clang 16 or later; take CC/CXX when given, else
# the newest versioned clang installed, else plain clang.
if [ -z "${CXX:-}" ]; then
  CC=clang CXX=clang++
  for v in 21 20 19 18 17 16; do
    if command -v "clang++-$v" >/dev/null; then CC=clang-$v CXX=clang++-$v; break; fi
  done
fi
major=$("$CXX" -dumpversion | cut -d. -f1)
if [ "$major" -lt 16 ]; then
  echo "fuzzing needs clang 16 or later for std::expected (found $CXX $major)"
  exit 1
fi
echo "-- compiler $CXX ($major)"
CC=$CC CXX=$CXX cmake -S . -B "$dir" -G Ninja -DCORVANE_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The targets run side by side, each for the same time, so that the stage takes that time
# once whatever the number of targets.
pids=()
for s in "${sources[@]}"; do
  name=$(basename "$s" .cpp)
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  # Seeds: files kept beside the target in fuzz/corpus/<name>/, if any.
  seeds="$(dirname "$s")/corpus/$name"
  if [ -d "$seeds" ]; then cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
  echo "-- $name (${seconds}s)"
  (cd "$dir" && exec "./bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "corpus/$name") >"$dir/$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!sources[@]}"; do
  name=$(basename "${sources[$i]}" .cpp)
  if wait "${pids[$i]}"; then
    echo "-- $name: $(grep -E "^stat::number_of_executed_units" "$dir/$name.log" || echo "done")"
  else
    tail -n 60 "$dir/$name.log"
    echo "fuzz target $name failed (log: $dir/$name.log)"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing passed"
