#!/bin/bash
# Installs the program into a temporary prefix, makes the prefix read-only and
# runs a project from there as the installed program does: the engine and the
# markup tool from libexec/quistrel, the morphology module in share/quistrel
# with its qsm.ini. Nothing in the prefix may change (checked by a listing
# with times, since root writes through missing permissions).
# Usage: install_test.sh BUILD_DIR CORPUS_DIR
set -euo pipefail
build=$1
corpus=$2
top=$(mktemp -d)
trap 'chmod -R u+w "$top"; rm -rf "$top"' EXIT
prefix=$top/prefix
work=$top/work
mkdir -p "$work/out"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" > "$top/install.log" || fail "cmake --install"

for file in bin/quistrel libexec/quistrel/qs libexec/quistrel/zb libexec/quistrel/qsm \
  libexec/quistrel/qscmd libexec/quistrel/qskwic share/quistrel/qsm.ini share/quistrel/qs.htm \
  share/quistrel/en_US.irregular share/quistrel/en_US.verbs share/quistrel/ru_RU.irregular \
  share/quistrel/ru_RU.missing share/quistrel/ru_RU.prefixed share/quistrel/ru_RU.short share/quistrel/ru_RU.past share/quistrel/en_US.notforms \
  share/quistrel/ru_RU.notforms share/quistrel/ru_RU.homographs \
  share/applications/quistrel.desktop share/icons/hicolor/scalable/apps/quistrel.svg \
  share/mime/packages/quistrel.xml; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
# Every file qsm.ini names by a relative path (a name with "." or "/"; the
# flag lists have neither) lies beside it.
while IFS='=' read -r _ value; do
  case $value in
    '' | /*) ;;
    */* | *.*)
      [ -f "$prefix/share/quistrel/$value" ] || [ -f "$prefix/share/quistrel/$value.aff" ] ||
        fail "qsm.ini names $value, not installed"
      ;;
  esac
done < <(grep -v '^[;[]' "$prefix/share/quistrel/qsm.ini" | grep '=')
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/quistrel.desktop" || fail "desktop entry"
fi
grep -qx 'Exec=quistrel %f' "$prefix/share/applications/quistrel.desktop" ||
  fail "the desktop entry does not pass the project file"
grep -q 'pattern="\*.qs"' "$prefix/share/mime/packages/quistrel.xml" || fail "MIME glob"

chmod -R a-w "$prefix"
listing() { find "$prefix" -printf '%p %y %m %s %T@\n' | sort; }
before=$(listing)

# The engine, started as the program starts it: in share/quistrel.
cp "$corpus/en/kjv-genesis-exodus.txt" "$work/genesis.txt"
printf '[InputWordsSet]\r\n{0:Input Texts Set}\r\n{1:Folder}\r\n%s\r\n' "$work/genesis.txt" \
  > "$work/project.qs"
printf '[ExcludedWordsSet]\r\n{0:Exclusions Set}\r\n[SearchTemplates]\r\n' >> "$work/project.qs"
printf '[SearchWordForms]\r\n[Options]\r\nOutputFile=%s\r\n' "$work/index.htm" >> "$work/project.qs"
(cd "$prefix/share/quistrel" && "$prefix/libexec/quistrel/qs" "@@$work/project.qs") \
  > "$top/qs.log" 2>&1 || fail "qs: $(cat "$top/qs.log")"
grep -q 'genesis.txt' "$work/index.htm" || fail "the index names no text"

# By dictionary form, started elsewhere: qs finds the installed qsm.ini.
sed 's/^OutputFile=.*/DictionaryForms=TRUE\r\nOutputFile=lemmas.htm\r/' "$work/project.qs" \
  > "$work/lemmas.qs"
(cd "$work" && "$prefix/libexec/quistrel/qs" "@@$work/lemmas.qs") > "$top/qs-lemmas.log" 2>&1 ||
  fail "qs by dictionary form: $(cat "$top/qs-lemmas.log")"
grep -q '<td class="f">' "$work/lemmas.htm" || fail "the index by dictionary form lists no forms"

# The markup tool in a working folder of the user's.
printf 'Pharaoh' > "$work/words.lst"
printf '%s' "$work/genesis.txt" > "$work/source.lst"
(cd "$work" && "$prefix/libexec/quistrel/zb" dadu@vodedov.aze "-o$work/out/") \
  > "$top/zb.log" 2>&1 || fail "zb: $(cat "$top/zb.log")"
grep -q 'ZB_1' "$work/out/genesis.htm" || fail "the marked copy has no anchor"

# The morphology module with the installed qsm.ini and word lists.
answer=$(cd "$prefix/share/quistrel" && printf 'went\n' | "$prefix/libexec/quistrel/qsm" qsm.ini N) ||
  fail "qsm: $answer"
tr -d '\r' <<< "$answer" | grep -qx 'go' || fail "qsm gave no forms of went: $answer"

after=$(listing)
[ "$before" = "$after" ] || fail "the prefix changed: $(diff <(echo "$before") <(echo "$after"))"
echo "installed program ran from a read-only prefix"
