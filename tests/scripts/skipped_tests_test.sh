#!/usr/bin/env bash
# scripts/skipped-tests on test logs made here: it names each skip with its cause, and nothing
# that only looks like one; under CI=true a skip for what scripts/install-dependencies installs
# fails, one for what the machine lacks does not.
#   skipped_tests_test.sh <source directory> <work directory>
set -euo pipefail
source=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "*** $*"
  failures=$((failures + 1))
}

# make_log <build directory> <lines of the file-system test's output...>
make_log() {
  local build=$1
  shift
  mkdir -p "$build/Testing/Temporary"
  {
    cat <<'LOG'
12/40 Testing: PurgeTest.SkipsWithACause
Output:
[ RUN      ] PurgeTest.SkipsWithACause
/src/tests/dupes/purge_test.cpp:64: Skipped
chattr +i needs root
[  SKIPPED ] PurgeTest.SkipsWithACause (0 ms)
Test Passed.
13/40 Testing: PurgeTest.SkipsWithoutOne
[ RUN      ] PurgeTest.SkipsWithoutOne
/src/tests/dupes/purge_test.cpp:80: Skipped
[  SKIPPED ] PurgeTest.SkipsWithoutOne (0 ms)
14/40 Testing: ReportTest.TheLaterAreaIsSkipped
[ RUN      ] ReportTest.TheLaterAreaIsSkipped
history of 64 TiB, nearly all hole: skipped, the file system here has no files that large
  dry-run=no outcome=skip reason=shared-file
[       OK ] ReportTest.TheLaterAreaIsSkipped (3 ms)
15/40 Testing: FileSystems.Purge
Output:
LOG
    printf '%s\n' "$@"
  } >"$build/Testing/Temporary/LastTest.log"
}

# check <what> <expected status> <expected output> <CI> <build directory>
check() {
  local what=$1 status=$2 expected=$3 ci=$4 build=$5 got=0 output
  output=$(CI=$ci "$source/scripts/skipped-tests" "$build" 2>"$work/stderr") || got=$?
  [ "$got" -eq "$status" ] || fail "$what: exit status $got, not $status; $(cat "$work/stderr")"
  [ "$output" = "$expected" ] || fail "$what: printed
$output
and not
$expected"
}

common="PurgeTest.SkipsWithACause: chattr +i needs root
PurgeTest.SkipsWithoutOne: (no cause given)"

make_log "$work/lacking" "fuse: skipped: no /dev/fuse" "ext4: skipped: no loop device: losetup: cannot find an unused loop device"
lacking="$common
FileSystems.Purge on fuse: skipped: no /dev/fuse
FileSystems.Purge on ext4: skipped: no loop device: losetup: cannot find an unused loop device"
check "what the machine lacks" 0 "$lacking" "" "$work/lacking"
check "what the machine lacks, under CI" 0 "$lacking" true "$work/lacking"

make_log "$work/installable" "xfs: skipped: mkfs.xfs is missing (scripts/install-dependencies installs it)"
installable="$common
FileSystems.Purge on xfs: skipped: mkfs.xfs is missing (scripts/install-dependencies installs it)"
check "what install-dependencies installs" 0 "$installable" "" "$work/installable"
check "what install-dependencies installs, under CI" 1 "$installable" true "$work/installable"
grep -q "FileSystems.Purge on xfs: skipped: mkfs.xfs is missing" "$work/stderr" ||
  fail "under CI, the installable skip is not named on standard error"

mkdir -p "$work/none/Testing/Temporary"
echo "1/1 Testing: PurgeTest.Passes" >"$work/none/Testing/Temporary/LastTest.log"
check "no skip" 0 "" true "$work/none"
check "no test log" 2 "" "" "$work/missing"

[ "$failures" -eq 0 ] || exit 1
echo "ok: skipped-tests names every skip and fails under CI only for what can be installed"
