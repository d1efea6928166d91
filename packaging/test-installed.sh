#!/usr/bin/env bash
# Tries the Debian package as a user gets it: lintian and the AppStream validator pass over it, apt
# installs it, an ordinary user starts the installed emulated keyboard, driver host and service from
# /usr/bin and brings a setting onto the keyboard with the installed j6ctl; then the package is purged
# and nothing of it may be left outside that user's own files.
#
# usage: packaging/test-installed.sh J6_DEB   (as root: it installs and purges the package, and makes a
#                                              user for the test when there is none)
#
# Whatever happens, the machine is left as it was: the processes started here are stopped by their pid,
# the package is purged, and the test user and its files are removed (a user that was there before is
# kept; only the files made here go).
set -euo pipefail

deb="$(realpath "${1:?usage: test-installed.sh J6_DEB}")"
user="${J6_TEST_USER:-j6-package-test}"
package=j6
step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "test-installed: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "run it as root (it installs and purges $package)"
[ -f "$deb" ] || fail "no package $deb"
known() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv 'not-installed'; }
if known; then
  fail "$package is installed on this machine already; this test installs and purges it, so remove it first"
fi

work="$(mktemp -d /tmp/j6-package-test.XXXXXX)"
chmod 0755 "$work"
pids=()
made_user=0
installed=0

# The clean-up may run in the middle of a command whose output goes to a file: it writes to the
# script's own output, kept here.
exec 3>&1 4>&2
clean_up() {
  local status=$? i
  set +e
  exec 1>&3 2>&4
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null && wait "${pids[$i]}" 2>/dev/null
  done
  if [ "$installed" -eq 1 ] && known; then
    echo "test-installed: purging $package" >&2
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 -o Dpkg::Use-Pty=0 "$package" >/dev/null
  fi
  if [ "$made_user" -eq 1 ] && ! userdel "$user"; then
    echo "test-installed: the test user $user could not be removed; its processes:" >&2
    ps -u "$user" -o pid,cmd >&2
  fi
  rm -rf "$work"
  [ "$status" -eq 0 ] || echo "test-installed: FAILED" >&2
  exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

step "lintian"
lintian --info --fail-on error,warning "$deb"

step "appstreamcli validate --no-net"
dpkg-deb -x "$deb" "$work/contents"
metainfo=("$work"/contents/usr/share/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "the package holds no AppStream metainfo"
appstreamcli validate --no-net "${metainfo[@]}"
# And the metainfo together with the desktop entry and the icons it names, as the package installs them.
appstreamcli validate-tree --no-net "$work/contents"

step "test user $user"
if ! id -u "$user" >/dev/null 2>&1; then
  useradd --no-create-home --home-dir "$work/home" --shell /usr/sbin/nologin --user-group "$user"
  made_user=1
fi
uid="$(id -u "$user")"
gid="$(id -g "$user")"
home="$work/home"
mkdir -p "$home/runtime" "$home/config" "$home/data" "$home/state"
chmod 0700 "$home/runtime"
chown -R "$uid:$gid" "$home"
echo "uid $uid, home $home"

# What is on the system before: paths only, so that a purge that leaves anything behind shows.
snapshot_dirs=(/usr /etc /var/lib/systemd)
[ -L /lib ] || snapshot_dirs+=(/lib) # a system whose /lib is not a link into /usr
snapshot() { find "${snapshot_dirs[@]}" -xdev 2>/dev/null | LC_ALL=C sort; }
snapshot >"$work/before.txt"

step "apt-get install $deb"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 -o Dpkg::Use-Pty=0 "$deb"
dpkg-query -L "$package" | LC_ALL=C sort >"$work/package-files.txt"

# A command as the test user, in a session of its own that knows only these folders. setpriv and env
# replace themselves with the program, so a program started in the background has the pid in $!.
as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --reset-env
  env HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin
  XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  XDG_STATE_HOME="$home/state" QT_QPA_PLATFORM=offscreen)
started() { # <name> <command...>: starts it as the user in the background and remembers its pid
  local name="$1"
  shift
  "${as_user[@]}" "$@" >"$work/$name.log" 2>&1 &
  pids+=($!)
  echo "$name: pid $!"
}

step "the installed programs, as $user"
ctl() { "${as_user[@]}" /usr/bin/j6ctl "$@"; }
# The driver host and the service first: they run without a keyboard and take it when it arrives. Only
# the emulated keyboard is served: a real one attached to this machine is left alone.
started zokeyd /usr/bin/zokeyd --emulated-only
started J6_Setting /usr/bin/J6_Setting
without_keyboard() {
  local code=0
  ctl status >"$work/status.out" 2>&1 || code=$?
  [ "$code" -eq 4 ] && grep -q '^zokeyd: *running' "$work/status.out" && grep -q '^J6_Setting: *running' "$work/status.out"
}
poll() { # <seconds> <command...>: until the command succeeds
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >"$work/poll.out" 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      cat "$work/poll.out"
      return 1
    fi
    sleep 0.5
  done
  cat "$work/poll.out"
}
show_logs() {
  local log
  for log in "$work"/*.log; do
    echo "-- $(basename "$log")"
    cat "$log"
  done
}

if ! poll 60 without_keyboard; then
  cat "$work/status.out"
  show_logs
  fail "j6ctl status did not report zokeyd and J6_Setting running without a keyboard (exit status 4)"
fi
cat "$work/status.out"
state="$home/state/keyboard.state"
started j6-keyboard /usr/bin/j6-keyboard --serial PKG0001 --state "$state"
if ! poll 60 ctl status; then
  show_logs
  fail "j6ctl status did not report the keyboard, zokeyd and J6_Setting"
fi
ctl set A media:volume-up --no-apply
if ! poll 60 ctl apply --verify; then
  show_logs
  fail "j6ctl apply --verify failed"
fi

# Every program ran from the program folder, through the links in /usr/bin, and is still running.
for ((i = 0; i < ${#pids[@]}; i++)); do
  kill -0 "${pids[$i]}" 2>/dev/null || {
    show_logs
    fail "pid ${pids[$i]} ended early"
  }
  echo "pid ${pids[$i]}: $(readlink "/proc/${pids[$i]}/exe")"
  case "$(readlink "/proc/${pids[$i]}/exe")" in /usr/lib/j6/*) ;; *) fail "pid ${pids[$i]} is not in /usr/lib/j6" ;; esac
done

step "stopping the programs"
for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
  kill "${pids[$i]}"
  wait "${pids[$i]}" || fail "pid ${pids[$i]} did not end cleanly on SIGTERM"
done
pids=()
# The emulated keyboard kept what the service wrote: key A (position 10) sends Volume Up.
"${as_user[@]}" /usr/bin/j6-keyboard --show --state "$state" | tee "$work/keys.txt" | sed -n '11p'
sed -n '11p' "$work/keys.txt" | grep -q 'E9)' || fail "the keyboard's key A does not send Volume Up"
[ -f "$home/data/zomak/Profile.ini" ] || fail "no profiles in the user's data folder"

step "apt-get purge $package"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 -o Dpkg::Use-Pty=0 "$package"
installed=0
if known; then
  fail "dpkg still knows $package after the purge"
fi
# Nothing the package held is left, but the folders it shared with others.
left=0
while IFS= read -r path; do
  [ "$path" = "/." ] && continue
  if [ -e "$path" ] || [ -L "$path" ]; then
    grep -qxF "$path" "$work/before.txt" && continue
    echo "left behind: $path"
    left=1
  fi
done <"$work/package-files.txt"
# And nothing new anywhere else: what appeared meanwhile belongs to another package (something may have
# been installed on this machine in the meantime), or it is a leftover of this one.
snapshot >"$work/after.txt"
cat /var/lib/dpkg/info/*.list | LC_ALL=C sort -u >"$work/owned.txt"
LC_ALL=C comm -13 "$work/before.txt" "$work/after.txt" >"$work/new.txt"
if LC_ALL=C comm -23 "$work/new.txt" "$work/owned.txt" | sed 's/^/left behind: /' | grep .; then
  left=1
fi
[ "$left" -eq 0 ] || fail "the purge left files behind"
echo "nothing of $package is left in ${snapshot_dirs[*]}: none of the $(wc -l <"$work/package-files.txt")" \
  "paths it held but shared folders, and the $(wc -l <"$work/new.txt") paths that appeared meanwhile" \
  "belong to other packages"
echo "test-installed: passed"
