#!/usr/bin/env bash
# Prints what a release pipeline usually wants to know of a package, one
# NAME=VALUE line each, read from tarnpack's JSON with jq. Fails (and prints
# nothing) when the file is no package, or when the JSON is of a schema this
# script was not written for.
# Usage: package-facts.sh PACKAGE    (TARNPACK names the tool; default: tarnpack)
set -euo pipefail
package=${1:?usage: package-facts.sh PACKAGE}
tarnpack=${TARNPACK:-tarnpack}

info=$("$tarnpack" info --json "$package")
entries=$("$tarnpack" list --json "$package")

jq -er '
  if .schema != 1 then error("tarnpack info: schema \(.schema), this script reads 1") else . end
  | "storage=\(.storage)",
    "run=\(.run // "")",
    "params=\(.params)",
    "cleanUp=\(.cleanUp)",
    "wait=\(.wait)",
    "exitCode=\(.exitCode // "")",
    "elevation=\(.elevation // "")",
    "title=\(.title // "")",
    "method=\(.method // "")",
    "records=\(.records)",
    "codepage=\(.codepage)",
    "fileVersion=\(.fileVersion // "")",
    "productVersion=\(.productVersion // "")",
    "productName=\(.versionStrings.ProductName? // "")"' <<<"$info"
jq -er '
  if .schema != 1 then error("tarnpack list: schema \(.schema), this script reads 1") else . end
  | "entries=\(.entries | length)",
    "bytes=\([.entries[].size] | add // 0)"' <<<"$entries"
