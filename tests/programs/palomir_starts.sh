#!/bin/sh
# Palomir refuses a folder without a register (status 3); on a data root with
# the demo's tables it starts, runs for a moment and exits with 0.
set -eu
exe="$1"; demo="$2"
. "$(dirname "$0")/run_folder.sh"
root="$run/root"
mkdir -p "$root"
export QT_QPA_PLATFORM=offscreen LR_AUTO_ANSWER=1 LR_AUTOQUIT_MS=300 LR_SETTINGS_DIR="$run/settings"
status=0
"$exe" "$root" || status=$?
if [ "$status" -ne 3 ]; then
    echo "without a register the exit status is $status, not 3"
    exit 1
fi
"$demo" make "$root" >/dev/null
"$exe" "$root"
