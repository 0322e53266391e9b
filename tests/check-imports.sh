#!/usr/bin/env bash
# The programs must run on a bare Windows: they may import Windows' own DLLs only, nothing of the
# compiler's run time (libstdc++, libgcc, libwinpthread), and never ftd2xx.dll (bound at run time).
set -u
[ $# -gt 0 ] || { echo "usage: check-imports.sh PROGRAM.exe..."; exit 1; }
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
allowed='^(kernel32|user32|gdi32|comdlg32|comctl32|shell32|ole32|oleaut32|advapi32|bcrypt|shlwapi|winhttp|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
bad=0
for exe in "$@"; do
  [ -f "$exe" ] || { echo "missing: $exe"; bad=1; continue; }
  echo "$exe:"
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr -d '\r')
  [ -n "$dlls" ] || { echo "no imports found in $exe"; bad=1; continue; }
  while read -r dll; do
    lower=$(echo "$dll" | tr 'A-Z' 'a-z')
    if [[ "$lower" =~ $allowed ]]; then
      echo "ok:  $dll"
    else
      echo "BAD: $dll"
      bad=1
    fi
  done <<<"$dlls"
done
exit $bad
