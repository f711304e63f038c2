# Helpers shared by the packaging checks (sourced).

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
  if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
need() {
  command -v "$1" >/dev/null || { echo "FAIL: $1 is not installed (tools/setup installs it)" >&2; exit 1; }
}

# The files a package installs under /usr, one a line, sorted: expected_files ID
expected_files() {
  local id="$1" size
  {
    echo "usr/bin/redumiro"
    echo "usr/bin/redumiro-batch"
    echo "usr/share/applications/$id.desktop"
    echo "usr/share/kio/servicemenus/redumiro.desktop"
    echo "usr/share/nemo/actions/redumiro.nemo_action"
    echo "usr/share/metainfo/$id.metainfo.xml"
    echo "usr/share/man/man1/redumiro.1.gz"
    echo "usr/share/man/man1/redumiro-batch.1.gz"
    echo "usr/share/doc/redumiro/copyright"
    echo "usr/share/doc/redumiro/changelog.gz"
    echo "usr/share/icons/hicolor/scalable/apps/$id.svg"
    for size in 16 32 48 64 128 256; do
      echo "usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    done
    echo "usr/share/lintian/overrides/redumiro"
    echo "usr/share/redumiro/tutorial/index.html"
    for picture in inicio foto tijera cortada marcos carpeta carpeta_progreso carpeta_lista; do
      echo "usr/share/redumiro/tutorial/$picture.png"
    done
  } | LC_ALL=C sort
}

# The files found under ROOT, relative to it, sorted: files_under ROOT
files_under() {
  (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort
}

# Width and height of a PNG file, "W H" (from its IHDR chunk).
png_size() {
  local signature
  signature=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  [ "$signature" = "89504e470d0a1a0a" ] || { echo "not-a-png"; return; }
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%d %d\n", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}
