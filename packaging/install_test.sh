#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the tree, and plays the tutorial's
# main menu headless from the moved copy with no options pointing anywhere: the host must
# find its module file, the DOS layer and the course by itself. Then checks the installed
# tree as a user meets it: lessons save into the user's folder with the course read-only,
# the man pages render cleanly and name every option, and nothing of the build tree is
# installed.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
for f in bin/tabulane bin/lsnc bin/lsndump lib/tabulane/tutor.mod lib/tabulane/libtutor_dos.so \
         share/tabulane/lessons/TUTOR_00.LSN share/man/man1/tabulane.1.gz \
         share/man/man1/lsnc.1.gz share/man/man1/lsndump.1.gz \
         share/doc/tabulane/copyright share/doc/tabulane/changelog.gz; do
  [ -e "$work/moved/$f" ] || { echo "install_test: $f is not installed"; exit 1; }
done
cd "$work"   # no lessons folder here: the course must come from the installed tree
screen=$("$work/moved/bin/tabulane" --headless --tutorial)
grep -q 'Leave the tutorial' <<<"$screen" || { echo "install_test: no main menu:"; echo "$screen"; exit 1; }
"$work/moved/bin/lsnc" --help >/dev/null
# A library where the user happens to be is never loaded: no run path may name the
# current folder (an empty entry does), in the build tree or installed.
mkdir "$work/trap"
for lib in libc.so.6 libstdc++.so.6 libncursesw.so.6 libtinfo.so.6 libtutor_dos.so; do
  echo "not a library" >"$work/trap/$lib"
done
cd "$work/trap"
for program in "$build/bin/tabulane" "$build/bin/lsnc" "$build/bin/lsndump" \
               "$work/moved/bin/tabulane" "$work/moved/bin/lsnc" "$work/moved/bin/lsndump"; do
  "$program" --help >/dev/null 2>"$work/err" ||
    { echo "install_test: $program looks for libraries in the current folder:"; cat "$work/err"; exit 1; }
done

fail() { echo "install_test: $*"; exit 1; }
moved=$work/moved

# The course is installed alone: lesson files and the sample worksheets they retrieve,
# nothing the build tree's tests compiled, and it passes the course check.
extra=$(find "$moved/share/tabulane/lessons" -mindepth 1 ! -name 'TUTOR_??.LSN' ! -name '*.WKS')
[ -z "$extra" ] || fail "not part of the course: $extra"
"$moved/bin/lsnc" --check "$moved/share/tabulane/lessons" >/dev/null ||
  fail "the installed course does not pass lsnc --check"

# Run paths are relative to the files themselves: none names a folder of the build.
for f in "$moved"/bin/* "$moved"/lib/tabulane/*; do
  runpath=$(readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  tr ':' '\n' <<<"$runpath" | grep -q -v '^\$ORIGIN' && fail "$f has the run path $runpath"
done

# A lesson that saves, played with the course read-only as after an install: the
# worksheet lands in the folder the user started in, never among the installed files.
chmod -R a-w "$moved/share/tabulane/lessons"
mkdir "$work/user"
cd "$work/user"
"$moved/bin/tabulane" --headless --tutorial --keys 'G1 /FS M{RETURN}' >"$work/screen"
chmod -R u+w "$moved/share/tabulane/lessons"
[ -f "$work/user/MYBUDGET.WKS" ] || { cat "$work/screen"; fail "G1 saved nothing in the user's folder"; }
[ ! -e "$moved/share/tabulane/lessons/MYBUDGET.WKS" ] || fail "G1 saved among the lesson files"

# --help names the documentation folder where it is, wherever the tree was installed or
# moved to.
"$moved/bin/tabulane" --help | tr '\n' ' ' | grep -q -F "cli.md, in $moved/share/doc/tabulane." ||
  fail "tabulane --help does not name the installed documentation folder"

# Each man page renders without warnings, shows the program's version and names every
# long option its --help lists (on the lines that begin with an option).
if command -v man >/dev/null; then
  for program in tabulane lsnc lsndump; do
    page="$moved/share/man/man1/$program.1.gz"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/page")
    [ -z "$warnings" ] || fail "$program.1 renders with warnings: $warnings"
    version=$("$moved/bin/$program" --version)
    grep -q -F "${version#* }" <(zcat "$page" | head -1) || fail "$program.1 is not for $version"
    for option in $("$moved/bin/$program" --help | grep -E '^ +-' | grep -o -E -- '--[a-z][a-z-]*' | sort -u); do
      grep -q -F -- "$option" <(sed 's/\xe2\x80\x90/-/g' "$work/page") ||
        fail "$program.1 does not describe $option"
    done
  done
fi

# The Debian package: what the install lays out under /usr and nothing else, no path of
# the build tree in any file, a long description, and no errors from lintian where it
# is installed.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
  deb=$(echo "$work"/package/tabulane_*.deb)
  [ -f "$deb" ] || fail "cpack made no tabulane_*.deb"
  stray=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -E \
    '^\./usr/(|bin/|lib/|lib/tabulane/|share/|share/doc/|share/doc/tabulane/|share/man/|share/man/man1/|share/lintian/|share/lintian/overrides/|share/tabulane/|share/tabulane/lessons/)$' |
    grep -v -E '^\./usr/(bin/(tabulane|lsnc|lsndump)|lib/tabulane/(tutor\.mod|libtutor_dos\.so)|share/tabulane/lessons/(TUTOR_..\.LSN|[A-Z0-9]+\.WKS)|share/man/man1/[a-z]+\.1\.gz|share/doc/tabulane/([a-z-]+\.md|README\.md|copyright|changelog\.gz)|share/lintian/overrides/tabulane)$' || true)
  [ -z "$stray" ] || fail "the package holds files a user does not need: $stray"
  dpkg-deb -x "$deb" "$work/unpacked"
  build_real=$(cd "$build" && pwd -P)
  source_real=$(cd "$(dirname "$0")/.." && pwd -P)
  # A sanitizer build names its sources in its reports by design; it is never shipped.
  if ! grep -q '^TUTOR_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
    leaks=$(grep -r -l -a -F -e "$build_real" -e "$source_real" "$work/unpacked" || true)
    [ -z "$leaks" ] || fail "the package names the build tree in: $leaks"
  fi
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] || fail "the package has no long description"
  # The man pages name the documentation folder of the package's own layout.
  zcat "$work/unpacked/usr/share/man/man1/tabulane.1.gz" | grep -q -F '/usr/share/doc/tabulane/cli.md' ||
    fail "the package's tabulane.1 does not name /usr/share/doc/tabulane/cli.md"
  # The libraries are private, found through run paths: no maintainer script touches the
  # loader's cache.
  dpkg-deb -e "$deb" "$work/control"
  if grep -l -s ldconfig "$work"/control/*; then fail "a maintainer script runs ldconfig"; fi
  # Built hardened: relocations bound at start and then made read-only (the compiler's
  # checked buffer functions and stack protector leave no mark worth testing here),
  # unless it is a sanitizer build, which is never shipped.
  if grep -q '^TUTOR_HARDEN:BOOL=ON$' "$build/CMakeCache.txt" &&
     ! grep -q '^TUTOR_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
    for elf in usr/bin/tabulane usr/bin/lsnc usr/bin/lsndump usr/lib/tabulane/tutor.mod \
               usr/lib/tabulane/libtutor_dos.so; do
      readelf -d "$work/unpacked/$elf" | grep -q 'BIND_NOW' || fail "$elf is not linked with -z now"
      readelf -l "$work/unpacked/$elf" | grep -q 'GNU_RELRO' || fail "$elf has no RELRO segment"
    done
  fi
  if command -v lintian >/dev/null; then
    lintian_errors=$(lintian "$deb" 2>/dev/null | grep '^E:' || true)
    [ -z "$lintian_errors" ] || fail "lintian finds errors: $lintian_errors"
  fi
fi
echo "install_test: the moved tree plays the tutorial"
