#!/usr/bin/env bash
# The PE file's own tables, as the Windows loader reads them: the export table
# holds the one name "Initialize" at ordinal 1, and every imported module is
# KERNEL32.dll or msvcrt.dll (both of them, nothing else, no delay loads).
#   check-pe-tables.sh OBJDUMP DLL
set -euo pipefail
objdump=$1 dll=$2
dump=$("$objdump" -p "$dll")
fail=0
say() { echo "$*" >&2; fail=1; }

imports=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$dump" | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
[ "$imports" = "kernel32.dll msvcrt.dll " ] || say "imported modules: '$imports', expected kernel32.dll and msvcrt.dll"
delay=$(sed -n 's/^Entry d[[:space:]]*\([0-9a-fA-F]*\).*Delay Import Directory.*/\1/p' <<<"$dump")
[ "$delay" = 00000000 ] || say "delay-import directory at '$delay', expected none"

field() { sed -n "s|^[[:space:]]*$1[[:space:]]*||p" <<<"$dump" | head -n1; }
[ "$(field 'Ordinal Base')" = 1 ] || say "ordinal base: '$(field 'Ordinal Base')', expected 1"
[ "$(field 'Export Address Table')" = 00000001 ] || say "export address table: '$(field 'Export Address Table')' entries, expected 1"
nameTable=$(field '\[Name Pointer/Ordinal\] Table')
[ "$nameTable" = 00000001 ] || say "name pointer table: '$nameTable' entries, expected 1"

# "[   0] Initialize": the name's ordinal index 0, that is ordinal base + 0 = 1.
names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*/\1 /p')
[ "$names" = "0 Initialize" ] || say "exported names: '$names', expected '0 Initialize'"

[ $fail = 0 ] && echo "exports: Initialize @1; imports: $imports"
exit $fail
