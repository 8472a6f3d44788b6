# Installs the Debian packages a build needs when any is missing (sourced by the other scripts).

build_packages=(cmake ninja-build g++ pkgconf qt6-base-dev qt6-qpa-plugins libgl-dev)
# clang and its compiler-rt (libclang_rt.fuzzer, the sanitizer runtimes) build the fuzzers;
# PSPP, pandas and readr read the exported layouts back in the round trips.
test_packages=("${build_packages[@]}" libgtest-dev clang-format xvfb xauth xdotool
               x11-utils openbox fonts-dejavu-core clang libclang-rt-dev
               pspp python3-pandas r-base-core r-cran-readr)
fuzz_packages=(cmake ninja-build clang libclang-rt-dev)
bench_packages=("${build_packages[@]}" libbenchmark-dev hyperfine gawk mawk perl python3 time)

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
