#!/usr/bin/env bash
# Runs a command beside a folder whose one file cannot be read whole (tests/failing_fs.py, FUSE):
# under $1, source/ holds the files and failing/ serves them, told to the command as Windows paths:
#   KAVREL_FAILING_SOURCE  where the test puts its files
#   KAVREL_FAILING_FOLDER  the same files, read through FUSE; reads of the file named
#                          KAVREL_FAILING_FILE fail with EIO from byte KAVREL_FAILING_AT on
# Mounting needs root, /dev/fuse, fuse3 and python3-fusepy; without them the command runs without the
# variables and its tests skip.
set -u
here=$(cd "$(dirname "$0")" && pwd)
base=$1; shift
source=$base/source mount=$base/failing
name="Disc 10.iso" at=$((8 * 1048576))
mkdir -p "$source" "$mount"
fusermount3 -u "$mount" 2>/dev/null
pid=
if [ -e /dev/fuse ] && /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
  /usr/bin/python3 "$here/failing_fs.py" "$source" "$mount" "$name" "$at" &
  pid=$!
  for _ in $(seq 100); do mountpoint -q "$mount" && break; sleep 0.05; done
fi
if mountpoint -q "$mount"; then
  export KAVREL_FAILING_SOURCE="Z:$(echo "$source" | tr / '\\')"
  export KAVREL_FAILING_FOLDER="Z:$(echo "$mount" | tr / '\\')"
  export KAVREL_FAILING_FILE="$name" KAVREL_FAILING_AT=$at
else
  echo "could not mount the failing folder at $mount (not root, or no fuse3/python3-fusepy?): its tests are skipped"
fi
"$@"; status=$?
if [ -n "$pid" ]; then
  fusermount3 -u "$mount" 2>/dev/null || kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
fi
exit $status
