#!/usr/bin/env bash
# The README and docs/ name files, scripts and plutool commands; each must exist as written.
# Usage: docs-check.sh SOURCE_DIR PLUTOOL
set -uo pipefail
src="$1"
plutool="$2"
cd "$src"
fail=0
docs=(README.md docs/*.md docs/hu/*.md)

# Repository paths named in the docs (inside backticks, code blocks or link targets).
paths=$(grep -ohE '(^|[`( ])(\.\./)?(scripts|bench|tests|data|installer|packaging|src|tools|cmake|docs|fuzz)/[A-Za-z0-9_./+-]*[A-Za-z0-9_+-]' "${docs[@]}" \
        | sed -E 's/^[`( ]//' | sort -u)
for p in $paths; do
  case "$p" in ../*) continue ;; esac       # outside the repository: not checked here
  # Link targets in docs/ are relative to docs/.
  if [ -e "$p" ] || [ -e "docs/$p" ]; then continue; fi
  # `src/upload/CallWay.*`: the files of one unit.
  if compgen -G "$p.*" >/dev/null; then continue; fi
  # Files a build or script makes (named by what makes them), not kept in the repository.
  case "$p" in
    docs/screenshot.png) [ -e scripts/screenshot.sh ] && continue ;;
  esac
  echo "missing: $p (named in the docs)"
  fail=1
done

# Every plutool command the docs show must be one plutool knows.
help="$("$plutool" --help)"
cmds=$(grep -ohE '(^|[`$ ])plutool(\.exe)? [a-z][a-z-]*' "${docs[@]}" | awk '{print $NF}' | sort -u)
for c in $cmds; do
  if ! grep -qE "^  $c( |$)" <<<"$help"; then
    echo "unknown plutool command in the docs: $c"
    fail=1
  fi
done

# The quick start's two commands.
for s in scripts/run.sh scripts/test.sh; do
  grep -q "bash $s" README.md || { echo "README quick start lacks bash $s"; fail=1; }
  bash -n "$s" || { echo "syntax error in $s"; fail=1; }
done
[ "$fail" = 0 ] && echo "docs: every named path and plutool command exists"
exit "$fail"
