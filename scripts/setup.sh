# Shared by run.sh and test.sh: install what is missing, then configure and
# build. Sourced, not run.

MORVEX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MORVEX_BUILD="$MORVEX_ROOT/build"

# Debian packages the build, the tests and the window tests need.
# libdeflate-dev deflates the saved PNG files; libpng-dev reads them back in
# the tests, as a decoder other than Qt's. libxcb1-dev lets the window
# program try the X display before Qt's xcb plugin does, which would abort
# the process where no X server answers. openbox is the window manager
# that scripts/screenshots.sh shows the window in; xwininfo (x11-utils)
# finds the window on the screen inside the frame openbox puts around it.
# The Python module `morvex` is built with pybind11 (pybind11-dev) against
# Python's headers (python3-dev), works on NumPy arrays (python3-numpy), and
# its tests run with pytest (python3-pytest); without the first two the build
# leaves the module out. parallel (GNU Parallel) and jq run the README's
# recipe for spreading a batch over many machines, in tests/e2e_parallel.sh.
# help2man writes the manual pages from the programs' --help as they are
# built; tst_cli runs morvex-cli's completion through bash-completion's
# functions, as an interactive shell does.
MORVEX_PACKAGES=(cmake g++ make qtbase5-dev qtbase5-dev-tools libdeflate-dev libpng-dev
                 libxcb1-dev xvfb xauth xdotool x11-utils fonts-dejavu-core openbox
                 pybind11-dev python3-dev python3-numpy python3-pytest parallel jq
                 help2man bash-completion)

# scripts/package.sh: CPack asks dpkg-shlibdeps (dpkg-dev) which Debian
# packages hold the libraries the programs link, for the package's Depends.
MORVEX_PACKAGE_PACKAGES=(dpkg-dev)

# Only the package test (tests/e2e_package.sh) needs these, besides the
# above: debootstrap makes the fresh Debian it installs the package into,
# and lintian checks the package against Debian's policy.
MORVEX_PACKAGE_TEST_PACKAGES=(debootstrap lintian)

# Only scripts/fuzz.sh needs these: Clang and its runtime, which holds
# libFuzzer. The normal build and the tests use g++.
MORVEX_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# morvex_install_packages [PACKAGE...]: installs those of the packages (by
# default MORVEX_PACKAGES) that are missing.
morvex_install_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=("${MORVEX_PACKAGES[@]}")
    local missing=()
    local pkg
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# morvex_build DIR [cmake options...]: configure (once) and build DIR.
morvex_build() {
    local dir=$1
    shift
    cmake -S "$MORVEX_ROOT" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}
