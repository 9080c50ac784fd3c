# Sourced by the program tests: a folder of this run's own under the system's
# temporary folder ($TMPDIR, else /tmp), removed when the test ends however it
# ends, so that another run of the suite beside this one never shares a data
# root, a settings folder or a program copy with it.
run=$(mktemp -d "${TMPDIR:-/tmp}/lrtest.XXXXXX")
trap 'rm -rf "$run"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# own_copy EXE PREFIX: prints the path of a copy of EXE in the run folder named
# PREFIX and this shell's id in seven digits. Dovrel's one-instance check counts
# the running programs whose file name holds its own, so the copy is another
# instance than an operator's Dovrel or another run's copy; the seven digits
# keep "x123" from holding "x12" of another run. Brenvik counts the programs
# named "Brenvik": its copy is refused only while two of those run already.
own_copy() {
    copy="$run/$2$(printf %07d $$)"
    cp "$1" "$copy"
    chmod u+rwx "$copy"
    echo "$copy"
}
