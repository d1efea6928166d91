#!/usr/bin/env bash
# Starts the system from a build's bin folder: the emulated keyboard when no real one is attached,
# the driver host, then the service and the configuration application. Every process started here
# is stopped when this script ends.
set -uo pipefail
bin="$1"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT INT TERM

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
  pids+=($!)
fi
if [ -x "$bin/zokeyd" ]; then
  "$bin/zokeyd" &
  pids+=($!)
fi
if [ -x "$bin/J6_Config" ]; then
  "$bin/J6_Config" &
  pids+=($!)
elif [ -x "$bin/J6_Setting" ]; then
  "$bin/J6_Setting" &
  pids+=($!)
fi

if [ "${#pids[@]}" -eq 0 ]; then
  echo "j6: nothing to start yet"
  exit 0
fi
echo "j6: running; press Ctrl+C to stop"
wait -n "${pids[@]}"
