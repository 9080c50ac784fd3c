#!/usr/bin/env bash
# The demo of Dovrel with simulated recorders. On a fresh Debian 12 machine it
# installs what is needed, builds Dovrel, the recorder simulator and the demo
# tool, makes a demo data root with its tables, starts two simulated recorders
# whose lines carry a short script of calls (caller numbers by FSK and by MF, a
# missed call, a short call, an outgoing call), runs Dovrel on them for about a
# minute (offscreen when there is no display; no sound card is needed) and then
# prints every row of the register with its recording file and length.
#
# Then notification: the first recorder's lines become notification lines
# behind a simulated city exchange with ten scripted subscribers (answers,
# keys a code, keys a wrong one, busy, no answer, hangs up early, an SMS row,
# answers late, an unknown number with a spare one) and a simulated GSM modem
# takes the SMS. Dovrel is started again,
# its remote-start executor is opened as the operator opens it, and the
# console Brenvik is started on the same data root (both scripted through
# their control folders): its operator starts the list of the ten subscribers,
# Brenvik hands the job to Dovrel through the mailbox "dbfs/extstart.dbf",
# follows it to the end, acknowledges it and exports its report into
# "EXPOPOV". The demo prints each subscriber's final status and outcome, the
# job's "report.txt" and the exported report.
#
# Usage: scripts/demo.sh [DATA_ROOT]   (default /tmp/dovrel-demo; it is made anew)
# DEMO_SECONDS sets how long Dovrel runs (default 60); BUILD_DIR the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(realpath -m "${1:-/tmp/dovrel-demo}")"
BUILD_DIR="${BUILD_DIR:-build}"
SECONDS_TO_RUN="${DEMO_SECONDS:-60}"

scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target Dovrel Brenvik usbrec-sim dovrel-demo-root remote-console >/dev/null

rm -rf "$ROOT"
mkdir -p "$ROOT/devices"
export LR_SETTINGS_DIR="$ROOT/settings" LR_USBREC_DIR="$ROOT/devices"
export LR_AUTO_ANSWER=1 LR_AUTOQUIT_MS="$((SECONDS_TO_RUN * 1000))"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi

"$BUILD_DIR/shell/dovrel-demo-root" make "$ROOT"

D=scripts/demo
"$BUILD_DIR/bin/usbrec-sim" -n 2 -d "$ROOT/devices" \
    -l 0:1="$D/line1-fsk.txt" -l 0:2="$D/line2-mf.txt" -l 0:3="$D/line3-missed.txt" \
    -l 0:4="$D/line4-short.txt" -l 1:1="$D/dev2-line1-outgoing.txt" >"$ROOT/usbrec-sim.log" 2>&1 &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ "$(find "$ROOT/devices" -mindepth 1 -maxdepth 1 -type d | wc -l)" -ge 2 ] && break
    sleep 0.1
done

echo "Dovrel records the simulated lines for ${SECONDS_TO_RUN} s (data root $ROOT) ..."
"$BUILD_DIR/bin/Dovrel" "$ROOT" >"$ROOT/dovrel.out" 2>&1
kill "$SIM_PID" 2>/dev/null || true
wait "$SIM_PID" 2>/dev/null || true

echo
echo "Register of recordings ($ROOT/dbfs/speak.dbf):"
"$BUILD_DIR/shell/dovrel-demo-root" print "$ROOT"
echo
echo "Application log:"
iconv -f CP1251 -t UTF-8 "$ROOT"/LOG/*.log | tr -d '\r'

echo
echo "Notification through the console Brenvik and the remote-start mailbox ..."
# A simulated GSM modem on a pseudo-terminal, Dovrel's modem 1 on "COM7".
rm -f "$ROOT/modem.pty"
"$BUILD_DIR/bin/remote-console" modem "$ROOT" "$ROOT/modem.pty" >"$ROOT/modem.log" 2>&1 &
MODEM_PID=$!
for _ in $(seq 50); do [ -f "$ROOT/modem.pty" ] && break; sleep 0.1; done
"$BUILD_DIR/shell/dovrel-demo-root" notify "$ROOT" 1 7
L=""
for n in 1 2 3 4; do L="$L -l 0:$n=$D/notify-exchange.txt"; done
# shellcheck disable=SC2086
"$BUILD_DIR/bin/usbrec-sim" -n 2 -d "$ROOT/devices" $L >"$ROOT/usbrec-sim-notify.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 50); do
    [ "$(find "$ROOT/devices" -mindepth 1 -maxdepth 1 -type d | wc -l)" -ge 2 ] && break
    sleep 0.1
done
"$BUILD_DIR/shell/dovrel-demo-root" list "$ROOT" "$D/notify-subscribers.txt"
control() {  # control FOLDER FILE COMMAND: a command file written whole
    echo "$3" >"$1/$2.tmp" && mv "$1/$2.tmp" "$1/$2"
}
state() {  # state KEY: the value of KEY in Brenvik's state file
    awk -F '\t' -v k="$1" '$1 == k { print $2 }' "$ROOT/ccontrol/console.txt" 2>/dev/null
}
mkdir -p "$ROOT/control" "$ROOT/ccontrol"
LR_COM7="$(cat "$ROOT/modem.pty")" LR_CONTROL_DIR="$ROOT/control" LR_AUTOQUIT_MS=600000 "$BUILD_DIR/bin/Dovrel" "$ROOT" >"$ROOT/dovrel-notify.out" 2>&1 &
DOVREL_PID=$!
trap 'kill "$SIM_PID" "$DOVREL_PID" "$MODEM_PID" ${BRENVIK_PID:-} 2>/dev/null || true' EXIT
for _ in $(seq 300); do [ -f "$ROOT/control/lines.txt" ] && break; sleep 0.1; done
# The operator's command "Дистанционный запуск оповещения" in Dovrel's notification start form.
control "$ROOT/control" command remote-start
# The console Brenvik on the same data root; its operator starts the first list ("Оповестить").
# Its offer to open the exported report is taken; the demo prints the report
# itself instead of starting a text editor (LR_TEXT_VIEWER).
LR_TEXT_VIEWER="${LR_TEXT_VIEWER:-true}" LR_CONTROL_DIR="$ROOT/ccontrol" LR_AUTOQUIT_MS=600000 "$BUILD_DIR/bin/Brenvik" "$ROOT" >"$ROOT/brenvik.out" 2>&1 &
BRENVIK_PID=$!
for _ in $(seq 300); do [ -f "$ROOT/ccontrol/console.txt" ] && break; sleep 0.1; done
# Brenvik hands a job over only while the mailbox is free: wait for Dovrel's executor.
for _ in $(seq 300); do
    "$BUILD_DIR/shell/dovrel-demo-root" mailbox "$ROOT" 2>/dev/null | grep -q '^ready 1 status 0 start 0 start_ok 0' && break
    sleep 0.2
done
control "$ROOT/ccontrol" console-command "start 1"
for _ in $(seq 300); do [ -n "$(state result)" ] && break; sleep 0.1; done
JOB="$(state job)"
echo "Brenvik: list 1 \"Демо\", job $JOB $(state result), handed over: $(state handed)"
LAST=""
for _ in $(seq 3000); do
    [ "$(state finished)" = 1 ] && break
    TITLE="$(state title)"
    if [ "$TITLE" != "$LAST" ]; then echo "  $TITLE"; LAST="$TITLE"; fi
    sleep 0.2
done
echo "  $(state title)"
echo "Brenvik's summary: $(state summary)"
# At the end Brenvik acknowledged the job, wrote the end lines of "report.txt" and exported the report.
echo
echo "Job $JOB ($ROOT/report/$JOB/report.dbf):"
"$BUILD_DIR/bin/remote-console" print "$ROOT" "$JOB"
for f in "$ROOT"/EXPOPOV/*.txt; do
    [ -f "$f" ] || continue
    echo "Exported report ${f#"$ROOT"/}:"
    iconv -f CP1251 -t UTF-8 "$f" | tr -d '\r'
    echo
done
control "$ROOT/ccontrol" console-command exit
control "$ROOT/control" command exit
wait "$BRENVIK_PID" 2>/dev/null || true
wait "$DOVREL_PID" 2>/dev/null || true
kill "$SIM_PID" 2>/dev/null || true
wait "$SIM_PID" 2>/dev/null || true
kill "$MODEM_PID" 2>/dev/null || true
wait "$MODEM_PID" 2>/dev/null || true
cat "$ROOT/modem.log"
