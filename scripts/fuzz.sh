#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers) in build-fuzz and runs every one for SECONDS (default 60),
# all at once.  A crash, a hang, a sanitizer report or a broken promise
# fails the run and prints the input that caused it.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]
#
# TARGET names pick some targets (compiler, loader, ...); the build folder
# is QUORIX_FUZZ_BUILD (default build-fuzz); QUORIX_WERROR=ON makes a
# warning an error.  A target starts from its seeds in fuzz/corpus/TARGET
# and from the files that fuzz/seeds.txt names for it.  Inputs found to add
# coverage collect in the build folder, never in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
build=${QUORIX_FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQUORIX_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_WERROR="${QUORIX_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorix_fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/*_fuzz; do
    [ -x "$bin" ] && targets+=("$(basename "$bin" _fuzz)")
  done
fi

# The files that fuzz/seeds.txt names for target $1, joined by commas.
seed_files() {
  local target folder extension file files=()
  while read -r target folder extension; do
    [ "$target" = "$1" ] || continue
    for file in "$root/$folder"/*"$extension"; do
      [ -f "$file" ] && files+=("$file")
    done
  done < <(grep -v '^#' fuzz/seeds.txt)
  local IFS=,
  echo "${files[*]}"
}

runs="$build/fuzz-runs"
mkdir -p "$runs"
declare -A pids
for name in "${targets[@]}"; do
  bin="$build/fuzz/${name}_fuzz"
  [ -x "$bin" ] || { echo "no fuzz target $name"; exit 2; }
  corpus="$build/fuzz-corpus/$name"
  artifacts="$runs/$name-artifacts"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  files=$(seed_files "$name")
  [ -n "$files" ] && seeds+=("-seed_inputs=$files")
  dict=()
  [ -f "fuzz/$name.dict" ] && dict+=("-dict=$root/fuzz/$name.dict")
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$runs/$name.log" 2>&1 &
  pids[$name]=$!
done

failed=0
for name in "${targets[@]}"; do
  status=0
  wait "${pids[$name]}" || status=$?
  # The target's own folder, left behind when it was stopped by a finding.
  rm -rf "/dev/shm/quorixfuzz/${pids[$name]}" "/tmp/quorixfuzz/${pids[$name]}"
  log="$runs/$name.log"
  artifacts="$runs/$name-artifacts"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "$name: ${execs:-?} executions in ${secs:-$seconds} seconds, no finding"
    continue
  fi
  failed=1
  echo "$name: FAILED (exit code $status); log in $log"
  grep -E 'ERROR:|Broken promise|SUMMARY|runtime error|deadly signal|timeout' "$log" | head -20 || true
  for input in "$artifacts"/*; do
    [ -f "$input" ] || continue
    echo "--- input that broke $name: $input ($(wc -c <"$input") bytes)"
    od -A x -t x1z -v "$input" | head -64
  done
  echo "Once fixed, keep each input under tests/fuzzregress/$name/ for the normal suite."
done
exit $failed
