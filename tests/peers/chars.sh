#!/bin/sh
# A UTF-8 fixed-width file against what csvkit's in2csv makes of it with
# the same schema, in characters. Skipped (77) when in2csv is not
# installed; .ci/run installs it.
command -v in2csv >/dev/null && [ -x /usr/bin/python3 ] || { echo "in2csv (Debian: csvkit) is not installed"; exit 77; }
exec /usr/bin/python3 "$(dirname "$0")/chars.py" "$1"
