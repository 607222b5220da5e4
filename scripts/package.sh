#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds, then CPack's DEB generator.
# Usage: scripts/package.sh [build-dir]   (default: build); prints the .deb's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bash scripts/setup.sh "$build" >&2
rm -f "$build"/package/*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >&2
ls "$build"/package/*.deb
