#!/usr/bin/env bash
# labels: e2e native
# Every single-byte change over the header, index, records, catalogue and
# frames of two small packages (compact and full records) through tarnpack
# extract and test (mutation_sweep.py): no mutant may extract other names
# or other bytes with exit 0, and test and extract agree on each. Prints
# the count of each outcome.
# Usage: mutation_sweep.sh REPO_ROOT   (TARNPACK overrides the binary)
set -uo pipefail
root="${1:?usage: mutation_sweep.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
[ -x "$native" ] || { echo "mutation_sweep: $native missing" >&2; exit 1; }
python3 "$root/tests/e2e/mutation_sweep.py" "$native" --jobs "${TARN_JOBS:-4}"
