#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. With CI=true the sanitizer builds run too:
# AddressSanitizer with UndefinedBehaviorSanitizer over everything, ThreadSanitizer over the suites
# that run threads (Qt is not instrumented for it).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

run_preset() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" --output-on-failure
}

run_preset debug
if [ "${CI:-}" = "true" ]; then
  run_preset sanitize
  run_preset tsan
fi
