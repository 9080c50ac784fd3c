#!/bin/sh
# Brenvik, on a data root with the demo's tables, starts, runs for a moment
# and exits with 0.
set -eu
exe="$1"; demo="$2"
. "$(dirname "$0")/run_folder.sh"
exe=$(own_copy "$exe" tlpbs)
root="$run/root"
export QT_QPA_PLATFORM=offscreen LR_AUTO_ANSWER=1 LR_AUTOQUIT_MS=300 LR_SETTINGS_DIR="$run/settings"
"$demo" make "$root" >/dev/null
"$exe" "$root"
