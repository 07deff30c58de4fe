#!/usr/bin/env bash
# Sets up this machine when something is missing, builds, and runs the
# project's main job: a package is built with tarnpack, inspected, and run
# under Wine silently (--gui: with its dialog).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --check demo >/dev/null || bash scripts/setup.sh demo
bash scripts/build.sh win32 native
exec bash scripts/demo-run.sh "$@"
