#!/usr/bin/env bash
# Builds the Debian package from the build tree BUILD with cpack into SCRATCH and checks it:
# its control fields, its file list, lintian's verdict, a program run from the unpacked tree, and
# an install into (and removal from) a scratch root with dpkg --root. Nothing touches the
# machine's own system.
#   check_deb.sh BUILD SCRATCH ID VERSION
set -euo pipefail
build="$1" scratch="$2" id="$3" version="$4"
source "$(dirname "$0")/common.sh"
need cpack
need dpkg-deb
need dpkg-shlibdeps
need lintian

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  # cpack first builds the tree (its "preinstall" step) and keeps that output apart.
  find "$scratch/_CPack_Packages" -name PreinstallOutput.log -exec tail -n 20 {} \; >&2 || true
  echo "FAIL: cpack could not make the package" >&2
  exit 1
}

arch=$(dpkg --print-architecture)
deb="$scratch/redumiro_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$scratch" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "redumiro" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = "graphics" ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
long_lines=$(field Description | awk 'length > 80')
[ -z "$long_lines" ] || fail "Description lines wider than 80 columns: $long_lines"
depends=$(field Depends)
for library in libqt6widgets6 libqt6gui6 libqt6svg6 libqt6core6 libjpeg62-turbo libexif12 libheif1 libpng16-16 \
    libwebp7 libwebpdemux2 liblcms2-2 libc6 libstdc++6; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends lacks $library: $depends"
done
[[ "$(field Recommends)" == *qt6-translations-l10n* ]] || fail "Recommends lacks qt6-translations-l10n"

# Contents: exactly the expected files, owned by root.
listing=$(dpkg-deb --contents "$deb")
found=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sed 's|^\./||' | LC_ALL=C sort)
if [ "$found" != "$(expected_files "$id")" ]; then
  fail "package files differ from the expected list:"
  diff <(expected_files "$id") <(echo "$found") >&2 || true
fi
not_root=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$not_root" ] || fail "entries not owned by root: $not_root"

# What Debian's own checker says: no error and no warning. Its remarks of lower rank (info,
# pedantic) are shown, not counted: a newer lintian may add some.
lintian --fail-on error,warning --display-info --pedantic "$deb" >"$scratch/lintian.log" 2>&1 || {
  cat "$scratch/lintian.log" >&2
  fail "lintian finds errors or warnings in the package"
}
grep -v -e '^N:' -e 'running with root privileges' "$scratch/lintian.log" || true

# The unpacked programs run with the system's libraries.
dpkg-deb --extract "$deb" "$scratch/unpacked"
output=$("$scratch/unpacked/usr/bin/redumiro-batch" --version) || fail "redumiro-batch --version failed"
[ "$output" = "redumiro-batch $version" ] || fail "redumiro-batch --version says '$output'"
for program in redumiro redumiro-batch; do
  missing=$(ldd "$scratch/unpacked/usr/bin/$program" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$program needs libraries not found: $missing"
  readelf --section-headers "$scratch/unpacked/usr/bin/$program" | grep -q '\.symtab' &&
    fail "$program is not stripped"
done

# Install into an empty scratch root and remove again: dpkg must leave nothing behind.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --force-not-root --force-depends --log=/dev/null "$@"; }
dpkg_root --install "$deb" >"$scratch/dpkg-install.log" 2>&1 || {
  cat "$scratch/dpkg-install.log" >&2
  fail "dpkg --install into the scratch root failed"
}
[ "$(files_under "$root" | grep '^usr/' || true)" = "$(expected_files "$id")" ] ||
  fail "the scratch root after installing does not hold the expected files"
dpkg_root --purge redumiro >"$scratch/dpkg-purge.log" 2>&1 || {
  cat "$scratch/dpkg-purge.log" >&2
  fail "dpkg --purge from the scratch root failed"
}
left=$(cd "$root" && find usr -mindepth 0 2>/dev/null || true)
[ -z "$left" ] || fail "removing the package left behind: $left"

finish
