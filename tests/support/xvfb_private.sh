#!/bin/sh
# usage: xvfb_private.sh SCREEN COMMAND [ARG]...
# Runs COMMAND on a virtual X display of its own (screen SCREEN, e.g. 1024x768x24) and
# exits with its status. The server picks a free display number itself (-displayfd), so
# runs started at once never share one: `xvfb-run -a` can hand two runs the same number,
# and the clients of the run whose server lost are then refused at the other's. 125 when
# the server does not start.
# However the script ends (the command's end, INT, TERM or HUP) the command and the server
# end with it and are waited for, and the server's output goes to files: nothing the
# script started is left holding its caller's pipe. (A KILL cannot be caught: the test
# runs kill the script's whole process group at their time limit.)
screen=$1
shift
dir=$(mktemp -d) || exit 125
server=
command=
finish() {
    [ -z "$command" ] || { kill "$command" 2> /dev/null; wait "$command"; }
    [ -z "$server" ] || { kill "$server" 2> /dev/null; wait "$server"; }
    rm -rf "$dir"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3> "$dir/display" > /dev/null 2> "$dir/server.log" < /dev/null &
server=$!
# The number is written once the server takes connections.
while [ ! -s "$dir/display" ]; do
    if ! kill -0 "$server" 2> /dev/null; then
        cat "$dir/server.log" >&2
        exit 125
    fi
    sleep 0.05
done
# In the background (its input is then /dev/null), so that a signal to the script is
# acted on at once: the shell runs its traps only between commands, and `wait` is one it
# leaves for a signal.
DISPLAY=:$(cat "$dir/display") "$@" &
command=$!
wait "$command"
status=$?
command=
exit $status
