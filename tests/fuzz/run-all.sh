#!/usr/bin/env bash
# Runs every fuzz target of the sanitize build, one after another (they share
# the machine with everything else): each for FUZZ_SECONDS (default 300), or,
# with FUZZ_RUNS set, for that many executions instead. Each starts from its
# seeds in the tree and the corpus it has grown in the build tree, and keeps
# what it finds there; a crash leaves its input in build/sanitize/fuzz-crashes
# and makes the run fail. A last line per target gives executions, time and
# coverage (FUZZ_LOG_DIR, default build/sanitize/fuzz-logs, has the logs).
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/sanitize"
seconds="${FUZZ_SECONDS:-300}"
runs="${FUZZ_RUNS:-}"
logs="${FUZZ_LOG_DIR:-$build/fuzz-logs}"
crashes="$build/fuzz-crashes"
mkdir -p "$logs" "$crashes"
# A small quarantine and no fill of new blocks: the targets allocate small
# blocks millions of times, and a quarter of a gigabyte of freed memory held
# back runs them through fresh pages at half the speed. Overflows are caught
# as before; a use after free only within the last 16 MB freed.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:max_malloc_fill_size=0}"

# The render target keeps its corpus with the effect's tests.
targets=("render:$build/tests/render/render_fuzz:$build/tests/render/fuzz_corpus:$root/tests/render/fuzz_seeds")
for name in ${FUZZ_TARGETS:-protocol stream mixdown plugin_file command_line setup_paths web_command}; do
  targets+=("$name:$build/tests/fuzz/${name}_fuzz:$build/tests/fuzz/corpus/$name:$root/tests/fuzz/seeds/$name")
done
[ -n "${FUZZ_TARGETS:-}" ] && targets=("${targets[@]:1}")

failed=0
for entry in "${targets[@]}"; do
  IFS=: read -r name program corpus seeds <<<"$entry"
  if [ ! -x "$program" ]; then
    echo "$name: $program is not built (make sanitize)" >&2
    failed=1
    continue
  fi
  mkdir -p "$corpus"
  limit=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit=(-runs="$runs")
  start=$(date +%s)
  "$program" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/$name-" "$corpus" "$seeds" >"$logs/$name.log" 2>&1
  status=$?
  took=$(( $(date +%s) - start ))
  coverage=$(grep -E '^#[0-9]+[[:space:]].*cov: ' "$logs/$name.log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+')
  execs=$(grep -E '^stat::number_of_executed_units' "$logs/$name.log" | awk '{print $2}')
  echo "$name: status $status, ${execs:-?} executions in ${took} s, ${coverage:-no coverage line} (log: $logs/$name.log)"
  [ "$status" -ne 0 ] && failed=1
done
exit $failed
