#!/usr/bin/env bash
# Checks the Debian package as a user gets it. lintian reports no error (its whole output is
# shown); the control fields, the owners and the installed files are as Debian wants them; and,
# unpacked into a scratch root, the package works from there: the desktop entry validates and
# its icons are of their folders' sizes, the manual pages render cleanly, quorvane-extract cuts
# the shipped example to the shipped output byte for byte, the bash completion completes, and
# quorvane shows its main window and its installed help on an X server (xvfb-run).
# Usage: package_test.sh PATH/TO/quorvane_VERSION_ARCH.deb
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: package_test.sh PATH/TO/quorvane_VERSION_ARCH.deb" >&2; exit 2; }
deb=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# lintian: errors fail the test; warnings and notes are shown and left to the reader.
echo "lintian $(basename "$deb"):"
lintian --fail-on error --display-info --pedantic "$deb" 2>&1 | sed 's/^/  /' ||
  fail "lintian reports errors"

# The control fields: the name; the version of the changelog, whose release the program
# shows; dependencies computed from the shared libraries.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quorvane ] || fail "the package is named '$(field Package)'"
version=$(field Version)
changelog_version=$(dpkg-parsechangelog -l "$source_dir/dist/debian/changelog" -S Version)
[ "$version" = "$changelog_version" ] ||
  fail "the package's version $version is not the changelog's $changelog_version"
depends=$(field Depends)
depended=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
  grep -qxF "$library" <<<"$depended" || fail "Depends lacks $library: $depends"
done
echo "Depends: $depends"

# Every file and folder belongs to root.
owners=$(dpkg-deb --contents "$deb" | awk '$2 != "root/root" {print $2, $6}')
[ -z "$owners" ] || fail "not owned by root:"$'\n'"$owners"

dpkg -x "$deb" "$root"
usr=$root/usr
expected=(
  bin/quorvane bin/quorvane-extract
  share/applications/quorvane.desktop
  share/icons/hicolor/16x16/apps/quorvane.png share/icons/hicolor/22x22/apps/quorvane.png
  share/icons/hicolor/24x24/apps/quorvane.png share/icons/hicolor/32x32/apps/quorvane.png
  share/icons/hicolor/48x48/apps/quorvane.png
  share/quorvane/QUORVANE32.HLP
  share/man/man1/quorvane.1.gz share/man/man1/quorvane-extract.1.gz
  share/bash-completion/completions/quorvane-extract
  share/doc/quorvane/copyright share/doc/quorvane/changelog.Debian.gz
  share/doc/quorvane/README.md share/doc/quorvane/docs/delimiter-editor.png
  share/doc/quorvane/examples/customers.txt share/doc/quorvane/examples/customers.tab
  share/doc/quorvane/examples/customers.xtr
)
for file in "${expected[@]}"; do
  [ -f "$usr/$file" ] || fail "the package holds no /usr/$file"
done
[ "$failed" -eq 0 ] || exit 1

# The programs show the release the package is named after ("1.71e" of "1.71e-1").
release=$("$usr/bin/quorvane-extract" --version)
[ "$release" = "Release ${version%-*}" ] || fail "--version says '$release', the package $version"

desktop-file-validate "$usr/share/applications/quorvane.desktop" || fail "desktop-file-validate"
icon=$(sed -n 's/^Icon=//p' "$usr/share/applications/quorvane.desktop")
for png in "$usr"/share/icons/hicolor/*/apps/"$icon".png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file "$png" | grep -q "PNG image data, ${size/x/ x }," || fail "$png is $(file -b "$png")"
done

for page in "$usr"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns on $page:"$'\n'"$warnings"
done

# The shipped example, cut by the installed tool as tests/cli runs it, gives the shipped output.
examples=$usr/share/doc/quorvane/examples
for name in customers.txt customers.tab customers.xtr; do
  cmp -s "$examples/$name" "$source_dir/examples/$name" || fail "the installed $name differs"
done
"$usr/bin/quorvane-extract" -q -l "$examples/customers.tab" -o - "$examples/customers.txt" \
  >"$root/customers.out" || fail "the installed quorvane-extract failed on the example"
cmp "$root/customers.out" "$source_dir/examples/customers.xtr" ||
  fail "the installed quorvane-extract's output differs from examples/customers.xtr"

bash "$source_dir/tests/cli/completion_test.sh" "$usr/bin/quorvane-extract" \
  "$usr/share/bash-completion/completions/quorvane-extract" || fail "bash completion"

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/installed_window_test.sh" \
  "$usr/bin/quorvane" "$usr/share/applications/quorvane.desktop" || fail "the installed quorvane"

[ "$failed" -eq 0 ] || exit 1
echo "package: $(basename "$deb") checked, $(du -k "$deb" | cut -f1) KB"
