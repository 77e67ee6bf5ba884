#!/usr/bin/env bash
# The release package, end to end: made from this build, unpacked into a fresh folder far from the
# build tree, smoke-booted from there (so the server archive and dumper are found beside the
# executable), its desktop entry validated, and install.sh registering the entry and the halvo://
# handler for a private user.
set -euo pipefail
root=${1:?usage: package_test.sh SOURCE_ROOT INPUTS}
inputs=${2:?usage: package_test.sh SOURCE_ROOT INPUTS}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

pkg=$("$root/scripts/make-package" "$inputs" "$work/out")
[ -s "$pkg" ] || fail "no package made"

# Plain files only, all at the top level the updater replaces.
listing=$(tar -tvzf "$pkg")
echo "$listing"
if grep -qv '^-' <<<"$listing"; then fail "the package holds something other than plain files"; fi
names=$(tar -tzf "$pkg")
for f in halvo halvo-pg-dump install.sh ai.halvo.desktop.desktop ai.halvo.desktop.svg \
  postgresql-18.4.0-linux-x64.tar.gz; do
  grep -qx -- "$f" <<<"$names" || fail "$f is missing from the package"
done

app="$work/fresh place/halvo"
mkdir -p "$app"
tar -xzf "$pkg" -C "$app"
desktop-file-validate "$app/ai.halvo.desktop.desktop"

# A smoke boot of the unpacked executable: fresh data, headless.
smoke="$work/smoke"
mkdir -p "$smoke"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u DATABASE_URL KADDIS_SMOKE_BOOT=1 KADDIS_SMOKE_DIR="$smoke" \
  KADDIS_SMOKE_OUT="$smoke/result.txt" XDG_CACHE_HOME="$smoke/cache" NO_AT_BRIDGE=1 \
  HOME="$work/home" "$app/halvo" >"$work/smoke.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/smoke.log" >&2
  fail "the unpacked application's smoke boot exited $status"
fi
grep -q '^KADDIS_SMOKE_BOOT: OK' "$smoke/result.txt" || fail "smoke boot: $(cat "$smoke/result.txt")"

# The install step for a private user: the entry points at the unpacked executable and the
# halvo:// scheme opens it.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"
"$app/install.sh"
entry="$XDG_DATA_HOME/applications/ai.halvo.desktop.desktop"
desktop-file-validate "$entry"
grep -qx "Exec=\"$app/halvo\" %u" "$entry" || fail "installed entry: $(grep ^Exec= "$entry")"
[ -s "$XDG_DATA_HOME/icons/hicolor/scalable/apps/ai.halvo.desktop.svg" ] || fail "no icon installed"
handler=$(xdg-mime query default x-scheme-handler/halvo)
[ "$handler" = "ai.halvo.desktop.desktop" ] || fail "halvo:// handler is '$handler'"
echo "package_test: $(basename "$pkg") unpacks, boots, validates and registers"
