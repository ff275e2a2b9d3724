#!/usr/bin/env bash
# Installs what is missing, builds the debug preset and starts the application over the
# demonstration world: its window and the "Simulated Tryad" window that plays the pad.
set -euo pipefail
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); on a headless machine run: xvfb-run -a ./run.sh" >&2
  exit 1
fi

./scripts/install-deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target quillbeam
exec build/debug/Sources/QuillbeamWispApp/quillbeam
