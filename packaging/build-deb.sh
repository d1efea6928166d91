#!/usr/bin/env bash
# Builds the binary Debian package of the work tree as it is (what git holds or would add, committed or
# not) with dpkg-buildpackage, and prints the path of the .deb as the last line of its standard output;
# the build's own output goes to standard error.
#
# usage: packaging/build-deb.sh [JOBS]
#
# The build runs in a copy under build/package/, so that dpkg-buildpackage's clean step and its files
# never touch the work tree and its results land in build/package/. The version and the release date
# come from the top CMakeLists.txt, from which debian/changelog is written into the copy.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${1:-$(nproc 2>/dev/null || echo 2)}"
out="$root/build/package"

version="$(sed -n 's/^project(J6 VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")"
release_date="$(sed -n 's/^set(J6_RELEASE_DATE "\([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\)")$/\1/p' "$root/CMakeLists.txt")"
if [ -z "$version" ] || [ -z "$release_date" ]; then
  echo "build-deb: no 'project(J6 VERSION x.y.z' or 'set(J6_RELEASE_DATE \"YYYY-MM-DD\")' in CMakeLists.txt" >&2
  exit 1
fi
maintainer="$(sed -n 's/^Maintainer: //p' "$root/debian/control")"

src="$out/j6-$version"
rm -rf "$out"
mkdir -p "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # The files git knows or would add, as they are in the work tree (a file deleted there is left out).
  while IFS= read -r -d '' file; do
    [ -f "$root/$file" ] || [ -L "$root/$file" ] && printf '%s\0' "$file"
  done < <(git -C "$root" ls-files -z --cached --others --exclude-standard) |
    tar -C "$root" --null --files-from=- -cf - | tar -C "$src" -xf -
else
  tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$src" -xf -
fi

{
  echo "j6 ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(LC_ALL=C date -u -R -d "$release_date 12:00 UTC")"
} >"$src/debian/changelog"

# debhelper gives the build a HOME of its own; the compiler cache stays the user's.
if command -v ccache >/dev/null; then
  export CCACHE_DIR="${CCACHE_DIR:-$(ccache --get-config cache_dir)}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
fi

(cd "$src" && dpkg-buildpackage --build=binary --no-sign -J"$jobs") >&2

deb="$out/j6_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
if [ ! -f "$deb" ]; then
  echo "build-deb: dpkg-buildpackage made no $deb" >&2
  exit 1
fi
echo "$deb"
