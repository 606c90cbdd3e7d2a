#!/usr/bin/env bash
# The README's pandas recipe, as it stands there: the JSON Lines form read
# into a DataFrame with the types of --describe json, on the shipped
# example and on 100,000 generated records; every value an exact Decimal
# or int, or NULL, or text, as the model has it.
#   pandas.sh QUARNEL LOADERS_GEN
QUARNEL=$1 GEN=$2
. "$(dirname "$0")/lib.sh"

py=/usr/bin/python3
[ -x $py ] && $py -c 'import pandas' 2>/dev/null || skip "pandas (Debian: python3-pandas) is not installed"
"$QUARNEL" --copybook "$work/probe.cpy" --describe json --names sql >/dev/null 2>&1 ||
  skip "this quarnel has no --describe json"
printf 'x\n' > "$work/probe.txt"
"$QUARNEL" --copybook "$work/probe.cpy" --input "$work/probe.txt" --output - --json --quiet >/dev/null 2>&1 ||
  skip "this quarnel has no --json"
make_data "$work" 100000
export PATH="$(cd "$(dirname "$QUARNEL")" && pwd):$PATH"
# Not exec: the scratch folder goes when the shell ends.
PYTHONDONTWRITEBYTECODE=1 $py "$here/pandas_test.py" "$root/README.md" "$work"
