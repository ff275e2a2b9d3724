#!/usr/bin/env bash
# Fuzzes the readers of outside input with libFuzzer, each target for a bounded time. Not part of CI.
#
#   ./fuzz.sh [target ...]        every target when none is named (see Fuzz/CMakeLists.txt)
#   FUZZ_SECONDS=600 ./fuzz.sh    time per target, 60 s by default
#
# Builds with clang into build/fuzz (ASan and UBSan on). Each target's corpus grows in
# build/fuzz/corpus/<target>, starting from Fuzz/Seeds/<target>, Fuzz/Regressions/<target> and
# the stores' bad-input fixtures. An input that fails is left in build/fuzz/findings/<target>/:
# mend the fault, then copy the input to Fuzz/Regressions/<target>/ under a name that says what
# it shows, so that QuillbeamFuzzTests replays it from then on.
set -euo pipefail
cd "$(dirname "$0")"

seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(profileReader signatureReader actionReader deviceReader replyParser framing)

install_clang() {
  local needed=(clang libclang-rt-14-dev) missing=()
  for p in "${needed[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "fuzz: cannot install ${missing[*]}: not root and no sudo" >&2; exit 1; }
    as_root=(sudo)
  fi
  echo "fuzz: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

./scripts/install-deps.sh
install_clang

build=build/fuzz
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLBEAM_FUZZ=ON \
  -DQUILLBEAM_BUILD_TESTS=OFF \
  -DQUILLBEAM_BUILD_BENCHMARKS=OFF \
  -DQUILLBEAM_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$build" -j 8 --target $(printf 'fuzz-%s ' "${targets[@]}")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  seeds=(Fuzz/Seeds/"$target" Tests/QuillbeamWispCoreTests/Fixtures/unreadable)
  [ -d Fuzz/Regressions/"$target" ] && seeds+=(Fuzz/Regressions/"$target")
  echo "fuzz: $target for ${seconds}s"
  # Inputs worth probing (deep nesting, long texts) are larger than libFuzzer's default. The stack
  # is that of the worker the pad's replies are parsed on (512 KiB on the home platform), so a
  # recursion that only a big stack survives counts as a finding.
  if ! (ulimit -s 512 && exec "$build/Fuzz/fuzz-$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "${seeds[@]}") \
      >"$build/$target.log" 2>&1; then
    failed+=("$target")
    echo "fuzz: $target failed; see $build/$target.log and $findings/" >&2
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$build/$target.log" | tail -1 || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: nothing found"
