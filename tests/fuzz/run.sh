#!/bin/bash
# run.sh FUZZER SEEDS WORK SECONDS: the fuzz target for SECONDS, from the
# committed seeds (never written to) and what earlier runs found in WORK.
# Fails on a crash, a memory error or a leak; the input that did it is kept
# in WORK and named on stderr.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
[[ -x $fuzzer ]] || { echo "SKIP: fuzz target not built: $fuzzer" >&2; exit 77; }
mkdir -p "$work/corpus"
cd "$work"
# One job, the machine is shared; -timeout: one input hanging is a failure.
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds"
