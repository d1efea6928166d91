#!/usr/bin/env bash
# Starts the system from a build's bin folder: the emulated keyboard when no real one is attached, the
# driver host, the resident service, then the configuration application. The service is started here
# rather than by the configuration application (whose own start of it then ends at once, as a second
# instance does), so that everything started here is stopped when this script ends: on Ctrl+C, or when
# the service, the driver host or the emulated keyboard ends.
set -uo pipefail
bin="$1"
started=()   # in start order; stopped in the reverse order
watched=()   # the processes whose end ends the run

stop_all() {
  local i p
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    p="${started[$i]}"
    kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
  done
}
trap stop_all EXIT
trap 'exit 130' INT TERM

missing=()
for prog in j6-keyboard zokeyd J6_Setting J6_Config; do
  [ -x "$bin/$prog" ] || missing+=("$prog")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "j6: not built yet: ${missing[*]}"
fi

real_keyboard_present() {
  local d
  for d in /sys/bus/usb/devices/*; do
    [ -r "$d/idVendor" ] || continue
    if [ "$(cat "$d/idVendor")" = "04d9" ] && [ "$(cat "$d/idProduct")" = "a059" ]; then return 0; fi
  done
  return 1
}

state_dir="${XDG_STATE_HOME:-$HOME/.local/state}/zomak"
mkdir -p "$state_dir"

if [ -x "$bin/j6-keyboard" ] && ! real_keyboard_present; then
  echo "j6: no keyboard attached; starting the emulated keyboard"
  "$bin/j6-keyboard" --state "$state_dir/keyboard.state" &
  started+=($!)
  watched+=($!)
fi
# The service finds the driver host's control device whenever it comes up, so nothing waits here.
if [ -x "$bin/zokeyd" ]; then
  "$bin/zokeyd" &
  started+=($!)
  watched+=($!)
fi
if [ -x "$bin/J6_Setting" ]; then
  "$bin/J6_Setting" &
  service=$!
  started+=($service)
  watched+=($service)
  sleep 0.3
  if ! kill -0 "$service" 2>/dev/null; then
    echo "j6: J6_Setting ended at once: it is already running in this session"
  fi
fi
if [ -x "$bin/J6_Config" ]; then
  "$bin/J6_Config" &
  started+=($!)
fi

if [ "${#started[@]}" -eq 0 ]; then
  echo "j6: nothing to start yet"
  exit 0
fi
echo "j6: running; press Ctrl+C to stop"
if [ "${#watched[@]}" -gt 0 ]; then
  wait -n "${watched[@]}"
else
  wait
fi
