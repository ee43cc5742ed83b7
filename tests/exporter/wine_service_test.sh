#!/usr/bin/env bash
# The Windows exporter under Wine as an administrator runs it: installed as the service
# tp7xx-exporter, started, asked to reload (a bad targets file kept out, a good one taken) and
# stopped through the service manager, then removed; while it runs, promtool accepts its
# /metrics, and its log (%ProgramData%\tp7xx\exporter.log) tells its start, the bad file's line
# and reason, and its end.
#   wine_service_test.sh TP7XX.EXE WINE-RUN
set -euo pipefail
exe=$1
wine_run=$2
port=9712
# Two test runs at once share the machine's loopback, and this script cannot hold a block of
# the tests' own (fakes/test_addresses.h) for the service: the exporter listens on the first of
# two addresses the Python package's simulated printers would choose now, and its printer is the
# second, where nobody listens.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
read -r address printer < <(PYTHONPATH=$top/python/src PYTHONDONTWRITEBYTECODE=1 python3 -c \
  'from tp7xx.simulator import free_block; print(*free_block(2))') || true
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -n "${address:-}" ] || fail "no free loopback address for the service"
work=$(mktemp -d)
cleanup() {
  "$wine_run" "$exe" exporter --service remove >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
command -v promtool >/dev/null || { echo "promtool is not installed (Debian's prometheus package): skipped"; exit 0; }
"$wine_run" "$exe" exporter --service remove >/dev/null 2>&1 || true
log=$("$wine_run" winepath -u 'C:\ProgramData\tp7xx\exporter.log' 2>/dev/null | tr -d '\r')
[ -n "$log" ] || fail "winepath gave no path for the service's log"
rm -f "$log"
targets="$work/targets"
echo "--host $printer site=wine" >"$targets"
targets_windows=$("$wine_run" winepath -w "$targets" 2>/dev/null | tr -d '\r')
reload() {
  "$wine_run" "$exe" exporter --service reload >"$work/reload" 2>&1 || fail "reload: $(cat "$work/reload")"
  for _ in $(seq 50); do
    curl -sf -m 2 "http://$address:$port/metrics" -o "$work/metrics" &&
      grep -q "^tp7xx_exporter_config_last_reload_successful $1" "$work/metrics" && return
    sleep 0.2
  done
  fail "the reload gauge did not become $1"
}

"$wine_run" "$exe" exporter --service install --targets "$targets_windows" \
  --web.listen-address "$address:$port" --interval 200 >"$work/install" 2>&1 ||
  fail "install: $(cat "$work/install")"
grep -q 'installed the service tp7xx-exporter' "$work/install" || fail "install said: $(cat "$work/install")"
"$wine_run" net start tp7xx-exporter >"$work/start" 2>&1 || fail "net start: $(cat "$work/start")"
for _ in $(seq 100); do
  curl -sf -m 2 "http://$address:$port/metrics" -o "$work/metrics" && break
  sleep 0.2
done
[ -s "$work/metrics" ] || fail "the service served no /metrics"
grep -q "^tp7xx_up{printer=\"$printer\",route=\"host\",site=\"wine\"}" "$work/metrics" ||
  fail "no printer in /metrics: $(grep '^tp7xx_up' "$work/metrics")"
promtool check metrics <"$work/metrics" >"$work/promtool" 2>&1 || fail "promtool: $(cat "$work/promtool")"
grep -q 'tp7xx exporter service: started' "$log" || fail "the log has no start: $(cat "$log")"

echo "--bogus" >"$targets"
reload 0
grep -q ":1: .*--bogus" "$log" || fail "the log does not tell the bad line: $(cat "$log")"
grep -q "^tp7xx_up{printer=\"$printer\",route=\"host\",site=\"wine\"}" "$work/metrics" ||
  fail "the printer went with the bad file"
echo "--host $printer site=wine" >"$targets"
reload 1

"$wine_run" net stop tp7xx-exporter >"$work/stop" 2>&1 || fail "net stop: $(cat "$work/stop")"
for _ in $(seq 50); do
  curl -s -m 1 "http://$address:$port/metrics" >/dev/null 2>&1 || break
  sleep 0.2
done
curl -s -m 1 "http://$address:$port/metrics" >/dev/null 2>&1 && fail "still serving after net stop"
for _ in $(seq 50); do
  grep -q 'tp7xx exporter service: ended with exit status 0' "$log" && break
  sleep 0.2
done
grep -q 'tp7xx exporter service: ended with exit status 0' "$log" || fail "the log has no end: $(cat "$log")"

"$wine_run" "$exe" exporter --service remove >"$work/remove" 2>&1 || fail "remove: $(cat "$work/remove")"
grep -q 'removed the service tp7xx-exporter' "$work/remove" || fail "remove said: $(cat "$work/remove")"
echo "the service was installed, served /metrics that promtool accepts, kept a bad targets file out"
echo "and took a good one, logged it, stopped and was removed"
