#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. With CI=true the sanitizer build runs too.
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
fi
