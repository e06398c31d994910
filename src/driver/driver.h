// The whole of a histSweep run: the banner, the configuration, the purge of every echo area
// that has dupe checking on, in definition order, and the exit status. A history that several
// areas share is purged once (shared_histories.h). The options (options.h) can make it show
// its usage or version instead, stop after the configuration, or only report what each purge
// would do.
#pragma once

#include "driver/options.h"
#include "platform/host.h"
#include "platform/output.h"

namespace histsweep {

// Runs histSweep and gives its exit status: 0 after a normal run; 1 when an argument is no
// option, or an option lacks its value or has a bad one (one line each on standard error;
// nothing is printed on standard output and the host is not called), when there was no
// configuration to use (one line on standard error lists the places tried; with --config, FILE
// alone), when a configuration file broke off while it was read, when the purge of an area
// failed (one line on standard error names the area, the file and the system error; the other
// areas are purged all the same; a history held locked past --lock-timeout is such a failure),
// or when a purged index cannot point at packs 4 GiB or more into its history
// (purge_problems.h). Under --strict also 1, before any dupe file is touched, for any message
// of the configuration, and for a NODESETUP that names no readable file (one line on standard
// error; no other place is tried). --help and --version give 0 and read nothing; --check gives
// 0 when the configuration loaded, and ends with a line that sums it up and names the file read.
// A stop signal (Host::catchStopSignals, asked for before the load) ends the run at a safe point
// (area_walk.h, stopped_run.h): the process then ends by the signal, and where the host returns
// from that, the status is 128 + its number.
int runHistSweep(Host& host, Output& output, const Options& options = {});

}  // namespace histsweep
