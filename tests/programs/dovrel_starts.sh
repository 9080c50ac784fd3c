#!/bin/sh
# Starts Dovrel on a fresh data root for a moment and checks its exit status and
# day log; without its tables the start is refused with status 5.
set -eu
exe="$1"; demo="$2"
. "$(dirname "$0")/run_folder.sh"
exe=$(own_copy "$exe" tlpds)
root="$run/root"
mkdir -p "$root/zvuk" "$root/dbfs" "$root/LOG" "$root/devices"
export QT_QPA_PLATFORM=offscreen LR_AUTO_ANSWER=1 LR_AUTOQUIT_MS=500
export LR_SETTINGS_DIR="$run/settings" LR_USBREC_DIR="$root/devices"
status=0
"$exe" "$root" || status=$?
if [ "$status" -ne 5 ]; then
    echo "with an empty dbfs folder the exit status is $status, not 5"
    exit 1
fi
"$demo" make "$root"
"$exe" "$root"
log=$(cat "$root"/LOG/*.log | iconv -f CP1251 -t UTF-8)
echo "$log"
echo "$log" | grep -q "Отсутствует таблица"
echo "$log" | grep -q "Приложение запущено"
echo "$log" | grep -q "Приложение остановлено"
test -f "$root/zvuk/tmp.bum"
