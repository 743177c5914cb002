#!/bin/bash
# scripts/run where there is no display: it must refuse at once, naming the
# command that works, before it installs or builds anything. A copy of the
# scripts runs in a folder of its own with stand-ins for apt-get, sudo,
# dpkg-query and cmake first on PATH, which write down every call.
#   run_without_display.sh <source folder>
set -uo pipefail
source_root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree" "$work/stubs"
cp -r "$source_root/scripts" "$work/tree/"
calls="$work/calls"
for tool in apt-get sudo dpkg-query cmake; do
    cat >"$work/stubs/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >>"$calls"
# Every package counts as installed, so a run that goes on reaches cmake;
# cmake fails, so that it goes no further.
[ "$tool" = dpkg-query ] && { printf 'install ok installed'; exit 0; }
exit 1
STUB
    chmod +x "$work/stubs/$tool"
done

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Runs scripts/run from the copy's root with the given variables set on an
# environment without any display; sets output and status.
run() {
    rm -f "$calls"
    output="$(cd "$work/tree" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        PATH="$work/stubs:$PATH" "$@" scripts/run 2>&1 </dev/null)"
    status=$?
}

# No display: neither variable set, or set but empty.
for setting in "" "DISPLAY=" "WAYLAND_DISPLAY=" "QT_QPA_PLATFORM="; do
    run $setting
    case="no display${setting:+ ($setting)}"
    [ "$status" -ne 0 ] || fail "$case: exit status 0"
    [[ $output == *"no display"* ]] || fail "$case: no word of the missing display in: $output"
    [[ $output == *"xvfb-run -a scripts/run"* ]] || fail "$case: no 'xvfb-run -a scripts/run' in: $output"
    [ ! -e "$calls" ] || fail "$case: went on to $(head -n 2 "$calls" | tr "\n" ";")"
done

# A display, or a platform named for Qt: the run goes on to look for packages
# and to build (so the stand-ins above do catch those steps).
for setting in "DISPLAY=:99" "WAYLAND_DISPLAY=wayland-0" "QT_QPA_PLATFORM=offscreen"; do
    run "$setting"
    [[ $output != *"no display"* ]] || fail "$setting: refused: $output"
    grep -q '^dpkg-query ' "$calls" 2>/dev/null || fail "$setting: no package looked up"
    grep -q '^cmake ' "$calls" 2>/dev/null || fail "$setting: cmake not reached"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "scripts/run without a display: refused before any step; with one: goes on"
