#!/bin/sh
# Installs ZQ-2 from this folder: for you alone (no root needed) or, with
# --system, for every user of the machine. --uninstall takes it out again.
#
#   ./install.sh                   ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share
#   sudo ./install.sh --system     /usr/lib/vst3, /usr/lib/lv2, /usr/local/bin, /usr/local/share
#   ./install.sh --uninstall       (add --system for the system-wide copy)
#
# With --system, DESTDIR puts the whole tree under another root (for
# packagers). Your settings (~/.config/Vesk Audio) are never touched.
set -eu

here="$(cd "$(dirname "$0")" && pwd)"
system=0
uninstall=0
for arg in "$@"; do
    case "$arg" in
        --system) system=1 ;;
        --uninstall) uninstall=1 ;;
        -h | --help)
            sed -n '2,10s/^# \{0,1\}//p' "$0"
            exit 0
            ;;
        *)
            echo "install.sh: unknown option $arg (see --help)" >&2
            exit 2
            ;;
    esac
done

if [ "$system" -eq 1 ]; then
    root="${DESTDIR:-}"
    vst3Dir="$root/usr/lib/vst3"
    lv2Dir="$root/usr/lib/lv2"
    binDir="$root/usr/local/bin"
    shareDir="$root/usr/local/share"
    if [ -z "$root" ] && [ "$(id -u)" -ne 0 ]; then
        echo "install.sh: --system writes to /usr: run it with sudo" >&2
        exit 1
    fi
    # The Debian package owns these folders' copies: two owners would fight.
    if [ -z "$root" ] && dpkg-query -W -f='${Status}' zq2 2>/dev/null | grep -q "install ok installed"; then
        echo "install.sh: the zq2 Debian package is installed; remove it first (sudo apt remove zq2)" >&2
        exit 1
    fi
else
    if [ -z "${HOME:-}" ]; then
        echo "install.sh: HOME is not set" >&2
        exit 1
    fi
    vst3Dir="$HOME/.vst3"
    lv2Dir="$HOME/.lv2"
    binDir="$HOME/.local/bin"
    shareDir="${XDG_DATA_HOME:-$HOME/.local/share}"
fi
dataDir="$shareDir/zq2"
manDir="$shareDir/man/man1"
manifest="$dataDir/install-manifest"

# Every path this script creates, folders included, is listed in the
# manifest so that --uninstall removes exactly those and nothing else.
remove_installed() {
    if [ -f "$manifest" ]; then
        listed="$(cat "$manifest")"
        rm -f "$manifest"
        # Files first, then folders deepest first, and only when empty.
        printf '%s\n' "$listed" | grep '^f ' | cut -c3- | while IFS= read -r path; do rm -f "$path"; done
        printf '%s\n' "$listed" | grep '^d ' | cut -c3- | sort -r | while IFS= read -r path; do
            rmdir "$path" 2> /dev/null || true
        done
    fi
    # Whatever an install without a manifest (one cut short) left.
    rm -rf "$vst3Dir/ZQ-2.vst3" "$lv2Dir/ZQ-2.lv2"
    rm -f "$binDir/zq2-render" "$manDir/zq2-render.1.gz" "$dataDir/manual.html" "$dataDir/LICENSE"
    rmdir "$dataDir" 2> /dev/null || true
}

make_dir() {
    # Records each folder it has to create, parents first.
    if [ ! -d "$1" ]; then
        make_dir "$(dirname "$1")"
        mkdir "$1"
        echo "d $1" >> "$newManifest"
    fi
}

copy_file() {
    make_dir "$(dirname "$2")"
    cp "$1" "$2"
    chmod "$3" "$2"
    echo "f $2" >> "$newManifest"
}

copy_tree() {
    (cd "$1" && find . -type f) | sort | while IFS= read -r rel; do
        rel="${rel#./}"
        copy_file "$1/$rel" "$2/$rel" 644
    done
}

if [ "$uninstall" -eq 1 ]; then
    remove_installed
    echo "ZQ-2 removed from $vst3Dir, $lv2Dir and $binDir."
    exit 0
fi

# A new install replaces an old one completely.
remove_installed
newManifest="$(mktemp)"
trap 'rm -f "$newManifest"' EXIT

copy_tree "$here/ZQ-2.vst3" "$vst3Dir/ZQ-2.vst3"
copy_tree "$here/ZQ-2.lv2" "$lv2Dir/ZQ-2.lv2"
copy_file "$here/zq2-render" "$binDir/zq2-render" 755
copy_file "$here/zq2-render.1.gz" "$manDir/zq2-render.1.gz" 644
copy_file "$here/manual.html" "$dataDir/manual.html" 644
copy_file "$here/LICENSE" "$dataDir/LICENSE" 644
cp "$newManifest" "$manifest"
chmod 644 "$manifest"

echo "Installed ZQ-2:"
echo "  VST3     $vst3Dir/ZQ-2.vst3"
echo "  LV2      $lv2Dir/ZQ-2.lv2"
echo "  renderer $binDir/zq2-render"
echo "  manual   $dataDir/manual.html"
case ":$PATH:" in
    *":$binDir:"*) ;;
    *) echo "($binDir is not on your PATH: run zq2-render as $binDir/zq2-render.)" ;;
esac
