#!/bin/sh
# usage: xvfb_private.sh SCREEN COMMAND [ARG]...
# Runs COMMAND on a virtual X display of its own (screen SCREEN, e.g. 1024x768x24) and
# exits with its status. The server picks a free display number itself (-displayfd), so
# runs started at once never share one: `xvfb-run -a` can hand two runs the same number,
# and the clients of the run whose server lost are then refused at the other's. 125 when
# the server does not start.
screen=$1
shift
dir=$(mktemp -d) || exit 125
Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3> "$dir/display" 2> "$dir/server.log" &
server=$!
# The number is written once the server takes connections.
while [ ! -s "$dir/display" ]; do
    if ! kill -0 $server 2> /dev/null; then
        cat "$dir/server.log" >&2
        rm -rf "$dir"
        exit 125
    fi
    sleep 0.05
done
DISPLAY=:$(cat "$dir/display") "$@"
status=$?
kill $server
wait $server
rm -rf "$dir"
exit $status
