#!/usr/bin/env bash
# Builds the .deb as a distribution would and tries it as a sysop would:
#   1. configures BUILD_DIR (default build-deb) with Debian's default flags
#      (dpkg-buildflags) and build type None, as debhelper builds, builds it and
#      runs its tests; builds it again without the tests, where nothing of
#      GoogleTest or Google Benchmark may be looked for;
#   2. packs it with cpack -G DEB and checks the package's files and Depends
#      (every library the programs link, and nothing else);
#   3. unpacks it into a scratch root (dpkg -x), writes a sample BBS with the
#      installed quorva-sample and runs the installed door on it to its end;
#      renders the manual pages with man, and runs lintian on the package where
#      it is installed, failing on an error.
#
#   scripts/deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
[[ $build = /* ]] || build="$PWD/$build"
jobs=$(nproc)
fail() { echo "deb.sh: $*" >&2; exit 1; }

cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      -DQUORVA_WERROR=ON -DQUORVA_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
cmake -S . -B "$build/no-tests" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=None -DQUORVA_TESTS=OFF \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DQUORVA_WERROR=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null ||
  fail "the build without tests still looks for GoogleTest or Google Benchmark"
cmake --build "$build/no-tests" -j "$jobs" >/dev/null

rm -f "$build"/quorva_*.deb
packed=$(cd "$build" && cpack -G DEB 2>&1) || { echo "$packed" >&2; fail "cpack failed"; }
debs=("$build"/quorva_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || fail "cpack made no .deb in $build"
contents=$(dpkg-deb -c "$deb")
for installed in usr/bin/quorva usr/bin/quorva-sample usr/libexec/quorva/make_sample_bbs \
                 usr/share/quorva/sample_bbs.txt usr/share/man/man1/quorva.1.gz \
                 usr/share/man/man1/quorva-sample.1.gz usr/share/doc/quorva/copyright \
                 usr/share/doc/quorva/changelog.Debian.gz usr/share/doc/quorva/README.md \
                 usr/share/doc/quorva/docs/sysops.md; do
  grep -q " \./$installed\$" <<<"$contents" || fail "the package lacks /$installed"
done

root="$build/root"
rm -rf "$root"
dpkg -x "$deb" "$root"
depends=$(dpkg-deb -f "$deb" Depends)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for library in $(readelf -d "$root/usr/bin/quorva" "$root/usr/libexec/quorva/make_sample_bbs" |
                 sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort -u); do
  package=$(dpkg -S "*/$multiarch/$library" 2>/dev/null | head -n 1 | cut -d: -f1)
  [[ -n $package ]] || fail "no installed package holds $library"
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends ($depends) lacks $package, which holds $library"
done
if grep -Eq 'gtest|gmock|benchmark|-dev\b' <<<"$depends"; then
  fail "Depends names a package only the build needs: $depends"
fi

# As a new user: a sample from the installed quorva-sample, the door run on it
# with a key every fifth of a second until it ends. Its log gains five lines.
try="$root/try"
"$root/usr/bin/quorva-sample" "$try" >/dev/null
"$root/usr/bin/quorva" "-?" </dev/null >/dev/null
status=0
(cd "$try" && timeout 60 "$root/usr/bin/quorva" RA < <(while printf ' '; do sleep 0.2; done) >/dev/null) ||
  status=$?
((status == 0)) || fail "the installed door on the installed sample ended with $status"
lines=$(wc -l <"$try/RA/RA.LOG")
((lines == 5)) || fail "the door's run left $lines lines in the sample's log, not 5"

if command -v man >/dev/null; then
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man -l $(basename "$page"): $warnings"
  done
fi
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors in $deb"
else
  echo "deb.sh: lintian is not installed; the package was not linted"
fi
echo "deb.sh: $deb ($depends)"
