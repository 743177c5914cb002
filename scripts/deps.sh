# Installs what corvala needs on Debian 12, when missing, and builds it.
# Sourced by scripts/run and scripts/test.

# What building and running the program needs, fonts included (the Chinese
# texts, and colour emoji in messages).
CORVALA_RUN_PACKAGES="cmake g++ make qtbase5-dev libqt5sql5-sqlite qtmultimedia5-dev
libqt5multimedia5-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good
libjsoncpp-dev libsqlite3-dev zlib1g-dev libxcb1-dev qtwebengine5-dev libqt5webengine5 libqt5webengine-data
fonts-wqy-microhei fonts-noto-color-emoji"
# What only the tests need besides: their libraries, a display for the
# programs that need one, the sanitizer build's compiler and runtime, and the
# format check.
CORVALA_TEST_PACKAGES="libgtest-dev libbenchmark-dev xvfb xauth clang libclang-rt-14-dev
clang-format"

# corvala_install_deps PACKAGE...: installs those of the packages that are missing.
corvala_install_deps() {
    local missing=""
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $pkg"
        fi
    done
    [ -z "$missing" ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing:$missing"
    if [ -z "${CORVALA_APT_UPDATED:-}" ]; then
        $sudo apt-get update
        CORVALA_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
}

# Configures and builds $CORVALA_BUILD_DIR (default build/) with the cmake
# options in $CORVALA_CMAKE_ARGS; only the targets in $CORVALA_BUILD_TARGETS
# when set. Leaves the folder in $CORVALA_BUILD.
corvala_build() {
    local root build
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    build="${CORVALA_BUILD_DIR:-$root/build}"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALA_WERROR=ON ${CORVALA_CMAKE_ARGS:-}
    cmake --build "$build" --parallel "$(nproc)" ${CORVALA_BUILD_TARGETS:+--target $CORVALA_BUILD_TARGETS}
    CORVALA_BUILD="$build"
}
