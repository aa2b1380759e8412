#!/usr/bin/env bash
# The XHTML pages judged by tools that know the standards, none of them written here:
# every page of a batch of books (Russian, English, Ukrainian, Belarusian, an empty one)
# and of a single book is parsed by xmllint, checked by the W3C Nu HTML Checker (vnu.jar)
# as XML and as HTML (including its guess of the text's language against the page's
# lang), and the contents, text pages and the list of books go through axe-core in
# headless Chromium at a phone's width, light and dark (scripts/axe-pages.js), which also
# saves screenshots at 412 and 1280 px into build/artifacts. Any finding fails. Works
# offline, with what scripts/install-deps.sh installs into build/npm.
#
#   check-pages.sh [FOLIAN_CONVERT]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
convert=${1:-$root/build/native/cli/folian-convert}
modules=$root/build/npm/node_modules
vnu=$modules/vnu-jar/build/dist/vnu.jar
artifacts=$root/build/artifacts
fail() {
  echo "check-pages: $*" >&2
  exit 1
}
[ -x "$convert" ] || fail "no $convert: build the native preset first"
if [ ! -f "$vnu" ] || [ ! -d "$modules/axe-core" ] || [ ! -d "$modules/puppeteer-core" ]; then
  fail "no vnu-jar, axe-core or puppeteer-core in $modules: run scripts/install-deps.sh"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/folian-pages.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Books in UTF-8 written here, each a few pages long: the same story in three languages.
python3 - "$work" <<'EOF'
import pathlib, sys
work = pathlib.Path(sys.argv[1])
stories = {
    "english": ("Chapter", [
        "Autumn came to our village quietly, like an old friend. In the morning a thick fog lay over the river, "
        "and the fishermen sat on the bank waiting for the sun to lift it.",
        "The children ran to school with apples from their grandmother's garden in their hands. Their voices "
        "carried along the street, and the dogs answered them from behind the fences.",
        "In the evening father told stories about the war, about distant cities and about the people he had met "
        "on the road. We listened in silence, and every word seemed precious to us.",
    ]),
    "ukrainian": ("Розділ", [
        "Осінь прийшла до нашого села тихо, як стара знайома. Зранку над річкою стояв густий туман, і рибалки "
        "сиділи на березі, чекаючи, поки сонце його розвіє.",
        "Діти бігли до школи, несучи в руках яблука з бабусиного саду. Їхні голоси лунали вздовж вулиці, а собаки "
        "відповідали їм гавкотом із-за парканів.",
        "Увечері батько розповідав історії про війну, про далекі міста і про людей, яких він зустрічав у дорозі. "
        "Ми слухали мовчки, і кожне слово здавалося нам дорогоцінним.",
    ]),
    "belarusian": ("Раздзел", [
        "Восень прыйшла ў нашу вёску ціха, як старая знаёмая. Раніцай над ракою стаяў густы туман, і рыбакі "
        "сядзелі на беразе, чакаючы, калі сонца яго развее.",
        "Дзеці беглі ў школу, несучы ў руках яблыкі з бабулінага саду. Іх галасы гучалі ўздоўж вуліцы, а сабакі "
        "адказвалі ім брэхам з-за платоў.",
        "Увечары бацька расказваў гісторыі пра вайну, пра далёкія гарады і пра людзей, якіх ён сустракаў у "
        "дарозе. Мы слухалі моўчкі, і кожнае слова здавалася нам каштоўным.",
    ]),
}
for name, (chapter, paragraphs) in stories.items():
    text = "".join(f"{chapter} {n}\n\n" + "\n\n".join(paragraphs) + "\n\n" for n in range(1, 7))
    (work / f"{name}.txt").write_text(text, encoding="utf-8")
(work / "empty.txt").write_bytes(b"")
# A hard-wrapped book with its own title and author, its list of contents, an epigraph
# and verse.
prose = ("The harbour lay quiet under a low grey sky, and the boats rocked\n"
         "against the wall as if they too were waiting for the tide. Old\n"
         "Tom mended his nets on the steps and watched the gulls wheel over\n"
         "the lighthouse.\n\n") * 6
titles = ["The Harbour", "The Storm", "The Return"]
book = "Margaret Hale\nThe Keeper's Year\n\n\nCONTENTS\n\n"
book += "".join(f"CHAPTER {n}. {t.upper()}\n" for n, t in zip(["I", "II", "III"], titles)) + "\n\n"
for n, t in zip(["I", "II", "III"], titles):
    book += f"CHAPTER {n}. {t.upper()}\n\n"
    if n == "I":
        book += "          The sea is calm tonight,\n          The tide is full.\n\n"
    if n == "II":
        book += prose[:300] + "\n\n  Out of the wind and rain\n  Into the light again\n  Home from the sea\n\n"
    book += prose
(work / "contents.txt").write_text(book, encoding="utf-8")
# A book of a paragraph a line, as most Russian plain-text books are, with a poem in it.
paragraphs = [
    "Зимой дед вставал затемно, растапливал печь и долго сидел у окна, глядя, как над рекой поднимается "
    "серый рассвет и как по льду тянутся к проруби первые женщины с вёдрами.",
    "Мы просыпались от запаха дыма и свежего хлеба, и бабушка, не оборачиваясь, говорила, что лентяев в этом "
    "доме не кормят, хотя на столе уже стояли миски с горячей кашей.",
    "По вечерам, когда за стеной выл ветер, дед доставал с полки старую тетрадь в клеёнчатой обложке и читал нам "
    "стихи, которые когда-то переписал от руки:",
]
poem = ["Мороз и солнце; день чудесный!", "Ещё ты дремлешь, друг прелестный —", "Пора, красавица, проснись:",
        "Открой сомкнуты негой взоры", "Навстречу северной Авроры,", "Звездою севера явись!", "",
        "Вечор, ты помнишь, вьюга злилась,", "На мутном небе мгла носилась;", "Луна, как бледное пятно,",
        "Сквозь тучи мрачные желтела,", "И ты печальна там сидела —", "А нынче… погляди в окно:"]
text = "\n".join(paragraphs[:1] + paragraphs[2:]) + "\n\n" + "\n".join(poem) + "\n\n"
text += "\n".join(paragraphs[:2] * 6) + "\n"
(work / "lines.txt").write_text(text, encoding="utf-8")
EOF
cp "$root/samples/folian-guide.txt" "$work/russian.txt"
# A hard-wrapped book, whose pages show paragraphs, verse and a scene break.
cp "$root/tests/books/russian-wrapped.txt" "$work/wrapped.txt"

options=(--from auto --format xhtml --break words --page-length 1500)
convert_books() { # OUTDIR BOOK...
  local out=$1
  shift
  "$convert" "${options[@]}" "$@" "$out" >"$work/convert.log" 2>&1 ||
    fail "folian-convert failed: $(cat "$work/convert.log")"
}
convert_books "$work/batch" "$work"/{russian,english,ukrainian,belarusian,empty}.txt
convert_books "$work/single" "$work/english.txt"
convert_books "$work/wrapped" "$work/wrapped.txt"
convert_books "$work/contents" "$work/contents.txt"
convert_books "$work/lines" "$work/lines.txt"
# A FictionBook: parts and chapters, an epigraph, a poem, a note.
convert_books "$work/fb2" "$root/tests/books/fb2/poems-and-notes.fb2"
mapfile -t pages < <(find "$work/batch" "$work/single" "$work/wrapped" "$work/contents" "$work/lines" "$work/fb2" -name '*.html' | sort)
echo "check-pages: ${#pages[@]} pages of 5 books in a batch, of one book alone, of two wrapped ones, of one of a paragraph a line and of a FictionBook"

# Each book's pages say the language it is written in, and the list the first book's.
lang_of() { xmllint --nonet --xpath 'string(/*/@lang)' "$1"; }
for expected in batch/index.html:ru batch/russian/text0.html:ru batch/english/text0.html:en \
  batch/ukrainian/text0.html:uk batch/belarusian/index.html:be batch/empty/index.html:und single/index.html:en; do
  page=${expected%%:*}
  lang=$(lang_of "$work/$page")
  [ "$lang" = "${expected##*:}" ] || fail "$page: lang=\"$lang\", expected \"${expected##*:}\""
done

# libxml2: every page well-formed, nothing fetched.
xmllint --noout --nonet "${pages[@]}" || fail "xmllint found pages that are not well-formed"
echo "check-pages: xmllint parsed every page"

# The Nu HTML Checker as XML: no error, and no text that it takes for another language
# than the page's lang says (a warning it gives where it can tell).
status=0
report=$(java -jar "$vnu" --xml --asciiquotes --format text --stdout "${pages[@]}" 2>&1) || status=$?
findings=$(grep -E -B1 '^(Error|Fatal Error):|appears to be written in' <<<"$report" || true)
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
  printf '%s\n' "$report" >&2
  fail "the Nu HTML Checker (XML) found errors (exit $status)"
fi
echo "check-pages: Nu HTML Checker, XML: no error and no language at odds with lang on ${#pages[@]} pages"

# As HTML: the same documents, read by an HTML parser, with nothing excused.
status=0
report=$(java -jar "$vnu" --errors-only --asciiquotes --format text --stdout "${pages[@]}" 2>&1) || status=$?
if [ "$status" -ne 0 ] || grep -qE '^(Error|Fatal Error):' <<<"$report"; then
  printf '%s\n' "$report" >&2
  fail "the Nu HTML Checker (HTML) found errors (exit $status)"
fi
echo "check-pages: Nu HTML Checker, HTML: no error on ${#pages[@]} pages"

# axe-core in Chromium: the list, the contents, text pages and last pages, and the
# contents of an empty book and of a book alone; screenshots of the Russian book's
# contents and a page of it, of a book with its own list of contents (its contents,
# its first page and a page of verse), of a poem in a book of a paragraph a line, of an
# English page and of the list.
last() { find "$work/batch/$1" -name 'text*.html' | sort -V | tail -n 1; }
node "$root/scripts/axe-pages.js" "$modules" "$artifacts" \
  "$work/batch/index.html" \
  "$work/batch/russian/index.html" "$work/batch/russian/text1.html" "$(last russian)" \
  "$work/batch/english/index.html" "$work/batch/english/text0.html" "$(last english)" \
  "$work/batch/ukrainian/text0.html" "$work/batch/empty/index.html" "$work/single/index.html" \
  "$work/wrapped/text0.html" "$work/wrapped/text1.html" "$work/fb2/index.html" "$work/fb2/text0.html" \
  "$work/contents/index.html" "$work/contents/text0.html" "$work/contents/text1.html" \
  "$work/lines/text0.html" "$work/lines/text1.html" \
  -- "pages-lines-verse=$work/lines/text0.html" "pages-ru-contents=$work/batch/russian/index.html" "pages-ru-text=$work/batch/russian/text1.html" \
  "pages-listed-contents=$work/contents/index.html" "pages-listed-text=$work/contents/text0.html" \
  "pages-listed-verse=$work/contents/text1.html" \
  "pages-wrapped-text=$work/wrapped/text1.html" "pages-fb2-contents=$work/fb2/index.html" \
  "pages-fb2-text=$work/fb2/text0.html" \
  "pages-en-text=$work/batch/english/text0.html" "pages-books=$work/batch/index.html"
echo "check-pages: passed"
