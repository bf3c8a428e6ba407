#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the tree, and plays the tutorial's
# main menu headless from the moved copy with no options pointing anywhere: the host must
# find its module file, the DOS layer and the course by itself.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
for f in bin/tabulane bin/lsnc bin/lsndump lib/tabulane/tutor.mod lib/tabulane/libtutor_dos.so \
         share/tabulane/lessons/TUTOR_00.LSN share/man/man1/tabulane.1; do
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
echo "install_test: the moved tree plays the tutorial"
