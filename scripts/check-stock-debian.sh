#!/usr/bin/env bash
# Tries the two commands as a new user would on a stock Debian 12: a minimal bookworm root file
# system with only git and make added, a fresh clone of this checkout's current commit, then
# `make test` and `make run` inside it. Runs as root (debootstrap, chroot and mounts need it);
# takes a while and downloads a lot, so `make test` does not run it.
#
#   scripts/check-stock-debian.sh [FOLDER]   (default: chroot-debian beside the checkout)
#
# Commit first: the clone takes HEAD, not the work tree. The folder is made afresh each time.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
target=$(realpath -m "${1:-$(dirname "$repo")/chroot-debian}")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
jobs=${JOBS:-4}
started=$SECONDS

say() { printf '\n== %s (%d s)\n' "$*" $((SECONDS - started)); }

if [ "$(id -u)" -ne 0 ]; then
  echo "Run as root: debootstrap, chroot and the mounts need it." >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  say "Installing debootstrap on this machine"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq debootstrap >/dev/null
fi

# Processes left inside the root file system (a failed test's helpers) keep its /dev busy.
stop_leftovers() {
  local p
  for p in /proc/[0-9]*; do
    if [ "$(readlink "$p/root" 2>/dev/null)" = "$target" ]; then kill "${p#/proc/}" 2>/dev/null || true; fi
  done
}
unmount_all() {
  if mountpoint -q "$target"; then
    stop_leftovers
    umount -R "$target" 2>/dev/null || { sleep 2; umount -R -l "$target"; }
  fi
}
# Never remove a folder with the machine's /dev or /proc still mounted inside it.
remove_target() {
  unmount_all
  if findmnt -rn -o TARGET | grep -q "^$target\(/\|$\)"; then
    echo "Something is still mounted under $target; not removing it." >&2
    exit 1
  fi
  rm -rf "$target"
}

app_pid=
finish() {
  local status=$?
  if [ -n "$app_pid" ]; then kill -- "-$app_pid" 2>/dev/null || true; fi
  unmount_all
  printf '\n== Finished with status %d after %d s\n' "$status" $((SECONDS - started))
}
trap finish EXIT

say "Debian 12 root file system in $target"
remove_target
debootstrap --variant=minbase --include=git,make,ca-certificates bookworm "$target" "$mirror" >/dev/null
# What an installed Debian 12 reads: the release with its updates and security updates.
cat >"$target/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security_mirror bookworm-security main
EOF
# The registries are reached as from this machine: its resolver and certificate authorities.
cp --remove-destination /etc/resolv.conf "$target/etc/resolv.conf"
cp /etc/ssl/certs/ca-certificates.crt "$target/etc/ssl/certs/ca-certificates.crt"

# What an installed system has and debootstrap leaves out: localhost, which the page's test
# server listens on.
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$target/etc/hosts"

# The root must be a mount point, as on an installed system: the web view's sandbox (bubblewrap)
# remounts it.
mount --bind "$target" "$target"
mount -t proc proc "$target/proc"
mount --rbind /sys "$target/sys" && mount --make-rslave "$target/sys"
mount --rbind /dev "$target/dev" && mount --make-rslave "$target/dev"

in_chroot() {
  chroot "$target" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

in_chroot apt-get update -qq
in_chroot sh -c "dpkg-query -W -f='\${Package}\n' | sort" >"$target/root/packages-before"

say "Fresh clone of $(git -C "$repo" rev-parse --short HEAD)"
git clone --quiet --no-local "$repo" "$target/root/tessaravine"
git -C "$target/root/tessaravine" checkout --quiet --detach "$(git -C "$repo" rev-parse HEAD)"

say "make test"
in_chroot sh -c "cd /root/tessaravine && make test JOBS=$jobs" 2>&1 | tee "$target/root/first-run.log"

say "make test again: installs and fetches nothing"
in_chroot sh -c "cd /root/tessaravine && make test JOBS=$jobs" >"$target/root/second-run.log" 2>&1 ||
  { cat "$target/root/second-run.log"; exit 1; }
if grep -E '^(Installing|Fetching)' "$target/root/second-run.log"; then
  echo "The second run installed something." >&2
  exit 1
fi

say "make run, until the program answers on its control socket"
mkdir -p "$target/tmp/run-check"
setsid chroot "$target" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 TMPDIR=/tmp/run-check \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  sh -c 'cd /root/tessaravine && exec make run' >"$target/tmp/run-check.log" 2>&1 &
app_pid=$!
in_chroot TMPDIR=/tmp/run-check python3 - <<'EOF' || { cat "$target/tmp/run-check.log"; exit 1; }
import json, socket, sys, time
path = "/tmp/run-check/tessaravine/control.sock"
deadline = time.monotonic() + 120
while True:
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(path)
            s.sendall(b'{"id":1,"method":"ping"}\n')
            reply = json.loads(s.makefile("rb").readline())
            print("The program answers ping:", reply)
            sys.exit(0 if "result" in reply else 1)
    except (FileNotFoundError, ConnectionRefusedError):
        if time.monotonic() > deadline:
            sys.exit("The program did not start within 120 s.")
        time.sleep(0.5)
EOF
kill -- "-$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=

say "What the project installed"
in_chroot sh -c "dpkg-query -W -f='\${Package}\n' | sort" >"$target/root/packages-after"
added=$(comm -13 "$target/root/packages-before" "$target/root/packages-after")
echo "Debian packages: $(wc -l <<<"$added") added to the $(wc -l <"$target/root/packages-before") of the stock system"
grep -E '^(Installing|Fetching)' "$target/root/first-run.log"
echo "Pinned Node: $(cat "$target/root/tessaravine/.tools/node/pin"), $(du -sh "$target/root/tessaravine/.tools/node" | cut -f1) unpacked"
echo "web/node_modules: $(du -sh "$target/root/tessaravine/web/node_modules" | cut -f1)"
echo "The list of added packages: $target/root/packages-added"
printf '%s\n' "$added" >"$target/root/packages-added"
