#!/usr/bin/env bash
# Starts the built program; without a display, inside a virtual one.
set -euo pipefail
program=$1; shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$@"
fi
exec "$program" "$@"
