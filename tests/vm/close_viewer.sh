# shellcheck shell=bash
# Sourced by the VM scripts that run the viewer. close_viewer PREFIX [SUFFIX]: asks the viewer
# ($app) to close with SIGTERM, as a session's end does, and fails (through the script's `fail`,
# PREFIX and SUFFIX around its words) unless it exits with status 0 within 3.5 s. Leaves how long
# it took in $ms, and $app empty.
close_viewer() {
    local prefix=$1 suffix=${2:-} t0 code
    t0=$(date +%s%N)
    kill -TERM $app
    for _ in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.05; done
    kill -0 $app 2>/dev/null && fail "${prefix}still running 5 s after SIGTERM$suffix"
    wait $app
    code=$?
    app=
    ms=$((($(date +%s%N) - t0) / 1000000))
    [ "$code" -eq 0 ] || fail "${prefix}exit status $code"
    [ "$ms" -le 3500 ] || fail "${prefix}closed in $ms ms$suffix"
}
