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

// Runs histSweep and gives its exit status: 0 after a normal run; 1 when there was no
// configuration to use, when the purge of an area failed (one line on standard error names
// the area, the file and the system error; the other areas are purged all the same), or when
// a purged index cannot point at packs 4 GiB or more into its history (purge_problems.h).
// --help and --version give 0 and read nothing; --check gives 0 when the configuration loaded.
int runHistSweep(Host& host, Output& output, const Options& options = {});

}  // namespace histsweep
