#!/bin/sh
# The program tests of a build folder's tests/programs (its CTestTestfile.cmake
# in FOLDER) run twice at once, each from a copy of that file in a folder of its
# own (as two runs of the suite do), beside a running program named "Dovrel"
# (as an operator's Dovrel is): every one of them passes in both runs.
# The one-instance check of Dovrel looks at the names of the running programs
# only, so the running "Dovrel" is a copy of sleep.
# Usage: beside_another_run.sh CTEST FOLDER
set -eu
ctest="$1"; folder="$2"
. "$(dirname "$0")/run_folder.sh"
cp "$(command -v sleep)" "$run/Dovrel"
"$run/Dovrel" 300 &
other=$!
trap 'kill "$other" 2>/dev/null || true; rm -rf "$run"' EXIT
until [ "$(readlink "/proc/$other/exe" 2>/dev/null)" = "$run/Dovrel" ]; do
    if ! kill -0 "$other" 2>/dev/null; then
        echo "a copy of sleep does not run under the name Dovrel here"
        exit 77
    fi
    sleep 0.01
done
tests='^(Dovrel|Palomir|Brenvik)\.'
for copy in first second; do
    mkdir "$run/$copy"
    cp "$folder/CTestTestfile.cmake" "$run/$copy/"
    "$ctest" --test-dir "$run/$copy" -R "$tests" -j 4 --output-on-failure >"$run/$copy.out" 2>&1 &
    eval "pid_$copy=\$!"
done
status=0
wait "$pid_first" || status=1
wait "$pid_second" || status=1
for copy in first second; do
    echo "=== the $copy run"
    cat "$run/$copy.out"
    grep -q "tests passed, 0 tests failed out of [1-9]" "$run/$copy.out" || status=1
done
kill -0 "$other" 2>/dev/null || { echo "the program named Dovrel ended before the runs"; status=1; }
exit "$status"
