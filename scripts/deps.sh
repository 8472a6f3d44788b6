# Installs the Debian packages a build needs when any is missing (sourced by the other scripts).

# zlib, libbz2, liblzma and libzstd decode compressed inputs.
compression_packages=(zlib1g-dev libbz2-dev liblzma-dev libzstd-dev)
build_packages=(cmake ninja-build g++ pkgconf qt6-base-dev qt6-qpa-plugins libgl-dev libacl1-dev
                "${compression_packages[@]}")
# dpkg-dev gives CPack's Debian package its dependencies (dpkg-shlibdeps), as file finds the
# programs for it, and Debian's build flags (dpkg-buildflags).
package_packages=("${build_packages[@]}" dpkg-dev file)
# clang and its compiler-rt (libclang_rt.fuzzer, the sanitizer runtimes) build the fuzzers.
# The compressors write the tests' compressed inputs; Dask runs the byte-range driver's tests.
# The test command also builds the package and checks it as a user gets it: lintian,
# desktop-file-validate, the manual pages (groff, man-db) and the bash completion; PSPP, pandas
# and readr read the exported layouts back in the round trips.
test_packages=("${package_packages[@]}" libgtest-dev clang-format xvfb xauth xdotool
               x11-utils openbox fonts-dejavu-core clang libclang-rt-dev strace lintian
               desktop-file-utils groff-base man-db bash-completion
               gzip zstd xz-utils bzip2 python3-distributed
               pspp python3-pandas r-base-core r-cran-readr)
fuzz_packages=(cmake ninja-build clang libclang-rt-dev pkgconf libacl1-dev "${compression_packages[@]}")
bench_packages=("${build_packages[@]}" libbenchmark-dev hyperfine gawk mawk perl python3 time
                gzip zstd python3-distributed)

# ensure_packages NAME...: installs the named packages that are not installed yet.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
    "${missing[@]}"
}
