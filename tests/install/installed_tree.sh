#!/usr/bin/env bash
# The checks of an installed tree, one a CTest test (tests/install/CMakeLists.txt):
#   installed_tree.sh <check> <source dir> <build dir> <work dir> <example_histories> <sanitized>
# "install" installs the build into <work dir>/prefix (the fixture's setup), "cleanup" removes
# <work dir> (its cleanup); each other check works in <work dir>/<check>:
#   files         the files a user and the README count on are installed
#   headers       the installed headers are those docs/library.md lists, each compiles alone
#   find-package  the installed library example, built with find_package(histSweep), prints
#                 what docs/library.md shows on the minimal sample configuration
#   pkg-config    the same, built with g++ and pkg-config's flags
#   example       the installed histSweep on the bundled example, its histories planted
# <sanitized> is ON for a sanitizer build: its consumers must link without flags of their own,
# the sanitizers' being handed on. Every file it makes lies below <work dir>.
set -euo pipefail
if [ $# -ne 6 ]; then
  echo "usage: installed_tree.sh <check> <source> <build> <work> <example_histories> <sanitized>" >&2
  exit 2
fi
check=$1 source=$2 build=$3 work=$4 example_histories=$5 sanitized=$6
prefix=$work/prefix
scratch=$work/$check
cmake_command=${CMAKE_COMMAND:-cmake}
compiler=${CXX:-g++}

failures=0
fail() {
  echo "*** $*"
  failures=$((failures + 1))
}
# expect_same <expected file> <actual file>: shows the difference when they differ.
expect_same() {
  if diff -u "$1" "$2" >"$scratch/diff"; then return 0; fi
  cat "$scratch/diff"
  return 1
}
# same_or_fail <what> <expected file> <actual file>
same_or_fail() {
  if expect_same "$2" "$3"; then echo "ok: $1"; else fail "$1 differs (- expected, + actual)"; fi
}
check_files() {
  local file
  for file in bin/histSweep share/man/man1/histSweep.1 lib/cmake/histSweep/histSweepConfig.cmake \
              lib/cmake/histSweep/histSweepConfigVersion.cmake lib/pkgconfig/histsweep.pc \
              include/histsweep/config/load_config.h include/histsweep/dupes/dupe_recording.h \
              lib/libhistsweep_config.a lib/libhistsweep_dupes.a \
              share/doc/histsweep/examples/histsweep-minimal.conf.sample \
              share/doc/histsweep/examples/histsweep.conf.sample \
              share/doc/histsweep/examples/areas.conf.sample \
              share/doc/histsweep/examples/histsweep.service \
              share/doc/histsweep/examples/histsweep.timer \
              share/doc/histsweep/examples/histsweep.crontab \
              share/doc/histsweep/examples/histsweep.logrotate \
              share/doc/histsweep/examples/library/CMakeLists.txt \
              share/doc/histsweep/examples/library/check_dupes.cpp \
              share/doc/histsweep/README.md share/doc/histsweep/docs/library.md \
              share/doc/histsweep/docs/design.md share/doc/histsweep/docs/performance.md \
              share/doc/histsweep/docs/purging.md; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
  done
  [ -x "$prefix/bin/histSweep" ] || fail "bin/histSweep is not executable"
}

# Nothing of the program's own driver or of the tests leaks into the headers: those installed
# are exactly those docs/library.md lists, and each compiles by itself.
check_headers() {
  sed -n '/<!-- installed headers -->/,/<!-- end of installed headers -->/p' \
      "$source/docs/library.md" | sed -n 's/^| `\([^`]*\.h\)` |.*/\1/p' | sort >"$scratch/documented"
  [ -s "$scratch/documented" ] || fail "docs/library.md lists no installed header"
  (cd "$prefix/include/histsweep" && find . -name '*.h' | sed 's|^\./||' | sort) >"$scratch/installed"
  same_or_fail "the installed headers are those docs/library.md lists" \
               "$scratch/documented" "$scratch/installed"
  local header alone=yes
  while read -r header; do
    printf '#include "%s"\n' "$header" >"$scratch/alone.cpp"
    "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
                -I"$prefix/include/histsweep" "$scratch/alone.cpp" ||
      { fail "$header does not compile by itself"; alone=no; }
  done <"$scratch/installed"
  [ "$alone" = no ] || echo "ok: each of the $(wc -l <"$scratch/installed") headers compiles by itself"
}

# make_sample <directory>: the installed minimal sample configuration, moved from /var/spool/ftn
# into <directory>, with the directories it names.
make_sample() {
  mkdir -p "$1/msgbase" "$1/dupes"
  sed -e "s#/var/spool/ftn/#$1/#g" \
      "$prefix/share/doc/histsweep/examples/histsweep-minimal.conf.sample" >"$1/config"
  if grep -q /var/spool/ftn "$1/config"; then fail "the minimal sample names /var/spool/ftn unmoved"; fi
}
# run_consumer <what> <program>: the library example on the sample configuration must print
# what docs/library.md shows.
run_consumer() {
  local status=0
  make_sample "$scratch/machine"
  NODESETUP=$scratch/machine/config "$2" >"$scratch/stdout" 2>&1 || status=$?
  bash "$source/scripts/walkthrough-blocks" "$scratch/blocks" "$source/docs/library.md" >/dev/null ||
    fail "docs/library.md's walkthrough markers: $(cat "$scratch/blocks/problems")"
  local index
  index=$(grep -nx 'library output' "$scratch/blocks/index" | cut -d: -f1)
  [ -n "$index" ] || { fail "docs/library.md shows no library output"; return; }
  same_or_fail "$1 prints what docs/library.md shows" \
               "$(printf '%s/%02d' "$scratch/blocks" "$index")" "$scratch/stdout"
  [ "$status" -eq 0 ] || fail "$1: exit status $status"
}

# Built from the installed copy of the example and its CMakeLists.txt, as docs/library.md says,
# with nothing but the prefix on the command line.
check_find_package() {
  "$cmake_command" -S "$prefix/share/doc/histsweep/examples/library" -B "$scratch/build" -G Ninja \
                   -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" \
                   -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; fail "the installed library example does not configure"; return; }
  local found
  found=$(sed -n 's/^histSweep_DIR:PATH=//p' "$scratch/build/CMakeCache.txt")
  [ "$found" = "$prefix/lib/cmake/histSweep" ] ||
    fail "find_package found histSweep in $found, not in the scratch prefix"
  "$cmake_command" --build "$scratch/build" >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log"; fail "the find_package consumer does not build"; return; }
  echo "ok: the find_package consumer builds without flags of its own"
  run_consumer "the find_package consumer" "$scratch/build/check_dupes"
}

check_pkg_config() {
  local flags
  command -v pkg-config >/dev/null ||
    { fail "pkg-config is not installed (scripts/install-dependencies tests)"; return; }
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig PKG_CONFIG_LIBDIR=/nonexistent \
            pkg-config --cflags --libs histsweep) || { fail "pkg-config does not find histsweep"; return; }
  [[ $flags == *"$prefix/lib/pkgconfig/../../include/histsweep"* ]] ||
    fail "pkg-config does not point into the scratch prefix: $flags"
  if [ "$sanitized" = ON ]; then
    [[ $flags == *-fsanitize=address,undefined* ]] ||
      fail "the sanitizer build's histsweep.pc does not hand on its flags: $flags"
  elif [[ $flags == *-fsanitize* ]]; then
    fail "a build without the sanitizers hands sanitizer flags on: $flags"
  fi
  # shellcheck disable=SC2086  # the flags are words
  "$compiler" -std=c++20 -Wall -Wextra -Werror -o "$scratch/check_dupes" \
              "$prefix/share/doc/histsweep/examples/library/check_dupes.cpp" $flags ||
    { fail "the pkg-config consumer does not build with pkg-config's flags alone"; return; }
  echo "ok: the pkg-config consumer builds with pkg-config's flags alone"
  run_consumer "the pkg-config consumer" "$scratch/check_dupes"
}

# The installed histSweep on the bundled example (scripts/check-example).
check_example() {
  "$source/scripts/check-example" "$prefix/bin/histSweep" "$example_histories" "$scratch" ||
    failures=$((failures + 1))
}

case "$check" in
  install)
    rm -rf "$work"
    mkdir -p "$work"
    "$cmake_command" --install "$build" --prefix "$prefix" >"$work/install.log" ||
      { cat "$work/install.log"; exit 1; }
    echo "ok: installed into $prefix"
    exit 0
    ;;
  cleanup)
    rm -rf "$work"
    exit 0
    ;;
  files | headers | find-package | pkg-config | example)
    [ -d "$prefix" ] || { echo "*** nothing installed in $prefix: run the fixture's setup"; exit 1; }
    rm -rf "$scratch"
    mkdir -p "$scratch/tmp"
    # The compiler's and CMake's temporary files too.
    export TMPDIR=$scratch/tmp
    "check_${check//-/_}"
    ;;
  *)
    echo "installed_tree.sh: no check $check" >&2
    exit 2
    ;;
esac
if [ "$failures" -gt 0 ]; then
  echo "$check: $failures failure(s)"
  exit 1
fi
