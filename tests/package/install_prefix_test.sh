#!/usr/bin/env bash
# Installs a build with `cmake --install` under a scratch prefix other than /usr and checks that
# the programs work from there: quorvane-extract cuts the installed example to the shipped
# output, and quorvane (on an X server, xvfb-run) finds the help file installed beside it.
# Usage: install_prefix_test.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: install_prefix_test.sh BUILD_DIR" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/opt/quorvane

cmake --install "$1" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; exit 1; }
examples=$prefix/share/doc/quorvane/examples
"$prefix/bin/quorvane-extract" -q -l "$examples/customers.tab" -o - "$examples/customers.txt" \
  >"$scratch/customers.out"
cmp "$scratch/customers.out" "$source_dir/examples/customers.xtr"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/installed_window_test.sh" \
  "$prefix/bin/quorvane" "$prefix/share/applications/quorvane.desktop"
echo "install: $(wc -l <"$1/install_manifest.txt") files under $prefix work from there"
