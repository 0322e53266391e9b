#!/usr/bin/env bash
# Runs a command beside a stand-in for Redump's DAT downloads (tests/dat_server.py) on 127.0.0.1,
# in the folder $1, told to it as:
#   KAVREL_DAT_SERVER        http://127.0.0.1:<port>/ (a scenario's name follows: .../ok/)
#   KAVREL_DAT_SERVER_FILES  the folder, as a Windows path, where the server put the DATs it serves
# Without python3 the command runs without them and its tests skip.
set -u
# The server is on this machine, and no test may reach another: a proxy the machine is set up with
# (which Wine's WinHTTP would use) stays out of it.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
here=$(cd "$(dirname "$0")" && pwd)
folder=$1; shift
mkdir -p "$folder"
rm -f "$folder/port"
pid=
if command -v python3 >/dev/null; then
  python3 "$here/dat_server.py" "$folder" &
  pid=$!
  for _ in $(seq 200); do [ -s "$folder/port" ] && break; sleep 0.05; done
fi
if [ -s "$folder/port" ]; then
  export KAVREL_DAT_SERVER="http://127.0.0.1:$(cat "$folder/port")/"
  export KAVREL_DAT_SERVER_FILES="Z:$(echo "$folder" | tr / '\\')"
else
  echo "the DAT server did not start (no python3?): its tests are skipped"
fi
"$@"; status=$?
[ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
exit $status
