#!/usr/bin/env bash
# Whether two builds of folian-convert write the same pages, byte for byte: each
# converts the same books with the same options, and `diff -r` compares the folders.
#
#   scripts/same-pages.sh [--format wml|xhtml] REFERENCE-CONVERT CONVERT [MiB]
#
# With --format only the runs that write pages of that format are compared (the others
# are skipped): `--format wml` shows the WML pages unchanged by a change of XHTML's.
# The books: the test books, each in UTF-8 and brought to Windows-1251, KOI8-R and
# CP866 by iconv (what they lack left out), and a generated Windows-1251 book of MiB (default 100; 0 for none).
# The options: WML and XHTML, each page break rule, several page lengths, --wml-lines,
# each --paragraphs choice, --from auto and the book's own encoding, and a batch.
set -euo pipefail
only=
if [ "${1:-}" = --format ]; then
  only=$2
  shift 2
fi
reference=$(realpath "$1")
candidate=$(realpath "$2")
mib=${3:-100}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/books"
for book in "$root"/tests/books/*.txt; do
  name=$(basename "$book" .txt)
  cp "$book" "$work/books/$name.utf8.txt"
  for encoding in cp1251 koi8-r cp866; do
    iconv -c -f utf-8 -t "$encoding" "$book" > "$work/books/$name.$encoding.txt"
  done
done
if [ "$mib" != 0 ]; then
  makebook=$(dirname "$reference")/../bench/folian_makebook
  [ -x "$makebook" ] || makebook=$root/build/native/bench/folian_makebook
  "$makebook" "$work/books/big.cp1251.txt" "$mib"
fi

runs=0
compare() {  # compare NAME OPTION... -- BOOK...
  local name=$1 options=() books=()
  shift
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  books=("$@")
  local format=wml
  [[ " ${options[*]} " = *" --format xhtml "* ]] && format=xhtml
  [ -n "$only" ] && [ "$format" != "$only" ] && return 0
  for which in reference candidate; do
    local program=$reference
    [ "$which" = candidate ] && program=$candidate
    # Both write to one folder, which their messages name, and it is moved after.
    (cd "$work/books" && "$program" "${options[@]}" "${books[@]}" ../out > "$work/$which.out" 2> "$work/$which.err") ||
      echo "exit $?" >> "$work/$which.err"
    mkdir -p "$work/out" && mv "$work/out" "$work/$which"
  done
  if ! diff -r --exclude=.folian.lock "$work/reference" "$work/candidate" > "$work/diff" ||
     ! diff "$work/reference.out" "$work/candidate.out" > /dev/null ||
     ! diff "$work/reference.err" "$work/candidate.err" > /dev/null; then
    echo "DIFFERENT: $name: ${options[*]} ${books[*]}"
    head -5 "$work/diff"
    diff "$work/reference.err" "$work/candidate.err" | head -5 || true
    exit 1
  fi
  rm -rf "$work/reference" "$work/candidate"
  runs=$((runs + 1))
}

cd "$work/books"
for book in *.txt; do
  encoding=${book%.txt}
  encoding=${encoding##*.}
  [ "$encoding" = utf8 ] && encoding=utf-8
  for from in auto "$encoding"; do
    lengths=(64 1000 9216)
    [ "${book#big.}" != "$book" ] && lengths=(9216)  # a page of 64 characters makes 1.6 million pages
    for length in "${lengths[@]}"; do
      for rule in exact words; do
        compare "$book" --from "$from" --page-length "$length" --break "$rule" -- "$book"
        compare "$book" --format xhtml --from "$from" --page-length "$length" --break "$rule" -- "$book"
      done
    done
    compare "$book" --from "$from" --wml-lines -- "$book"
    for paragraphs in lines wrapped; do
      compare "$book" --format xhtml --from "$from" --paragraphs "$paragraphs" -- "$book"
    done
  done
done
small=(*.utf8.txt *.cp1251.txt)
compare batch -- "${small[@]}"
compare batch --format xhtml -- "${small[@]}"
echo "same pages, stdout and stderr in $runs runs${only:+ of $only}"
