#!/bin/sh
# Dovrel under a Turkish locale, where the C library upper-cases "i" to itself
# and writes numbers with a decimal comma: the demo's tables are made there,
# and Dovrel opens its register with its tags, starts, runs and exits with 0.
# Without the system's own tr_TR.UTF-8 the locale is made with localedef into
# the build folder once (put in place whole, as the test programs make it, so
# runs side by side share it safely); without localedef the test is skipped
# (status 77).
set -eu
exe="$1"; demo="$2"; locales="$3"
if ! locale -a 2>/dev/null | grep -qix 'tr_TR\.utf-\?8'; then
    if ! command -v localedef >/dev/null 2>&1; then
        echo "the system has no tr_TR.UTF-8 locale and no localedef to make one"
        exit 77
    fi
    if [ ! -f "$locales/tr_TR.UTF-8/LC_CTYPE" ]; then
        mkdir -p "$locales"
        part="$locales/tr_TR.UTF-8.part$$"
        localedef -i tr_TR -f UTF-8 "$part" >/dev/null 2>&1 || true
        test -f "$part/LC_CTYPE" || { rm -rf "$part"; echo "localedef made no tr_TR.UTF-8"; exit 1; }
        # Tests run side by side: another one's copy may be in place already.
        mv -T "$part" "$locales/tr_TR.UTF-8" 2>/dev/null || rm -rf "$part"
    fi
    export LOCPATH="$locales"
fi
export LC_ALL=tr_TR.UTF-8
if locale 2>&1 >/dev/null | grep -q .; then
    echo "tr_TR.UTF-8 does not load"
    exit 1
fi
. "$(dirname "$0")/run_folder.sh"
exe=$(own_copy "$exe" tlpdt)
root="$run/root"
mkdir -p "$root"
export QT_QPA_PLATFORM=offscreen LR_AUTO_ANSWER=1 LR_AUTOQUIT_MS=500
export LR_SETTINGS_DIR="$run/settings" LR_USBREC_DIR="$root/devices"
"$demo" make "$root"
status=0
"$exe" "$root" >"$root/output.txt" 2>&1 || status=$?
cat "$root/output.txt"
if [ "$status" -ne 0 ]; then
    echo "under tr_TR.UTF-8 the exit status is $status, not 0"
    exit 1
fi
if grep -q LIBFOX "$root/output.txt"; then
    echo "the table engine reported an error"
    exit 1
fi
log=$(cat "$root"/LOG/*.log | iconv -f CP1251 -t UTF-8)
echo "$log"
echo "$log" | grep -q "Приложение запущено"
echo "$log" | grep -q "Приложение остановлено"
