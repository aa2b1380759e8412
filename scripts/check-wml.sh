#!/usr/bin/env bash
# The WML pages judged by a WML compiler not written here: wml_tester, from Debian's
# kannel-extras (a WAP gateway's compiler of WML into the WBXML that phones take), which
# scripts/install-deps.sh unpacks into build/kannel. Two books, each as default pages and
# as pages that keep the book's lines (--wml-lines), at the default page length and at
# a short one: every page must compile without an error or a warning. The compiled cards
# of --wml-lines pages must carry the title "NAME N/T" as the compiler reads it, and the
# Previous and Next links only where those pages exist. Before any of that, two broken
# decks must be refused, so that a compiler that passes everything cannot pass here.
#
#   check-wml.sh [FOLIAN_CONVERT]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
convert=${1:-$root/build/native/cli/folian-convert}
kannel=$root/build/kannel
tester=$kannel/usr/lib/kannel/test/wml_tester
fail() {
  echo "check-wml: $*" >&2
  exit 1
}
[ -x "$convert" ] || fail "no $convert: build the native preset first"
[ -x "$tester" ] || fail "no $tester: run scripts/install-deps.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/folian-wml.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Compiles a deck; fails with the compiler's log unless it compiled and logged no error
# or warning. wml_tester exits 0 on a stray "$" (a bad variable) and on an unknown
# element, and says so only in its log (on stderr, which -b silences), hence both tests.
compile() { # DECK
  local status=0
  "$tester" "$1" >"$work/output" 2>"$work/log" || status=$?
  if [ "$status" -ne 0 ] || [ "$(head -n 1 "$work/output")" != "wml_compile returned: 0" ] ||
    grep -aqE '\] (ERROR|WARNING|PANIC): ' "$work/log"; then
    echo "wml_tester exit status $status on $1: $(head -n 1 "$work/output")" >&2
    grep -avE '\] DEBUG: ' "$work/log" >&2 || true
    return 1
  fi
}

# A broken deck must be refused: XML that is not well-formed, and an unescaped "$".
deck='<?xml version="1.0" encoding="KOI8-R"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml><card id="p0" title="">'
printf '%s<p>fish &amp; chips</p></card></wml>\n' "$deck" >"$work/good.wml"
printf '%s<p>fish & chips</p></card></wml>\n' "$deck" >"$work/ampersand.wml"
printf '%s<p>price $ 5</p></card></wml>\n' "$deck" >"$work/dollar.wml"
compile "$work/good.wml" || fail "wml_tester refuses a good deck"
for broken in ampersand dollar; do
  if compile "$work/$broken.wml" 2>/dev/null; then fail "wml_tester passes a broken deck ($broken.wml)"; fi
done
echo "check-wml: wml_tester refuses broken decks"

# The Russian test book, and a book of what must be escaped (& < > $ and «», which the
# KOI8-R table makes < and >, a control byte, •) in Windows-1251, named with them too.
special='Война & мир <"$1"> «x»'
cp "$root/tests/books/russian.txt" "$work/russian.txt"
python3 - "$work/$special.txt" <<'EOF'
import sys
lines = ["A & B < C > D, $5 and $(x) cost «цитата» \x01 bell\x07 • end", "Привет, мир!", "", "$$ &amp; <br/>"]
text = "\r\n".join(f"{n}: {lines[n % len(lines)]}" for n in range(120))
open(sys.argv[1], "wb").write(text.encode("cp1251"))
EOF
# What the compiled title holds of the special book's name.
declare -A titles=([russian]=russian [special]='Война & мир <"$1"> <x>')

pages=0
# Converts BOOK with OPTIONS into $work/out/NAME-RUN and compiles every page.
check_book() { # NAME BOOK RUN OPTION...
  local name=$1 book=$2 run=$3
  shift 3
  local out="$work/out/$name-$run"
  "$convert" "$@" "$book" "$out" >"$work/convert.log" 2>&1 || fail "folian-convert failed: $(cat "$work/convert.log")"
  local count
  count=$(find "$out" -name 'text*.wml' | wc -l)
  [ "$count" -gt 0 ] || fail "no pages in $out"
  local lines=false
  [[ " $* " == *" --wml-lines "* ]] && lines=true
  for ((n = 0; n < count; n++)); do
    local page="$out/text$n.wml"
    compile "$page" || fail "$name ($*): text$n.wml does not compile"
    pages=$((pages + 1))
    $lines || continue
    # The compiled deck's inline strings, one a line: each ends in a zero byte and starts
    # after its token (3), which the text cannot hold (control characters are escaped).
    local strings
    strings=$("$tester" -b "$page" | tr '\0' '\n' | LC_ALL=C sed 's/.*\x03//')
    grep -qxF -- "${titles[$name]} $((n + 1))/$count" <<<"$strings" ||
      fail "$name ($*): text$n.wml is not titled \"${titles[$name]} $((n + 1))/$count\""
    local link expected
    for link in Previous:$((n - 1)) Next:$((n + 1)); do
      expected=false
      [ "${link#*:}" -ge 0 ] && [ "${link#*:}" -lt "$count" ] && expected=true
      if grep -qxF "${link%:*}" <<<"$strings"; then
        $expected || fail "$name ($*): text$n.wml has a ${link%:*} link, to no page"
        grep -qxF "text${link#*:}.wml" <<<"$strings" || fail "$name ($*): text$n.wml: ${link%:*} is not text${link#*:}.wml"
      else
        ! $expected || fail "$name ($*): text$n.wml has no ${link%:*} link"
      fi
    done
  done
}
for name in russian special; do
  book=$work/$name.txt
  [ "$name" = special ] && book=$work/$special.txt
  check_book "$name" "$book" default
  check_book "$name" "$book" short --page-length 512
  check_book "$name" "$book" lines --wml-lines
  check_book "$name" "$book" lines-short --wml-lines --page-length 512
done
echo "check-wml: wml_tester compiled all $pages pages without an error or a warning; --wml-lines titles and links hold"
echo "check-wml: passed"
