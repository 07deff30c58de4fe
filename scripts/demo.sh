#!/usr/bin/env bash
# Sets up, builds, and runs the project's main job: a package is built with
# tarnpack and inspected (and, once the stub runs, started under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh win32 native
exec bash scripts/demo-run.sh "$@"
