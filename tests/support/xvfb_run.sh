#!/bin/sh
# Runs a command on its own virtual X server, as `xvfb-run -a -s ARGS cmd...`
# does, but the server picks a free display itself (-displayfd): many window
# tests started at once never race for the same display number.
server_args=""
while [ $# -gt 0 ]; do
  case "$1" in
    -a) shift ;;
    -s) server_args="$2"; shift 2 ;;
    *) break ;;
  esac
done
dir=$(mktemp -d) || exit 1
# -noreset: a test that runs the program several times leaves the server
# with no client between runs, and a server that resets then refuses the next
# run's connection while it does (seen under load as "no X display").
# shellcheck disable=SC2086
Xvfb -displayfd 3 -noreset -nolisten tcp $server_args 3>"$dir/display" 2>"$dir/log" &
server=$!
tries=0
while [ ! -s "$dir/display" ] && [ $tries -lt 600 ]; do
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
  tries=$((tries + 1))
done
number=$(head -n 1 "$dir/display" 2>/dev/null)
if [ -z "$number" ]; then
  echo "xvfb_run: the virtual X server did not start:" >&2
  cat "$dir/log" >&2
  kill "$server" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
