#!/usr/bin/env bash
# Completes quorvane-extract command lines in a non-interactive bash as Tab would, with the
# bash-completion helpers loaded: option names come from the tool's --help, format names from
# the script's lists, files after -l. The tool's folder goes first on the PATH, as for an
# installed tool.
# Usage: completion_test.sh PATH/TO/quorvane-extract COMPLETION_FILE
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: completion_test.sh PATH/TO/quorvane-extract FILE" >&2; exit 2; }
tool=$(realpath "$1")
[ -x "$tool" ] || { echo "FAIL: no tool at $tool" >&2; exit 1; }
PATH="$(dirname "$tool"):$PATH"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# The helpers end with a non-zero status here and there; they are not written for set -e.
set +eu
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$2"
set -eu
complete -p quorvane-extract >/dev/null 2>&1 || {
  echo "FAIL: no completion is loaded for quorvane-extract" >&2
  exit 1
}
function=$(complete -p quorvane-extract | sed -n 's/.*-F \([^ ]*\).*/\1/p')

# completions LINE: the words Tab offers at the end of LINE, sorted, on one line.
completions() {
  local line="quorvane-extract $1"
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  set +eu
  "$function" quorvane-extract "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  set -eu
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd' '
}

# expect LINE WORDS: Tab at the end of LINE offers exactly WORDS (space-separated, sorted).
checked=0
expect() {
  local got
  got=$(completions "$1")
  [ "$got" = "$2" ] || fail "'quorvane-extract $1' completes to '$got', not '$2'"
  checked=$((checked + 1))
}

help=$("$tool" --help)
lists() { grep -qE -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|$)" <<<"$help"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch sales.tab sales.txt

expect "--ver" "--version"
expect "--no" "--no-names"
expect "-l sa" "sales.tab sales.txt"
expect "-q -o sales.t" "sales.tab sales.txt"
# a separator is any text: nothing to offer
expect "-s " ""
# every long option of --help is offered after "--"
long=$(grep -oE -- '--[[:alnum:]][[:alnum:]-]*' <<<"$help" | sort -u | paste -sd' ')
expect "--" "$long"

# The format options land one by one; each is checked once --help lists it.
for case in "--export:--exp:s:sas spss stata" \
            "--layout-format:--layout-f:c:cds csv" \
            "--columns:--col:u:utf8"; do
  IFS=: read -r option prefix value words <<<"$case"
  if lists "$option"; then
    expect "$prefix" "$option"
    expect "$option $value" "$words"
    expect "-l sales.tab $option=$value" "$words"
  else
    echo "completion: $option is not in --help yet; its cases are left out"
  fi
done

[ "$failed" -eq 0 ] || exit 1
echo "completion: $checked command lines complete as expected"
