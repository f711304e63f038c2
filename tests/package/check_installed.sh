#!/usr/bin/env bash
# Checks the files staged by stage.sh:
#   check_installed.sh layout|desktop|filemanagers|metainfo|manpage|doc|tutorial STAGE ID VERSION
set -euo pipefail
what="$1" stage="$2" id="$3" version="$4"
source "$(dirname "$0")/common.sh"

desktop="$stage/usr/share/applications/$id.desktop"
metainfo="$stage/usr/share/metainfo/$id.metainfo.xml"
man1="$stage/usr/share/man/man1"
doc="$stage/usr/share/doc/redumiro"
tutorial="$stage/usr/share/redumiro/tutorial"

# The value of KEY in the desktop entry's main group.
desktop_key() { sed -n "/^\[Desktop Entry\]/,/^\[/s/^$1=//p" "$desktop"; }

check_layout() {
  local found size path mode
  found=$(files_under "$stage")
  if [ "$found" != "$(expected_files "$id")" ]; then
    fail "installed files differ from the expected list:"
    diff <(expected_files "$id") <(echo "$found") >&2 || true
  fi
  for path in usr/bin/redumiro usr/bin/redumiro-batch; do
    [ -x "$stage/$path" ] || fail "$path is not executable"
  done
  for size in 16 32 48 64 128 256; do
    path="$stage/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ "$(png_size "$path")" = "$size $size" ] || fail "$path is $(png_size "$path"), not ${size}x${size}"
  done
  while read -r mode path; do
    fail "$path has mode $mode"
  done < <(cd "$stage" && find . -type d ! -perm 755 -printf '%m %p\n')
}

check_desktop() {
  need desktop-file-validate
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  # A file manager lists the program under "Open with" for every kind of photo it reads and
  # passes every selected file's path to one window (local paths: %F, never URLs).
  [ "$(desktop_key Exec)" = "redumiro %F" ] || fail "Exec is '$(desktop_key Exec)', not 'redumiro %F'"
  local type
  for type in image/jpeg image/heic image/heif image/avif image/png image/webp; do
    [[ ";$(desktop_key MimeType)" == *";$type;"* ]] ||
      fail "MimeType '$(desktop_key MimeType)' does not offer the program for $type"
  done
  [ "$(desktop_key Icon)" = "$id" ] || fail "Icon is '$(desktop_key Icon)', not '$id'"
  [ -f "$stage/usr/share/icons/hicolor/scalable/apps/$(desktop_key Icon).svg" ] ||
    fail "no icon is installed under the name the entry gives"
  [[ ";$(desktop_key Categories)" == *";Graphics;"* ]] || fail "Categories lack Graphics"
  local key
  for key in Name 'Name\[es\]' Comment 'Comment\[es\]'; do
    [ -n "$(desktop_key "$key")" ] || fail "no $key"
  done
}

# The value of KEY in GROUP of FILE: group_key FILE GROUP KEY
group_key() { sed -n "/^\[$2\]/,/^\[/s/^$3=//p" "$1"; }

# The file managers' actions on selected photos and folders: each runs one window with every path.
check_filemanagers() {
  need desktop-file-validate
  local menu="$stage/usr/share/kio/servicemenus/redumiro.desktop"
  local nemo="$stage/usr/share/nemo/actions/redumiro.nemo_action"
  local messages action types type extension
  # A service menu is a desktop entry of KDE's own type "Service", which desktop-file-validate
  # knows only by name: it holds MimeType and Actions against it. Anything else it says counts.
  messages=$(desktop-file-validate "$menu" 2>&1 |
             grep -v -E 'error: key "(MimeType|Actions)" is present in group "Desktop Entry", but the type is "Service" while this key is only valid for type "Application"$' || true)
  [ -z "$messages" ] || fail "desktop-file-validate rejects $menu: $messages"
  [ "$(group_key "$menu" 'Desktop Entry' Type)" = "Service" ] || fail "$menu is not of type Service"
  [[ ",$(group_key "$menu" 'Desktop Entry' X-KDE-ServiceTypes)," == *",KonqPopupMenu/Plugin,"* ]] ||
    fail "$menu is not a KonqPopupMenu/Plugin service"
  types=$(group_key "$menu" 'Desktop Entry' MimeType)
  for type in image/jpeg inode/directory; do
    [[ ";$types" == *";$type;"* ]] || fail "$menu is not offered for $type (MimeType=$types)"
  done
  action=$(group_key "$menu" 'Desktop Entry' Actions)
  action="${action%%;*}"
  [ -n "$action" ] || fail "$menu has no action"
  [ "$(group_key "$menu" "Desktop Action $action" Exec)" = "redumiro %F" ] ||
    fail "the action of $menu does not run 'redumiro %F'"
  [ "$(group_key "$menu" "Desktop Action $action" Name)" = "Reducir con Redumiro" ] ||
    fail "the action of $menu is not named 'Reducir con Redumiro'"
  [ "$(group_key "$menu" "Desktop Action $action" Icon)" = "$id" ] || fail "the action of $menu has not the icon $id"

  [ "$(group_key "$nemo" 'Nemo Action' Name)" = "Reducir con Redumiro" ] || fail "$nemo is not named 'Reducir con Redumiro'"
  [ "$(group_key "$nemo" 'Nemo Action' Exec)" = "redumiro %F" ] || fail "$nemo does not run 'redumiro %F'"
  [ "$(group_key "$nemo" 'Nemo Action' Selection)" = "notnone" ] || fail "$nemo is not for any selection"
  # Nemo puts the paths into the command line it splits again: quoted, a name with a space stays whole.
  [ "$(group_key "$nemo" 'Nemo Action' Quote)" = "double" ] || fail "$nemo does not quote the paths"
  [ "$(group_key "$nemo" 'Nemo Action' Icon-Name)" = "$id" ] || fail "$nemo has not the icon $id"
  for extension in jpg jpeg dir; do
    [[ ";$(group_key "$nemo" 'Nemo Action' Extensions)" == *";$extension;"* ]] ||
      fail "$nemo is not offered for $extension"
  done
  # What the group holds, as GLib's key files take it: no line outside "key=value", comments and
  # the one group.
  local stray
  stray=$(grep -v -E '^(\[Nemo Action\]|[A-Za-z-]+(\[[A-Za-z_@]+\])?=.*|#.*|)$' "$nemo" || true)
  [ -z "$stray" ] || fail "$nemo has lines that are no keys: $stray"
}

check_metainfo() {
  need appstreamcli
  appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate rejects $metainfo"
  # The tree as a whole: the metainfo's launchable must name the installed desktop entry.
  appstreamcli validate-tree --no-net "$stage" || fail "appstreamcli validate-tree rejects the staged tree"
  grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
  # The newest release comes first; it must be the version being packaged.
  local newest
  newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
  [ "$newest" = "$version" ] || fail "the newest release in the metainfo is '$newest', the project is $version"
}

# The text of a manual page as man formats it, after checking that roff has nothing to say about
# it, as Debian's lintian reads manual pages (every roff warning printed).
formatted_page() {
  local page="$1" warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
             man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
    fail "man cannot format $page"
  [ -z "$warnings" ] || fail "roff warnings in $page: $warnings"
  MANWIDTH=200 man -l "$page" 2>/dev/null
}

check_manpage() {
  need man
  local text options option
  text=$(formatted_page "$man1/redumiro-batch.1.gz")
  # Every option the tool's own help lists is described.
  options=$("$stage/usr/bin/redumiro-batch" --help | grep -o -- '--[a-z]*' | sort -u)
  [ -n "$options" ] || fail "redumiro-batch --help lists no options"
  for option in $options; do
    grep -q -- "$option" <<<"$text" || fail "the manual page of redumiro-batch does not describe $option"
  done
  grep -q "EXIT STATUS" <<<"$text" || fail "the manual page of redumiro-batch has no EXIT STATUS"
  grep -q "redumiro $version" <<<"$text" || fail "the manual page of redumiro-batch is not for version $version"

  # The window's page: its argument, its settings file and the rule for where that lives, in the
  # order the program follows.
  text=$(formatted_page "$man1/redumiro.1.gz")
  grep -q "redumiro \[FOTO\]" <<<"$text" || fail "the manual page of redumiro has no synopsis with FOTO"
  grep -q "redumiro $version" <<<"$text" || fail "the manual page of redumiro is not for version $version"
  local order
  order=$(grep -o -E 'redumiro\.ini|APPDATA|XDG_CONFIG_HOME|~/\.config' <<<"$(sed -n '/^FILES/,/^[A-Z]/p' <<<"$text")" |
          awk '!seen[$0]++' | paste -sd ' ')
  [ "$order" = "redumiro.ini APPDATA XDG_CONFIG_HOME ~/.config" ] ||
    fail "the manual page of redumiro does not say where redumiro.ini lives (found: $order)"
  grep -q "/usr/share/redumiro/tutorial/index.html" <<<"$text" ||
    fail "the manual page of redumiro does not name the installed tutorial"
}

# The package's documentation folder: the licence in Debian's machine-readable form and a
# changelog whose newest entry is the version being packaged.
check_doc() {
  local copyright="$doc/copyright" changelog newest
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$copyright is not in the machine-readable format"
  grep -qx 'Copyright: 2026 the Redumiro authors' "$copyright" || fail "$copyright does not name the Redumiro authors"
  grep -qx 'License: Expat' "$copyright" || fail "$copyright does not give the MIT (Expat) licence"
  # The licence text is the one at the root of the source tree.
  local source_root
  source_root="$(cd "$(dirname "$0")/../.." && pwd)"
  diff <(sed -n '/^Permission is hereby granted/,$p' "$source_root/LICENSE") \
       <(sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ //; s/^\.$//') >&2 ||
    fail "the licence text in $copyright differs from LICENSE"
  changelog=$(gzip -dc "$doc/changelog.gz") || fail "$doc/changelog.gz is not gzip data"
  newest=$(head -n 1 <<<"$changelog")
  [[ "$newest" == "redumiro ($version) "* ]] || fail "the newest changelog entry is '$newest', the project is $version"
  grep -q '^ -- .* <.*@.*>  [A-Z][a-z][a-z], [0-9][0-9]* [A-Z][a-z][a-z] [0-9]\{4\} ' <<<"$changelog" ||
    fail "the changelog's entries are not signed with a name, a mail address and a date"
}

# The tutorial opens from the disk, perhaps with no network: everything it shows is installed
# beside it, it needs no script, and every picture it names is there at the size it gives.
check_tutorial() {
  local page="$tutorial/index.html" target name width height picture
  [ -f "$page" ] || { fail "no tutorial at $page"; return; }
  iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 || fail "$page is not UTF-8"
  grep -q '<html lang="es">' "$page" || fail "$page does not say it is in Spanish"
  grep -qi '<script' "$page" && fail "$page has a script"
  grep -qiE '@import|url\(' "$page" && fail "$page loads something from its style"
  while read -r target; do
    case "$target" in
      '#'*) grep -q "id=\"${target#\#}\"" "$page" || fail "$page links to $target, which it lacks" ;;
      *://*|/*|*..*) fail "$page reaches outside its folder: $target" ;;
      *) [ -f "$tutorial/$target" ] || fail "$page names $target, which is not installed" ;;
    esac
  done < <(grep -oE '(src|href)="[^"]*"' "$page" | sed -E 's/^[a-z]+="(.*)"$/\1/')
  while read -r name width height; do
    [ "$(png_size "$tutorial/$name")" = "$width $height" ] ||
      fail "$name is $(png_size "$tutorial/$name"), the page gives it $width x $height"
  done < <(grep -oE '<img src="[^"]*" width="[0-9]*" height="[0-9]*" alt="[^"]+"' "$page" |
           sed -E 's/<img src="([^"]*)" width="([0-9]*)" height="([0-9]*)".*/\1 \2 \3/')
  [ "$(grep -c '<img ' "$page")" = "$(grep -cE '<img src="[^"]*" width="[0-9]*" height="[0-9]*" alt="[^"]+"' "$page")" ] ||
    fail "a picture of $page lacks its size or its alt text"
  for picture in "$tutorial"/*.png; do
    grep -q "src=\"$(basename "$picture")\"" "$page" || fail "$(basename "$picture") is installed but not shown"
  done
}

case "$what" in
  layout) check_layout ;;
  desktop) check_desktop ;;
  filemanagers) check_filemanagers ;;
  metainfo) check_metainfo ;;
  manpage) check_manpage ;;
  doc) check_doc ;;
  tutorial) check_tutorial ;;
  *) echo "unknown check: $what" >&2; exit 2 ;;
esac
finish
