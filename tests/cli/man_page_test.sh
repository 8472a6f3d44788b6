#!/usr/bin/env bash
# Checks the manual pages: every page in MAN_DIR renders without a warning (groff, and man-db as
# lintian runs it), and the OPTIONS of quorvane-extract.1 hold an entry for exactly the options
# that the tool's --help lists, so that an option added without its entry fails here.
# Usage: man_page_test.sh PATH/TO/quorvane-extract MAN_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: man_page_test.sh PATH/TO/quorvane-extract MAN_DIR" >&2; exit 2; }
tool=$1
man_dir=$2
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

pages=("$man_dir"/*.1)
[ -e "${pages[0]}" ] || { echo "FAIL: no manual page in $man_dir" >&2; exit 1; }
for page in "${pages[@]}"; do
  warnings=$(groff -ww -z -man "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $page:"$'\n'"$warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns on $page:"$'\n'"$warnings"
  # man-db's whatis needs "NAME" followed by "name \- summary".
  lexgrog "$page" >/dev/null || fail "no whatis entry in $page"
done

# The options of --help: every long option it names anywhere, and the letters that open its
# option lines ("  -l LAYOUT  ...").
help=$("$tool" --help)
mapfile -t from_help < <(
  { grep -oE -- '--[[:alnum:]][[:alnum:]-]*' <<<"$help"
    grep -oE -- '^[[:space:]]+-[[:alnum:]]([[:space:],]|$)' <<<"$help" | tr -d ' ,'
  } | sort -u)
[ ${#from_help[@]} -gt 0 ] || fail "no option found in $tool --help"

# The tags of the OPTIONS section's entries: the line after each .TP, with the dashes of
# "\-\-csv" as they render.
page="$man_dir/quorvane-extract.1"
mapfile -t from_page < <(
  awk '/^\.SH /{in_options = ($2 == "OPTIONS")} in_options && tag {print; tag = 0}
       in_options && /^\.TP/{tag = 1}' "$page" |
    sed 's/\\-/-/g' | grep -oE -- '(^|[[:space:]"])--?[[:alnum:]][[:alnum:]-]*' |
    tr -d ' "' | sort -u)

missing=$(comm -23 <(printf '%s\n' "${from_help[@]}") <(printf '%s\n' "${from_page[@]}"))
extra=$(comm -13 <(printf '%s\n' "${from_help[@]}") <(printf '%s\n' "${from_page[@]}"))
[ -z "$missing" ] || fail "options of --help without an entry in $page: $(echo $missing)"
[ -z "$extra" ] || fail "entries in $page for options that --help does not list: $(echo $extra)"

[ "$failed" -eq 0 ] || exit 1
echo "man pages: ${#pages[@]} render cleanly; ${#from_help[@]} options of --help documented"
