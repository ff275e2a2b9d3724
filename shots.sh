#!/usr/bin/env bash
# Builds the debug preset and renders every screen state into build/shots/ (offscreen). An optional
# argument keeps only the shots whose file name contains it: ./shots.sh wordmark
set -euo pipefail
cd "$(dirname "$0")"

cmake --preset debug >/dev/null
cmake --build --preset debug --target quillbeam-shots -j 8
[ -z "${1:-}" ] && rm -rf build/shots
QT_QPA_PLATFORM=offscreen build/debug/Tests/quillbeam-shots build/shots "${1:-}"
