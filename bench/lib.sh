# What the benchmark scripts share: their own build of the program, and
# timing commands alternately with the medians and ratios of their runs.
# Sourced after the script has set root; the caller cds to its data first.

# Builds the program and bench_measure with the helpers named; Q and M.
bench_build() {
  build=$root/build-bench
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j --target quarnel bench_measure "$@" >/dev/null
  Q=$build/quarnel M=$build/bench/bench_measure
}

declare -A WALL MEM CPU
timed() {  # name, then the command for bench_measure
  local name=$1
  shift
  sync  # the last command's output must not be written back during this one
  "$M" -r res.txt "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  read -r w m c < res.txt
  WALL[$name]="${WALL[$name]:-} $w"
  CPU[$name]="${CPU[$name]:-} $c"
  MEM[$name]="${MEM[$name]:-} $m"
}
sorted() { tr ' ' '\n' <<< "$1" | grep . | sort -n; }
median() { sorted "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fastest() { sorted "$1" | head -1; }
slowest() { sorted "$1" | tail -1; }
peak() { sorted "$1" | tail -1; }
mib() { awk "BEGIN { printf \"%.1f\", $(peak "${MEM[$1]}") / 1024 }"; }
# The ratio of two commands' medians.
ratio() { awk "BEGIN { printf \"%.2f\", $(median "${WALL[$1]}") / $(median "${WALL[$2]}") }"; }
# The ratio of two commands' median processor times.
cpu_ratio() { awk "BEGIN { printf \"%.2f\", $(median "${CPU[$1]}") / $(median "${CPU[$2]}") }"; }
verdict() {  # text, value, op, bound; verdict_width the text's column
  local ok
  ok=$(awk "BEGIN { print ($2 $3 $4) ? \"met\" : \"NOT met\" }")
  printf "%-${verdict_width:-52}s %8s   target %s %s: %s\n" "$1" "$2" "$3" "$4" "$ok"
}
