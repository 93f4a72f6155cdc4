#!/usr/bin/env bash
# packaging/remove-system in a mount namespace of its own, on a tmpfs, so that no mount or removal reaches
# anything outside the test. A bind-mounted folder stands for the host's /dev. Fails with a sentence at the
# first fault. usage: remove_system_test.sh REMOVE_SYSTEM
set -euo pipefail
remove_system=$(realpath -e "$1")
if [ -z "${REMOVE_SYSTEM_TEST_NAMESPACE:-}" ]; then
  own_root=()
  [ "$(id -u)" = 0 ] || own_root=(--user --map-root-user)
  if unshare "${own_root[@]}" --mount true 2>/dev/null; then
    REMOVE_SYSTEM_TEST_NAMESPACE=1 exec unshare "${own_root[@]}" --mount --propagation private "$0" "$remove_system"
  fi
  # In a chroot (a fresh machine's test runs in one) the root is no mount point, so no private namespace can
  # be had; as root the test then mounts where it is: every mount lies inside its own tmpfs, the folder
  # bound as dev is its own, and the end takes them all off.
  [ "$(id -u)" = 0 ] ||
    { echo "remove_system_test: needs a mount namespace of its own (unshare --mount), which this machine refuses" >&2; exit 1; }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qelmorla_remove_system.XXXXXX")
busy=
finish() {
  [ -z "$busy" ] || kill "$busy" 2>/dev/null || true
  umount --recursive --lazy "$work" 2>/dev/null || true
  rmdir "$work"
}
trap finish EXIT
mount -t tmpfs remove_system_test "$work"
fail() {
  echo "remove_system_test: $*" >&2
  exit 1
}

host_dev=$work/host_dev
system=$work/system
mkdir -p "$host_dev/pts"
touch "$host_dev/null"
# A system with /dev bound from outside, a file system on dev/pts inside that, and one on proc.
make_system() {
  mkdir -p "$system/dev" "$system/proc" "$system/etc"
  touch "$system/etc/passwd"
  mount --bind "$host_dev" "$system/dev"
  mount -t tmpfs pts "$system/dev/pts"
  mount -t tmpfs proc "$system/proc"
}

make_system
"$remove_system" "$system" || fail "it failed on a system whose mounts could all come off"
[ ! -e "$system" ] || fail "the system folder is still there after its mounts came off"
[ -e "$host_dev/null" ] || fail "removing the system took a file from the folder bound on its dev"

make_system
"$remove_system" --unmount-only "$system" >/dev/null || fail "--unmount-only failed"
[ -e "$system/etc/passwd" ] || fail "--unmount-only removed the system"
! mountpoint -q "$system/dev" || fail "--unmount-only left dev mounted"
"$remove_system" "$system"

# A process working in dev keeps that mount busy: the system stays, and the message names the mount.
make_system
(cd "$system/dev/pts" && exec sleep 600) &
busy=$!
until [ "$(readlink "/proc/$busy/cwd")" = "$system/dev/pts" ]; do sleep 0.01; done
if message=$("$remove_system" "$system" 2>&1); then fail "it passed while dev/pts was busy"; fi
[ -e "$host_dev/null" ] || fail "with a mount left, removing the system took a file from the folder bound on its dev"
[ -e "$system/etc/passwd" ] || fail "with a mount left, the system was removed in part"
grep -qx "  $system/dev/pts" <<<"$message" || fail "the message does not name dev/pts: $message"
grep -q "still mounted, so $system stays" <<<"$message" || fail "the message does not say the system stays: $message"
kill "$busy"
wait "$busy" || true
busy=
"$remove_system" "$system" || fail "it failed once dev/pts was free again"
[ ! -e "$system" ] || fail "the system folder is still there once its mounts came off"
echo "remove_system_test: ok"
