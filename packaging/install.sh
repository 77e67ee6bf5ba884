#!/bin/sh
# Registers this unpacked Halvo with the desktop for the current user: the menu entry, the icon and
# the handler of halvo:// links. Run it again after moving the folder; nothing needs root.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
id=ai.halvo.desktop
case "$here" in
  *[\"\`\$\\%]* | *"
"*)
    echo "install.sh: move the folder to a path without quotes, \$, \\, % or line breaks first" >&2
    exit 1 ;;
esac
data=${XDG_DATA_HOME:-$HOME/.local/share}
apps="$data/applications"
icons="$data/icons/hicolor/scalable/apps"
mkdir -p "$apps" "$icons"
cp "$here/$id.svg" "$icons/$id.svg"
# The packaged entry with the absolute path of this folder's executable (quoted for spaces).
tmp="$apps/.$id.desktop.$$"
while IFS= read -r line; do
  case "$line" in
    Exec=*) printf 'Exec="%s/halvo" %%u\n' "$here" ;;
    TryExec=*) ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/$id.desktop" >"$tmp"
mv "$tmp" "$apps/$id.desktop"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$apps" || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default "$id.desktop" x-scheme-handler/halvo
else
  echo "install.sh: xdg-mime is missing; halvo:// links will not open Halvo" >&2
fi
echo "Halvo is registered: $apps/$id.desktop"
