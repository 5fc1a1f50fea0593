#!/usr/bin/env bash
# Runs one end-to-end test script under a virtual display, with a private home, XDG folders and
# temporary folder, so the real programs touch nothing of the machine's user.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
script=$(realpath "$1")
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaravine-e2e.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/home" "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"

export HOME="$work/home"
export XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache"
export XDG_STATE_HOME="$work/home/.local/state"
export XDG_RUNTIME_DIR="$work/runtime"
export TMPDIR="$work/tmp"
export TESSARAVINE_E2E_WORK="$work"
# Less memory and a faster start under Xvfb; no accessibility bus to look for.
export WEBKIT_DISABLE_DMABUF_RENDERER=1
export NO_AT_BRIDGE=1
export PYTHONPATH="$here/lib${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1
unset DISPLAY WAYLAND_DISPLAY TESSARAVINE_INSTANCE XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID \
  TESSARAVINE_TEST_HOOKS TESSARAVINE_TEST_ASSETS APPDATA LOCALAPPDATA

# The server picks a free display itself (-displayfd): choosing a number first and starting the
# server after, as xvfb-run -a does, lets two tests that start at once take the same number, and the
# one whose server lost then talks to the other's until that one ends.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
if ! read -r -t 30 display <"$work/displayfd" || [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

status=0
python3 "$script" "$@" || status=$?
exit "$status"
