#!/usr/bin/env bash
# Sets up, builds, and runs the project's main job: a package is built with
# tarnpack, inspected, and run under Wine silently (--gui: with its dialog).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh win32 native
exec bash scripts/demo-run.sh "$@"
