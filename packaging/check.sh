#!/usr/bin/env bash
# Checks of the files that present Fennimaw on the desktop, run by CTest. Each fails on any
# warning, not only on errors:
#   check.sh manpage FILE.1        the manual page renders without a groff warning, in UTF-8
#                                  and in the POSIX locale's ASCII
#   check.sh options FILE.1 BINARY every option that `BINARY --help` lists is in the manual
#   check.sh desktop FILE.desktop  the menu entry passes desktop-file-validate
set -euo pipefail

fail() { echo "check: $*" >&2; exit 1; }

case "${1:-}" in
  manpage)
    # -k: the page is UTF-8 (the pattern names are Japanese); -ww: every warning. man renders
    # to ASCII in the POSIX locale, where no Japanese character may reach the output.
    for device in utf8 ascii; do
      out=$(groff -ww -z -k -K utf8 -man -T$device "$2" 2>&1) || fail "groff -T$device failed on $2: $out"
      [ -z "$out" ] || fail "groff -T$device warns about $2:"$'\n'"$out"
    done
    ;;
  options)
    mapfile -t options < <("$3" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    [ ${#options[@]} -gt 0 ] || fail "'$3 --help' lists no options"
    missing=()
    for o in "${options[@]}"; do
      # An entry is a bold line that starts with the option: .B \-\-help, .BI \-\-steps " n"
      grep -Eq -- "^\.B[IR]? +${o//-/\\\\-}([^a-z-]|\$)" "$2" || missing+=("$o")
    done
    [ ${#missing[@]} -eq 0 ] || fail "options listed by --help but given no entry in $2: ${missing[*]}"
    echo "check: all ${#options[@]} options of --help have an entry: ${options[*]}"
    ;;
  desktop)
    out=$(desktop-file-validate "$2" 2>&1) || fail "desktop-file-validate rejects $2:"$'\n'"$out"
    [ -z "$out" ] || fail "desktop-file-validate warns about $2:"$'\n'"$out"
    ;;
  *)
    echo "usage: check.sh manpage FILE.1 | options FILE.1 BINARY | desktop FILE.desktop" >&2
    exit 2
    ;;
esac
