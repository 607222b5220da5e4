#!/bin/sh
# Prints the names a Windows DLL exports, sorted, on one line, then END.
# Usage: dll-exports.sh OBJDUMP DLL
"$1" -p "$2" | awk '/\[Ordinal\/Name Pointer\] Table/ { t = 1; next }
                    t && /^\t\[/ { print $NF; next }
                    t { t = 0 }' | sort | tr '\n' ' '
echo END
