#!/usr/bin/env bash
# The Windows exporter under Wine as an administrator runs it: installed as the service
# tp7xx-exporter, started, asked to reload and stopped through the service manager, then
# removed; while it runs, promtool accepts its /metrics.
#   wine_service_test.sh TP7XX.EXE WINE-RUN ADDRESS
set -euo pipefail
exe=$1
wine_run=$2
address=$3
port=9712
work=$(mktemp -d)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cleanup() {
  "$wine_run" "$exe" exporter --service remove >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
command -v promtool >/dev/null || { echo "promtool is not installed (Debian's prometheus package): skipped"; exit 0; }
"$wine_run" "$exe" exporter --service remove >/dev/null 2>&1 || true

"$wine_run" "$exe" exporter --service install --host 127.0.0.9 \
  --web.listen-address "$address:$port" --interval 200 >"$work/install" 2>&1 ||
  fail "install: $(cat "$work/install")"
grep -q 'installed the service tp7xx-exporter' "$work/install" || fail "install said: $(cat "$work/install")"
"$wine_run" net start tp7xx-exporter >"$work/start" 2>&1 || fail "net start: $(cat "$work/start")"
for _ in $(seq 100); do
  curl -sf -m 2 "http://$address:$port/metrics" -o "$work/metrics" && break
  sleep 0.2
done
[ -s "$work/metrics" ] || fail "the service served no /metrics"
grep -q '^tp7xx_up{printer="--host 127.0.0.9"}' "$work/metrics" || fail "no printer in /metrics"
promtool check metrics <"$work/metrics" >"$work/promtool" 2>&1 || fail "promtool: $(cat "$work/promtool")"

"$wine_run" "$exe" exporter --service reload >"$work/reload" 2>&1 || fail "reload: $(cat "$work/reload")"
curl -sf -m 2 "http://$address:$port/metrics" -o "$work/metrics" || fail "no /metrics after the reload"
grep -q '^tp7xx_exporter_config_last_reload_successful 1' "$work/metrics" || fail "reload not seen"

"$wine_run" net stop tp7xx-exporter >"$work/stop" 2>&1 || fail "net stop: $(cat "$work/stop")"
for _ in $(seq 50); do
  curl -s -m 1 "http://$address:$port/metrics" >/dev/null 2>&1 || break
  sleep 0.2
done
curl -s -m 1 "http://$address:$port/metrics" >/dev/null 2>&1 && fail "still serving after net stop"

"$wine_run" "$exe" exporter --service remove >"$work/remove" 2>&1 || fail "remove: $(cat "$work/remove")"
grep -q 'removed the service tp7xx-exporter' "$work/remove" || fail "remove said: $(cat "$work/remove")"
echo "the service was installed, served /metrics that promtool accepts, reloaded, stopped and removed"
