#!/bin/sh
# The Dask example on a LocalCluster of 4 workers against one whole run:
# dask.sh QUARNEL [TEST], TEST dask_test.py unless named; dask.sh --check
# only looks for Dask, as the test named for what it needs.
# Skipped (77) when Dask's distributed scheduler is not installed (Debian:
# python3-distributed), unless QUARNEL_NEED_DASK is set, as .ci/run sets it:
# there the example must run. QUARNEL_DASK_PYTHON names another Python.
py=${QUARNEL_DASK_PYTHON:-/usr/bin/python3}
[ -x "$py" ] && "$py" -c 'import distributed' 2>/dev/null || {
  echo "Dask's distributed scheduler (Debian: python3-distributed) is not installed"
  [ -n "${QUARNEL_NEED_DASK:-}" ] && exit 1
  exit 77
}
[ "$1" = --check ] && exit 0
here=$(dirname "$0")
# The lost-worker test imports dask_test: no byte code left in the sources.
PYTHONDONTWRITEBYTECODE=1 exec "$py" "$here/${2:-dask_test.py}" "$1" "$here/../../examples/dask/quarnel_dask.py"
