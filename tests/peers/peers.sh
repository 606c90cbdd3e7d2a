#!/bin/sh
# The CSV of a fixed-width ledger against what csvkit's in2csv and pandas
# make of it with the same names and positions. Skipped (77) when they are
# not installed; .ci/run installs them.
py=/usr/bin/python3
command -v in2csv >/dev/null && [ -x $py ] && $py -c 'import pandas' 2>/dev/null || {
  echo "in2csv (Debian: csvkit) or pandas (python3-pandas) is not installed"
  exit 77
}
exec $py "$(dirname "$0")/peers.py" "$1"
