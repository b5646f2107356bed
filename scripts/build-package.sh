#!/usr/bin/env bash
# Builds the Debian packages (make package) with dpkg-buildpackage and the
# debian/ folder: libkovafabiu1, abic and libkovafabiu-dev, with their debug
# symbol packages, in OUT_DIR (build/package by default).
#
# dpkg-buildpackage writes its results beside the source tree and its work
# files inside it, so it runs on a copy of the sources under OUT_DIR: the
# files git knows of and any new ones it does not ignore (the whole tree but
# build/ when this is not a git checkout). The test pages are not copied:
# the package build does not run the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/package}

project_version=$(sed -n 's/^project(Kovafabiu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
# A native package: the Debian version is the project's, with no revision.
if [ -z "$project_version" ] || [ "$package_version" != "$project_version" ]; then
  echo "build-package.sh: debian/changelog is at ${package_version:-?}," \
       "CMakeLists.txt's project() at ${project_version:-?}: add a changelog entry" \
       "(dch -v $project_version)" >&2
  exit 1
fi

rm -rf "$out"
src="$out/kovafabiu-$project_version"
mkdir -p "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
    | tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude=./build --exclude=./testdata -cf - . | tar -xf - -C "$src"
fi

jobs=${JOBS:-$(nproc)}
# -us -uc: nothing is signed. nocheck: see override_dh_auto_test in debian/rules.
(cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc) \
  > "$out/build.log" 2>&1 || { tail -40 "$out/build.log" >&2; echo "build-package.sh: failed, log in $out/build.log" >&2; exit 1; }
rm -rf "$src"
ls -1 "$out"/*.deb
