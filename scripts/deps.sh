# Installs what corvala needs to build and test on Debian 12, when missing.
# Sourced by scripts/run and scripts/test.
CORVALA_PACKAGES="cmake g++ make qtbase5-dev libqt5sql5-sqlite qtmultimedia5-dev
libqt5multimedia5-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good
libjsoncpp-dev libsqlite3-dev zlib1g-dev libgtest-dev libbenchmark-dev xvfb xauth fonts-wqy-microhei libxcb1-dev
clang libclang-rt-14-dev qtwebengine5-dev libqt5webengine5 libqt5webengine-data"

corvala_install_deps() {
    local missing=""
    for pkg in $CORVALA_PACKAGES; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $pkg"
        fi
    done
    [ -z "$missing" ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing:$missing"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
}

corvala_build() {
    local root build
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    build="${CORVALA_BUILD_DIR:-$root/build}"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALA_WERROR=ON ${CORVALA_CMAKE_ARGS:-}
    cmake --build "$build" --parallel "$(nproc)"
    CORVALA_BUILD="$build"
}
