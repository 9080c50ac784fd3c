#!/bin/sh
# Starts Dovrel on a fresh data root for a moment and checks its exit code and day log.
set -eu
exe="$1"; root="$2"
rm -rf "$root"; mkdir -p "$root/zvuk" "$root/dbfs" "$root/LOG" "$root/devices"
export QT_QPA_PLATFORM=offscreen LR_AUTO_ANSWER=1 LR_AUTOQUIT_MS=500
export LR_SETTINGS_DIR="$root/settings" LR_USBREC_DIR="$root/devices"
"$exe" "$root"
log=$(cat "$root"/LOG/*.log | iconv -f CP1251 -t UTF-8)
echo "$log"
echo "$log" | grep -q "Приложение запущено" && echo "$log" | grep -q "Приложение остановлено"
test -f "$root/zvuk/tmp.bum"
