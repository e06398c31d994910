#!/usr/bin/env bash
# Runs test binaries once on each file system that spools live on: ext4, XFS and btrfs, each on
# a sparse image in the work directory attached to a loop device, and tmpfs; and on a FUSE file
# system that cannot exchange names (libfuse's passthrough example, built here from the source
# that libfuse3-dev ships, over a directory in the work directory, mounted with allow_other),
# twice: served by root (fuse), and served by the ordinary user nobody (fuse-user: mounted by
# root through serve_as_user.c, so that every file made there is nobody's, as on an ordinary
# user's own FUSE file system). Each binary runs with one gtest filter and with TMPDIR in a
# scratch directory of the mounted file system, so that every test's scratch directory lies
# there. The pairs after --fuse run on the FUSE file system served by root instead of the others,
# and those after --fuse-user on the one served by nobody (each gives every new file to the user
# who serves it, so only some tests make sense there), with HISTSWEEP_TEST_NO_EXCHANGE set. Every
# run has HISTSWEEP_TEST_FILE_SYSTEM set to the name of its file system (ext4, xfs, btrfs, tmpfs,
# fuse, fuse-user), for the tests whose answer depends on it. The file systems are tested at the
# same time, one process each; their output is printed one file system after the other.
#
#   run_on_file_systems.sh <work directory> <allowance> <binary> <gtest filter> <seconds>...
#                          [--fuse <binary> <gtest filter> <seconds>...]
#                          [--fuse-user <binary> <gtest filter> <seconds>...]
#
# Each run names the seconds it takes on a machine of two cores with every file system tested at
# once; a file system's runs together may take the sum of theirs times the allowance, a
# percentage: room for a slower machine and for the build (the sanitizers' is slower).
#
# The work directory, which it owns, holds the images, the root-served FUSE file system's backing
# directory and server, and the logs of failed runs; what nobody serves lies with the mount points. The mount points lie in a directory of their own in
# /tmp, which every user may pass through: the tests that run as "nobody" must reach their
# scratch directories on each file system, and the work directory lies in the build tree, where
# others may not go. The work directory names that directory of mount points. Every mount and
# loop device is undone when it ends, however it ends; one left by a run that was killed is
# undone at the start of the next. A file system's runs end when its allowance is used up. A file
# system that cannot be had here (not root, no mkfs tool, no loop device, no /dev/fuse or
# libfuse, the kernel cannot mount it) is skipped with one line saying why, and so is each test
# that skips on one ("<file system>: skipped: <why>"). Exit status 0 when
# every file system that could be mounted passed, 1 when one failed (named in the last line), 77
# when every one was skipped.
set -euo pipefail

readonly skipped_status=77
readonly file_systems=(ext4 xfs btrfs tmpfs fuse fuse-user)
readonly fuse_example_directories=(/usr/share/doc/libfuse3-dev/examples /usr/share/doc/fuse3/examples)
readonly image_mebibytes=1024  # sparse; the hostile inputs write files of 100 MB
# mkfs and losetup live in the sbin directories, which a test's PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin"

usage() {
  echo "usage: $0 <work directory> <allowance> <binary> <gtest filter> <seconds>..." \
    "[--fuse <binary> <gtest filter> <seconds>...]" \
    "[--fuse-user <binary> <gtest filter> <seconds>...]" >&2
  exit 2
}
if [ $# -lt 5 ]; then usage; fi
work=$1
allowance=$2
shift 2
runs=()
fuse_runs=()
fuse_user_runs=()
list=runs
while [ $# -gt 0 ]; do
  case "$1" in
    --fuse) list=fuse_runs ;;
    --fuse-user) list=fuse_user_runs ;;
    *) eval "$list+=(\"\$1\")" ;;
  esac
  shift
done
if [ ${#runs[@]} -lt 3 ] || [ $((${#runs[@]} % 3)) -ne 0 ] || [ $((${#fuse_runs[@]} % 3)) -ne 0 ] ||
  [ $((${#fuse_user_runs[@]} % 3)) -ne 0 ]; then
  usage
fi
[[ $work == /?* && $work != *//* && $work != */ ]] || {
  echo "the work directory must be an absolute path: $work" >&2
  exit 2
}
[[ $allowance =~ ^[1-9][0-9]*$ ]] || usage
all_runs=("${runs[@]}" "${fuse_runs[@]}" "${fuse_user_runs[@]}")
for ((i = 0; i < ${#all_runs[@]}; i += 3)); do
  [ -x "${all_runs[i]}" ] || {
    echo "not an executable test binary: ${all_runs[i]}" >&2
    exit 2
  }
  [[ ${all_runs[i + 2]} =~ ^[1-9][0-9]*$ ]] || {
    echo "not a number of seconds: ${all_runs[i + 2]} (after ${all_runs[i]})" >&2
    exit 2
  }
done
readonly work allowance runs fuse_runs fuse_user_runs

if [ "$(id -u)" -ne 0 ]; then
  for fs in "${file_systems[@]}"; do
    echo "$fs: skipped: not root (needs to attach loop devices and mount)"
  done
  exit "$skipped_status"
fi

image_of() { echo "$work/$1.img"; }
# The directory of mount points of this run, or of the killed run being undone; empty when there
# is none. Its path is kept in $mounts_record.
mounts=""
readonly mounts_record="$work/mounts"
mount_point_of() { echo "$mounts/$1"; }
# The directory the FUSE file system served by root serves, and the program that serves it.
fuse_backing="$work/fuse-backing"
fuse_server="$work/fuse-passthrough"
# The same for the one nobody serves, which nobody must reach: beside the mount points.
fuse_user_backing_of() { echo "$mounts/fuse-user-backing"; }
fuse_user_server_of() { echo "$mounts/fuse-user-passthrough"; }
# What mounts it as root and hands it to its server running as nobody.
readonly fuse_launcher="$work/fuse-serve-as-user"
readonly fuse_user=65534

# Undoes whatever this run, or an earlier one that was killed, left of file system $1: its
# mount, its loop device, its image and its mount point. Gives 1 when something is left.
release() {
  local fs=$1 mount_point image device tries
  mount_point=$(mount_point_of "$fs")
  image=$(image_of "$fs")
  while [ -n "$mounts" ] && mountpoint -q "$mount_point"; do
    tries=0
    until umount "$mount_point" 2>/dev/null; do
      tries=$((tries + 1))
      if [ "$tries" -ge 20 ]; then
        # Still busy after five seconds: detached now, freed when its last user goes.
        echo "$fs: still in use; unmounted lazily, freed when its last user ends"
        umount --lazy "$mount_point" || return 1
        break
      fi
      sleep 0.25
    done
  done
  if [ -e "$image" ]; then
    while read -r device; do
      # A device still in use is freed when its last user goes.
      if [ -n "$device" ]; then losetup --detach "$device" || return 1; fi
    done < <(losetup --list --noheadings --output NAME --associated "$image")
    rm -f "$image"
  fi
  if [ -n "$mounts" ] && [ -d "$mount_point" ]; then rmdir "$mount_point" || return 1; fi
  # Only once nothing is mounted over them: the mount point is gone, or the rmdir above failed.
  if [ "$fs" = fuse ]; then rm -rf --one-file-system "$fuse_backing" "$fuse_server"; fi
  if [ "$fs" = fuse-user ]; then
    rm -f "$fuse_launcher"
    if [ -n "$mounts" ]; then
      rm -rf --one-file-system "$(fuse_user_backing_of)" "$(fuse_user_server_of)"
    fi
  fi
}

release_all() {
  local fs left=0
  for fs in "${file_systems[@]}"; do
    release "$fs" || {
      echo "$fs: could not undo its mount or loop device; see $work and $mounts" >&2
      left=1
    }
  done
  if [ -n "$mounts" ] && [ "$left" -eq 0 ]; then
    rmdir "$mounts" 2>/dev/null || true
    rm -f "$mounts_record"
    mounts=""
  fi
}

# The directory of mount points that $mounts_record names, when it is one this script made: a
# directory of root's in /tmp, not a link.
recorded_mounts() {
  local recorded
  [ -f "$mounts_record" ] || return 0
  recorded=$(cat "$mounts_record")
  if [[ $recorded == /tmp/histsweep-file-systems.* && $recorded != */../* ]] &&
    [ -d "$recorded" ] && [ ! -L "$recorded" ] && [ "$(stat -c %u "$recorded")" -eq 0 ]; then
    echo "$recorded"
  fi
}

one_line() { printf '%s' "$1" | tr -s '\n ' '  '; }

# Makes and mounts file system $1 on its mount point. Gives 0 when it is mounted, 1 after
# setting $why when it cannot be had here, 2 when making it failed.
why=""
make_file_system() {
  local fs=$1 mount_point image device output listed=yes force=-f
  mount_point=$(mount_point_of "$fs")
  grep -qw "$fs" /proc/filesystems || listed=no
  mkdir "$mount_point" || return 2
  if [ "$fs" = fuse ] || [ "$fs" = fuse-user ]; then
    make_fuse "$fs" "$mount_point"
    return
  fi
  if [ "$fs" = tmpfs ]; then
    if ! output=$(mount -t tmpfs -o "size=${image_mebibytes}m,mode=755" tmpfs "$mount_point" 2>&1)
    then
      why="the kernel cannot mount tmpfs (in /proc/filesystems: $listed): $(one_line "$output")"
      return 1
    fi
    echo "$fs: ${image_mebibytes} MiB, mounted on $mount_point"
    return 0
  fi
  if ! command -v "mkfs.$fs" >/dev/null; then
    why="mkfs.$fs is missing (scripts/install-dependencies installs it)"
    return 1
  fi
  if ! command -v losetup >/dev/null; then
    why="losetup is missing (scripts/install-dependencies installs mount)"
    return 1
  fi
  image=$(image_of "$fs")
  truncate --size "${image_mebibytes}M" "$image" || return 2
  if ! device=$(losetup --find --show "$image" 2>&1); then
    why="no loop device: $(one_line "$device")"
    return 1
  fi
  [ "$fs" != ext4 ] || force=-F
  if ! output=$(mkfs."$fs" -q "$force" "$device" 2>&1); then
    echo "$output"
    echo "$fs: mkfs.$fs failed on $device"
    return 2
  fi
  if ! output=$(mount -t "$fs" "$device" "$mount_point" 2>&1); then
    why="the kernel cannot mount $fs (in /proc/filesystems: $listed): $(one_line "$output")"
    return 1
  fi
  echo "$fs: $device, ${image_mebibytes} MiB sparse image, mounted on $mount_point"
}

# Builds libfuse's passthrough example with the system's compiler and mounts it as file system
# $1 (fuse: served by root; fuse-user: by nobody) on $2, serving its backing directory only.
# Returns as make_file_system does.
make_fuse() {
  local fs=$1 mount_point=$2 source="" directory output
  if [ ! -c /dev/fuse ]; then
    why="no /dev/fuse"
    return 1
  fi
  for directory in "${fuse_example_directories[@]}"; do
    if [ -f "$directory/passthrough.c" ]; then source=$directory; fi
  done
  if [ -z "$source" ] || ! pkg-config --exists fuse3 2>/dev/null; then
    why="libfuse's passthrough example or fuse3.pc is missing (scripts/install-dependencies installs libfuse3-dev and pkg-config)"
    return 1
  fi
  if ! command -v cc >/dev/null; then
    why="no C compiler (scripts/install-dependencies installs g++)"
    return 1
  fi
  local server=$fuse_server
  [ "$fs" = fuse ] || server=$(fuse_user_server_of)
  # shellcheck disable=SC2046 # pkg-config gives separate words
  if ! output=$(cc -w -o "$server" "$source/passthrough.c" -I"$source" \
    $(pkg-config --cflags --libs fuse3) 2>&1); then
    echo "$output"
    echo "$fs: building $source/passthrough.c failed"
    return 2
  fi
  if [ "$fs" = fuse ]; then
    mkdir "$fuse_backing" || return 2
    if ! output=$("$fuse_server" -o "allow_other,default_permissions,modules=subdir,subdir=$fuse_backing" \
      "$mount_point" 2>&1); then
      why="cannot mount libfuse's passthrough example: $(one_line "$output")"
      return 1
    fi
    echo "fuse: libfuse's passthrough example over $fuse_backing, mounted on $mount_point"
    return 0
  fi
  local backing
  backing=$(fuse_user_backing_of)
  if ! output=$(cc -Wall -Wextra -o "$fuse_launcher" "$(dirname "$0")/serve_as_user.c" 2>&1); then
    echo "$output"
    echo "fuse-user: building serve_as_user.c failed"
    return 2
  fi
  chmod 0755 "$server" || return 2
  mkdir "$backing" && chown "$fuse_user:$fuse_user" "$backing" || return 2
  if ! output=$("$fuse_launcher" "$fuse_user" "$fuse_user" "$mount_point" "$server" \
    -o "modules=subdir,subdir=$backing" 2>&1); then
    why="cannot mount libfuse's passthrough example served by nobody: $(one_line "$output")"
    return 1
  fi
  echo "fuse-user: libfuse's passthrough example served by nobody over $backing, mounted on" \
    "$mount_point"
}

# Prints the output of the tests that did not pass in gtest log $1, at most 80 lines of each,
# and of a test that never ended (a crash).
print_failures() {
  awk '
    /^\[ RUN      \]/ { running = 1; count = 0; shown = "" }
    running && count < 80 { shown = shown $0 "\n"; count++ }
    /^\[       OK \]|^\[  SKIPPED \] [^0-9]/ { running = 0 }
    /^\[  FAILED  \] .*\(/ && running { printf "%s", shown; running = 0 }
    END { if (running) printf "%s", shown }
  ' "$1"
}

# Each test that skipped in gtest log $1, with its cause: "<test>: <cause>", as the test run's
# report of skips reads them.
skip_causes() { awk -f "$(dirname "$0")/../../scripts/skipped-tests.awk" "$1"; }

# Runs every binary with its filter on mounted file system $1, in a job of its own; gives 1 when
# one failed. A TERM ends the binary running and the job.
run_tests() {
  local fs=$1 scratch binary filter name log status ran left failed=0 child="" these=("${runs[@]}")
  local budget=0 deadline estimate started
  local no_exchange=""
  trap 'if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null; wait "$child"; fi; exit 143' TERM
  if [ "$fs" = fuse ]; then
    these=("${fuse_runs[@]}")
    no_exchange=1
  elif [ "$fs" = fuse-user ]; then
    these=("${fuse_user_runs[@]}")
    no_exchange=1
  fi
  for ((i = 2; i < ${#these[@]}; i += 3)); do budget=$((budget + these[i])); done
  budget=$((budget * allowance / 100))
  deadline=$(($(date +%s) + budget))
  echo "$fs: $budget seconds for its runs"
  scratch="$(mount_point_of "$fs")/tmp"
  # As /tmp: runs without root's privileges make their files here too.
  mkdir "$scratch" && chmod 1777 "$scratch" || return 1
  for ((i = 0; i < ${#these[@]}; i += 3)); do
    binary=${these[i]}
    filter=${these[i + 1]}
    estimate=${these[i + 2]}
    name=${binary##*/}
    log="$work/logs/$fs-$name.log"
    left=$((deadline - $(date +%s)))
    if [ "$left" -le 0 ]; then
      echo "$fs: $name not run: the $budget seconds are used up"
      failed=1
      continue
    fi
    echo "$fs: $name --gtest_filter=$filter"
    started=$(date +%s)
    status=0
    # In the background, so that a TERM is handled at once; timeout ends the binary and every
    # process it started.
    TMPDIR=$scratch HISTSWEEP_TEST_NO_EXCHANGE=$no_exchange HISTSWEEP_TEST_FILE_SYSTEM=$fs \
      timeout --kill-after=10 "$left" "$binary" --gtest_filter="$filter" >"$log" 2>&1 9>&- &
    child=$!
    wait "$child" || status=$?
    child=""
    echo "$fs: $name took $(($(date +%s) - started)) s (counted on: $estimate s)"
    # The summary: the count that ran, then what passed, was skipped or failed.
    sed -n '/^\[==========\] .* ran\./,$p' "$log" | grep '^\[' | sed "s/^/$fs:   /" || true
    skip_causes "$log" | sed "s/^/$fs: skipped: /"
    ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log")
    if [ "$status" -eq 124 ]; then
      echo "$fs: $name did not end within the $budget seconds"
    elif [ "$status" -ne 0 ]; then
      print_failures "$log" | sed "s/^/$fs:   | /"
      echo "$fs: $name failed with exit status $status"
    elif [ -z "$ran" ] || [ "$ran" -eq 0 ]; then
      echo "$fs: $name: the filter $filter selects no test"
      status=1
    fi
    if [ "$status" -eq 0 ]; then
      rm -f "$log"
    else
      echo "$fs: the whole output is in $log"
      failed=1
    fi
  done
  rm -rf --one-file-system "$scratch" || failed=1
  return "$failed"
}

mkdir -p "$work"
# One run at a time in this work directory: the cleanup below must not undo another's mounts.
exec 9>"$work/lock"
flock --wait 600 9 || {
  echo "another run still holds $work/lock" >&2
  exit 1
}
declare -A job  # file system -> the process id of its run_tests job
stop() {
  local pid
  for pid in "${job[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${job[@]}"; do wait "$pid" 2>/dev/null || true; done
  exit "$1"
}
trap release_all EXIT
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP
mounts=$(recorded_mounts)
release_all
mounts=$(mktemp -d /tmp/histsweep-file-systems.XXXXXX)
chmod 0755 "$mounts"
echo "$mounts" >"$mounts_record"
rm -rf "$work/logs"
mkdir "$work/logs"

passed=()
skipped=()
failed=()
for fs in "${file_systems[@]}"; do
  made=0
  if { [ "$fs" = fuse ] && [ ${#fuse_runs[@]} -eq 0 ]; } ||
    { [ "$fs" = fuse-user ] && [ ${#fuse_user_runs[@]} -eq 0 ]; }; then
    echo "$fs: skipped: no test is given to run on it"
    skipped+=("$fs")
    continue
  fi
  make_file_system "$fs" || made=$?
  if [ "$made" -eq 0 ]; then
    run_tests "$fs" >"$work/logs/$fs.out" 2>&1 &
    job[$fs]=$!
  elif [ "$made" -eq 1 ]; then
    echo "$fs: skipped: $why"
    skipped+=("$fs")
  else
    failed+=("$fs")
  fi
done
for fs in "${file_systems[@]}"; do
  [ -n "${job[$fs]:-}" ] || continue
  status=0
  wait "${job[$fs]}" || status=$?
  cat "$work/logs/$fs.out"
  rm -f "$work/logs/$fs.out"
  if [ "$status" -eq 0 ]; then passed+=("$fs"); else failed+=("$fs"); fi
done
job=()
for fs in "${file_systems[@]}"; do
  if ! release "$fs"; then
    echo "$fs: could not undo its mount or loop device"
    [[ " ${failed[*]} " == *" $fs "* ]] || failed+=("$fs")
  fi
done

echo "passed on: ${passed[*]:-none}; skipped: ${skipped[*]:-none}; failed on: ${failed[*]:-none}"
[ ${#failed[@]} -eq 0 ] || exit 1
[ ${#passed[@]} -gt 0 ] || exit "$skipped_status"
exit 0
