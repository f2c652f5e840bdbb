#!/usr/bin/env bash
# Proves the README's test command on a fresh, minimal Debian 12 machine:
# makes a minbase root with debootstrap, clones the current commit into it and
# runs the README's test line there, exactly as the README gives it, as root
# in a chroot of its own mount namespace. Only the pristine root is cached
# (a tarball outside the clone); nothing the set-up installs is ever kept.
# Also checks that the set-up leaves the root's apt sources byte for byte.
#
# With --file-managers, `make test-file-managers` follows in the same root as
# a step of its own (the file managers, their bindings, the drop-menu plugin).
#
# Usage: scripts/test-fresh.sh [--file-managers]   (as root; `make test-fresh`)
# Environment: VESK_FRESH_CACHE   where the pristine root is kept
#                                 (default /var/cache/veskzip-test-fresh)
#              VESK_FRESH_MIRROR  the Debian mirror (default: the machine's)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${VESK_FRESH_CACHE:-/var/cache/veskzip-test-fresh}
suite=bookworm
file_managers=0
if [ "${1-}" = "--file-managers" ]; then file_managers=1; fi

fail() { echo "test-fresh: $*" >&2; exit 1; }
phase_start=$SECONDS
phase() {
  local now=$SECONDS
  [ -n "${phase_name-}" ] && printf 'test-fresh: %-44s %4d s\n' "$phase_name" $((now - phase_start))
  phase_name=$1
  phase_start=$now
}

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, mounts and chroot); run it as root or with sudo"
command -v unshare > /dev/null || fail "needs unshare (util-linux)"
unshare --mount --propagation private true 2> /dev/null \
  || fail "cannot make a mount namespace here (no mounts allowed), so no chroot can be prepared"
test_line=$(sed -n 's/^Run all tests[^`]*`\([^`]*\)`.*/\1/p' "$here/README.md" | head -n 1)
[ -n "$test_line" ] || fail "README.md has no line \"Run all tests ... \`command\`\""
commit=$(git -C "$here" rev-parse HEAD) || fail "$here is not a git clone"
[ -z "$(git -C "$here" status --porcelain --untracked-files=no)" ] \
  || echo "test-fresh: note: uncommitted changes are not tested; the fresh root gets commit $commit"

mirror=${VESK_FRESH_MIRROR:-}
if [ -z "$mirror" ]; then
  . "$here/scripts/apt-temp-sources.sh"
  mirror=$(apt_temp_debian_sources deb main | sed -E 's/\[[^]]*\] //' | awk -v s="$suite" '$3 == s { print $2; exit }')
  mirror=${mirror:-http://deb.debian.org/debian}
fi

work=$(mktemp -d /var/tmp/veskzip-fresh.XXXXXX)
root=$work/root
cleanup() {
  local rc=$?
  # Processes left in the root (a server a test started) go first; the mounts
  # died with the namespace, so removing never reaches the machine's /dev.
  for p in /proc/[0-9]*; do
    if [ "$(readlink "$p/root" 2> /dev/null)" = "$root" ]; then kill -9 "${p#/proc/}" 2> /dev/null || true; fi
  done
  if grep -qF " $work/" /proc/self/mounts; then
    echo "test-fresh: mounts remain under $work; not removing it" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

phase "pristine root"
base=$cache/$suite-minbase.tar
if [ ! -f "$base" ]; then
  if ! command -v debootstrap > /dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  fi
  mkdir -p "$cache"
  debootstrap --variant=minbase "$suite" "$work/base" "$mirror" > "$work/debootstrap.log" 2>&1 \
    || { tail -n 20 "$work/debootstrap.log" >&2; fail "debootstrap failed (log above)"; }
  # A Debian 12 machine also follows its suite's updates and security fixes.
  security=${mirror%/debian}/debian-security
  case "$mirror" in */debian) ;; *) security=http://deb.debian.org/debian-security ;; esac
  printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
    "$mirror" "$suite" "$mirror" "$suite" "$security" "$suite" > "$work/base/etc/apt/sources.list"
  rm -rf "$work/base/var/cache/apt/archives/"*.deb "$work/base/var/lib/apt/lists/"*
  tar -C "$work/base" -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf --one-file-system "$work/base"
fi
mkdir "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"

phase "clone of $commit"
git clone -q --no-hardlinks "$here" "$root/root/veskzip"
git -C "$root/root/veskzip" checkout -q --detach "$commit"
git -C "$root/root/veskzip" remote remove origin

phase "README's test line in the fresh root"
echo "test-fresh: running \`$test_line\` in a fresh Debian 12 root ($(nproc) cores)"
cat > "$root/root/fresh-run.sh" << 'EOF'
set -u
cd /root/veskzip
sources() { sha256sum /etc/apt/sources.list; find /etc/apt/sources.list.d -type f -exec sha256sum {} + | sort; }
sources > /root/sources.before
bash -c "$1"
rc=$?
if [ "$rc" -eq 0 ] && [ "$2" = 1 ]; then
  start=$SECONDS
  echo "test-fresh: running \`make test-file-managers\` in the same root"
  make test-file-managers
  rc=$?
  echo "test-fresh: make test-file-managers took $((SECONDS - start)) s (exit $rc)"
fi
sources > /root/sources.after
echo "test-fresh: apt sources before the set-up:"; cat /root/sources.before
echo "test-fresh: apt sources after the set-up:"; cat /root/sources.after
if ! cmp -s /root/sources.before /root/sources.after; then
  echo "test-fresh: the set-up changed the machine's apt sources" >&2
  [ "$rc" -eq 0 ] && rc=1
fi
exit "$rc"
EOF
set +e
unshare --mount --propagation private -- /bin/bash -c '
  set -e
  root=$1 line=$2 file_managers=$3
  # The root is a mount point of its own, as / is on a machine (tests that
  # make their own mount namespace make / private first).
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash /root/fresh-run.sh "$line" "$file_managers"
' test-fresh "$root" "$test_line" "$file_managers"
rc=$?
set -e
phase ""
[ "$rc" -eq 0 ] || fail "the README's test line or make test-file-managers failed in the fresh root (exit $rc)"
echo "test-fresh: passed"
