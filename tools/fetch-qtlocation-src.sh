#!/usr/bin/env bash
# Unpacks Debian's source package of Qt Location, of exactly the installed
# version, into a cache folder outside the repository.
#
# Why: the map plugin subclasses Qt Location's tiled-map classes, whose headers
# are private to Qt and not shipped by Debian's -dev packages (the library
# libqt5location5 does export their symbols). The build takes the headers from
# this unpacked tree (cmake/VntQtLocationPrivate.cmake) and lays them out as
# QtLocation/private/... and QtPositioning/private/...; nothing of Qt is ever
# copied into the repository.
#
# How: apt runs with a private configuration (APT_CONFIG) whose only source is
# a deb-src entry for the archive the system's own sources name for the
# installed package; its lists and downloads stay in the cache folder and the
# system's apt configuration and state are left untouched.
#
# The cache folder is $VNT_DEPS_CACHE, else $XDG_CACHE_HOME/aerodesk-deps,
# else ~/.cache/aerodesk-deps. Idempotent: an already unpacked version returns
# at once.
set -euo pipefail

BINARY_PACKAGE=libqt5location5

if ! dpkg-query -W -f='${Status}' "$BINARY_PACKAGE" 2>/dev/null | grep -q "install ok installed"; then
  echo "fetch-qtlocation-src: $BINARY_PACKAGE is not installed" >&2
  exit 1
fi

# The source version can differ from the binary one (binary-only rebuilds).
SRC_PACKAGE=$(dpkg-query -W -f='${source:Package}' "$BINARY_PACKAGE")
SRC_VERSION=$(dpkg-query -W -f='${source:Version}' "$BINARY_PACKAGE")
BIN_VERSION=$(dpkg-query -W -f='${Version}' "$BINARY_PACKAGE")

CACHE_ROOT=${VNT_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/aerodesk-deps}
DEST="$CACHE_ROOT/$SRC_PACKAGE/${SRC_VERSION//:/_}"

if [ -f "$DEST/.unpacked" ]; then
  exit 0
fi

echo "Fetching the source of $SRC_PACKAGE $SRC_VERSION into $DEST"

APT_DIR="$CACHE_ROOT/apt"
rm -rf "$APT_DIR"
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/parts" "$APT_DIR/sources.list.d"

# The archives that serve the installed version, as apt itself sees the
# system's sources: the lines under the installed version in `apt-cache policy`,
# e.g. "500 http://deb.debian.org/debian bookworm/main amd64 Packages".
archives=$(apt-cache policy "$BINARY_PACKAGE" | awk -v v="$BIN_VERSION" '
  /^ +(\*\*\* )?[^ ]+ [0-9-]+$/ { sub(/^ +(\*\*\* )?/, ""); split($0, f, " "); inver = (f[1] == v); next }
  inver && $2 ~ /^[a-z+]+:\/\// && $NF == "Packages" { print $2, $3 }')
if [ -z "$archives" ]; then
  echo "fetch-qtlocation-src: no configured archive serves $BINARY_PACKAGE $BIN_VERSION" >&2
  exit 1
fi

# The key a system source names for an archive (Signed-By in deb822 files,
# [signed-by=...] in one-line files), so the private source is checked the same way.
signed_by_for() {
  local uri=$1 f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n "s|^deb \[[^]]*signed-by=\([^] ]*\)[^]]*\] ${uri%/}/\? .*|\1|p" "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v uri="${uri%/}" '
      function flush() { if (hit && key != "") print key; hit = 0; key = "" }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "uris:" { for (i = 2; i <= NF; i++) { u = $i; sub(/\/$/, "", u); if (u == uri) hit = 1 } }
      tolower($1) == "signed-by:" && NF == 2 && $2 ~ /^\// { key = $2 }
      END { flush() }' "$f"
  done
}

: > "$APT_DIR/sources.list"
while read -r uri dist_comp; do
  dist=${dist_comp%/*}
  comp=${dist_comp##*/}
  key=$(signed_by_for "$uri" | head -n 1)
  opts=""
  if [ -n "$key" ] && [ -f "$key" ]; then opts="[signed-by=$key] "; fi
  echo "deb-src ${opts}${uri} ${dist} ${comp}" >> "$APT_DIR/sources.list"
done <<< "$archives"

# A proxy the system's apt uses is kept; nothing else of its configuration is
# read (no hooks, no other sources).
proxy_lines=$(apt-config dump | grep -E '^Acquire::(http|https|ftp)::Proxy ' || true)

cat > "$APT_DIR/apt.conf" <<EOF
Dir::Etc::main "/dev/null";
Dir::Etc::parts "$APT_DIR/parts";
Dir::Etc::sourcelist "$APT_DIR/sources.list";
Dir::Etc::sourceparts "$APT_DIR/sources.list.d";
Dir::Etc::preferences "/dev/null";
Dir::Etc::preferencesparts "$APT_DIR/parts";
Dir::State::lists "$APT_DIR/lists";
Dir::Cache "$APT_DIR/cache";
Dir::Cache::archives "$APT_DIR/cache/archives";
APT::Sandbox::User "root";
Acquire::Languages "none";
$proxy_lines
EOF

export APT_CONFIG="$APT_DIR/apt.conf"
apt-get update -qq
WORK=$(mktemp -d "$CACHE_ROOT/.fetch.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
( cd "$WORK" && apt-get source --download-only -qq "$SRC_PACKAGE=$SRC_VERSION" )
dsc=$(ls "$WORK"/*.dsc)
# apt checked every file against the signed source index; dpkg-source applies
# Debian's patches, so the headers are those the installed library was built from.
dpkg-source --no-check -x "$dsc" "$WORK/tree" >/dev/null
rm -rf "$DEST"
mkdir -p "$(dirname "$DEST")"
mv "$WORK/tree" "$DEST"
touch "$DEST/.unpacked"
rm -rf "$APT_DIR"
echo "Qt Location source unpacked in $DEST"
