#!/usr/bin/env bash
# Sets everything up, builds, runs every test (logic and widgets) in one ctest run, then builds
# the Debian package and tries it as a user would (scripts/package-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/package-test.sh build
# The Windows build under Wine when Qt for MinGW is at hand (scripts/windows-build.sh says in
# one line that it skipped the part otherwise); PLU_WINDOWS=0 leaves it out.
if [ "${PLU_WINDOWS:-1}" = 1 ]; then
  bash scripts/windows-test.sh build-windows build
else
  echo "Windows part skipped (PLU_WINDOWS=0)."
fi
