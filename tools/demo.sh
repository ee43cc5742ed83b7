#!/usr/bin/env bash
# The README's main job (./run demo, after both builds): a simulated printer, its decoded status
# and firmware, first natively on Linux, then through the full Windows path under Wine: a real
# print queue on a Standard TCP/IP port, the library's routed status call, and firmware over the
# simulator's named pipe standing in for the USB print interface.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD

LINUX_TOOLS=build/linux/tools
WINDOWS_TOOLS=build/windows/tools
LINUX_ADDRESS=127.0.0.110
WINDOWS_ADDRESS=127.0.0.111
PIPE=tp7xx-demo
QUEUE="TP7xx Demo"
PORT="IP_$WINDOWS_ADDRESS"
LOGS=$(mktemp -d)

heading() { printf '\n=== %s\n' "$*"; }
# Shows a command the way a user would type it, then runs it.
show() {
  local shown=$1
  shift
  printf '$ %s\n' "$shown"
  "$@"
}
# Windows programs end their lines with CR LF.
wine_run() { "$ROOT/cmake/wine-run" "$@" | tr -d '\r'; }

sim_pids=()
queue_added=no
cleanup() {
  local status=$?
  set +e
  if [ "$queue_added" = yes ]; then
    wine_run "$WINDOWS_TOOLS/demo/tp7xx-demo-queue.exe" remove "$QUEUE" "$PORT" >/dev/null 2>&1
  fi
  if [ ${#sim_pids[@]} -gt 0 ]; then
    heading "stopping the simulators"
    for pid in "${sim_pids[@]}"; do
      kill -INT "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    done
    tr -d '\r' < "$LOGS/linux-sim.log" 2>/dev/null | grep stopped | sed 's/^/linux:   /'
    tr -d '\r' < "$LOGS/windows-sim.log" 2>/dev/null | grep stopped | sed 's/^/windows: /'
  fi
  rm -rf "$LOGS"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for program in "$LINUX_TOOLS/cli/tp7xx" "$LINUX_TOOLS/sim/tp7xx-sim" \
               "$WINDOWS_TOOLS/cli/tp7xx.exe" "$WINDOWS_TOOLS/sim/tp7xx-sim.exe" \
               "$WINDOWS_TOOLS/demo/tp7xx-demo-queue.exe"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; run ./run demo (it builds both targets first)" >&2
    exit 1
  fi
done

# Waits until the simulator has announced `count` channels, then prints its announcements.
wait_for_sim() {
  local log=$1 count=$2
  for _ in $(seq 300); do
    if [ "$(grep -c 'listening on' "$log" 2>/dev/null || true)" -ge "$count" ]; then
      tr -d '\r' < "$log"
      return 0
    fi
    sleep 0.1
  done
  echo "demo: the simulator did not start:" >&2
  cat "$log" >&2
  exit 1
}

heading "The demo: a simulated TP7xx printer, asked natively on Linux and then under Wine"
echo "tp7xx talks to tp7xx-sim over TCP and over the simulator's stand-in for the USB interface."

heading "Linux: starting the printer simulator on $LINUX_ADDRESS:9100 and a pseudo-terminal"
"$LINUX_TOOLS/sim/tp7xx-sim" --tcp "$LINUX_ADDRESS" --pty > "$LOGS/linux-sim.log" 2>&1 &
sim_pids+=($!)
wait_for_sim "$LOGS/linux-sim.log" 2
PTY=$(tr -d '\r' < "$LOGS/linux-sim.log" | sed -n 's|^listening on \(/dev/.*\)$|\1|p')

heading "Linux: the printer's status over TCP (TpNetworkDevice over TcpPrintDevice)"
show "tp7xx status --host $LINUX_ADDRESS" "$LINUX_TOOLS/cli/tp7xx" status --host "$LINUX_ADDRESS"

heading "Linux: the printer's firmware over the USB stand-in (TpDevice over UsbPrintDevice)"
show "tp7xx firmware --device $PTY" "$LINUX_TOOLS/cli/tp7xx" firmware --device "$PTY"

heading "Windows under Wine: preparing the prefix build/windows/wineprefix (slow only the first time)"
wine_run cmd /c exit >/dev/null 2>&1 || true
echo "ready"

heading "Windows: starting tp7xx-sim.exe on $WINDOWS_ADDRESS:9100 and \\\\.\\pipe\\$PIPE"
"$ROOT/cmake/wine-run" "$WINDOWS_TOOLS/sim/tp7xx-sim.exe" --tcp "$WINDOWS_ADDRESS" --pipe "$PIPE" \
  > "$LOGS/windows-sim.log" 2>&1 &
sim_pids+=($!)
wait_for_sim "$LOGS/windows-sim.log" 2

heading "Windows: a print queue on a Standard TCP/IP port, its address in the registry"
queue_added=yes
show "tp7xx-demo-queue.exe add \"$QUEUE\" $PORT $WINDOWS_ADDRESS" \
  wine_run "$WINDOWS_TOOLS/demo/tp7xx-demo-queue.exe" add "$QUEUE" "$PORT" "$WINDOWS_ADDRESS"
echo "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\$PORT:"
wine_run reg query \
  "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\$PORT" \
  /v IPAddress 2>/dev/null | grep IPAddress

heading "Windows: the library's status call for the queue (spooler, registry, TCP)"
show "tp7xx.exe status \"$QUEUE\" --network" \
  wine_run "$WINDOWS_TOOLS/cli/tp7xx.exe" status "$QUEUE" --network

heading "Windows: the printer's firmware over the named pipe standing in for USB"
show "tp7xx.exe firmware --device \\\\.\\pipe\\$PIPE" \
  wine_run "$WINDOWS_TOOLS/cli/tp7xx.exe" firmware --device "\\\\.\\pipe\\$PIPE"

heading "done: both printers answered"
