#!/usr/bin/env bash
# Installs the built program under a prefix of its own in a temporary DESTDIR,
# checks the menu entry, its icons and the help manual, and starts the
# installed program under Xvfb from folders without imagenes/: from a shell
# and as the menu does.
#   install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
source "$(dirname "$0")/display.sh"

prefix=/opt/tarvello-e2e
root="$work/destdir$prefix"
program="$root/bin/tarvello"
entry="$root/share/applications/tarvello.desktop"

echo "== cmake --install puts the program, its images, the menu entry and its icons under the prefix"
DESTDIR="$work/destdir" cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$program" ] || fail "no program at $prefix/bin/tarvello"
for image in "$source_dir"/imagenes/*; do
  cmp -s "$image" "$root/share/tarvello/imagenes/$(basename "$image")" || fail "image $(basename "$image") not installed"
done
# Width x height, from a PNG file's header.
png_size() {
  local w1 w2 w3 w4 h1 h2 h3 h4
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(( (w1 << 24) + (w2 << 16) + (w3 << 8) + w4 ))x$(( (h1 << 24) + (h2 << 16) + (h3 << 8) + h4 ))"
}
for size in 16 22 24 32 48 64 128 256; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/tarvello.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done

echo "== the help manual is installed with every picture it shows, each of the window's size"
manual="$root/share/tarvello/manual"
cmp -s "$source_dir/manual/index.html" "$manual/index.html" || fail "the manual is not installed"
pictures=0
while read -r picture size; do
  [ -f "$manual/$picture" ] || fail "the manual's picture $picture is not installed"
  [ "$(png_size "$manual/$picture")" = "$size" ] || fail "$picture is $(png_size "$manual/$picture"), not $size"
  pictures=$((pictures + 1))
done < <(grep -oz '<img src="[^"]*"[^>]*>' "$manual/index.html" | tr '\0\n' '\n ' |
         sed -n 's/.*src="\([^"]*\)".*width="\([0-9]*\)" *height="\([0-9]*\)".*/\1 \2x\3/p')
[ "$pictures" -ge 9 ] || fail "the manual shows $pictures pictures"
# No picture lies there that the manual does not show: each is kept current.
for picture in "$manual"/ventanas/*.png; do
  grep -q "src=\"ventanas/$(basename "$picture")\"" "$manual/index.html" || fail "$(basename "$picture") is shown nowhere"
done

echo "== the menu entry is valid and starts the program in the user's folder"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx "Exec=tarvello --menu" "$entry" || fail "Exec: $(grep ^Exec= "$entry")"
grep -qx "Icon=tarvello" "$entry" || fail "Icon: $(grep ^Icon= "$entry")"

start_xvfb

echo "== started from a shell in a folder without imagenes/, it shows its window and works in that folder"
mkdir "$work/shell"
start "$work/shell" || fail "the main window was not mapped: $(cat "$work/shell/stderr")"
[ -f "$work/shell/stockdb.db" ] || fail "no stockdb.db in the current folder"
[ ! -e "$work/shell/imagenes" ] || fail "imagenes/ appeared in the current folder"
# The desktop matches the window to its menu entry by the window's class.
class=$(grep ^StartupWMClass= "$entry" | cut -d= -f2)
xprop -name "$title" WM_CLASS | grep -q "\"$class\"" || fail "WM_CLASS $(xprop -name "$title" WM_CLASS), entry $class"
stop

echo "== started as the menu does, it works in ~/Tarvello/, created on the first start"
export HOME="$work/home"
mkdir "$HOME"
start "$HOME" --menu || fail "the main window was not mapped: $(cat "$HOME/stderr")"
[ -f "$HOME/Tarvello/stockdb.db" ] || fail "no stockdb.db in ~/Tarvello/"
[ ! -e "$HOME/stockdb.db" ] || fail "stockdb.db written in the starting folder"
stop

echo "5 passed, 0 failed"
