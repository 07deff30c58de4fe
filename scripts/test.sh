#!/usr/bin/env bash
# Sets up this machine when something is missing, builds every preset and
# runs all tests (scripts/run-tests.sh, which takes the same options:
# --native for the host build's tests alone). The exit status is the tests'
# verdict.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --check test >/dev/null || bash scripts/setup.sh test || exit 1
exec bash scripts/run-tests.sh "$@"
