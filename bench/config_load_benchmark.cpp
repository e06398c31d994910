// The time to load a hub configuration, over a range of sizes: the time per area stays flat
// when loading is linear in the size of the file.
#include <benchmark/benchmark.h>

#include <fstream>

#include "config/load_config.h"
#include "hub_config.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep::bench {
namespace {

void BM_LoadHubConfig(benchmark::State& state) {
  testing::TempDir dir;
  HubShape shape;
  shape.echoAreas = static_cast<int>(state.range(0));
  {
    std::ofstream out(dir.file("config"));
    writeHubConfig(out, shape);
  }
  testing::FaultHost host(posixHost());
  host.setWorkingDirectory(dir.path());
  host.setEnvironment("NODESETUP", std::nullopt);
  for (auto _ : state) {
    CapturedOutput output;
    LoadedConfig loaded = loadConfig(host, output);
    if (loaded.outcome != LoadOutcome::loaded) {
      state.SkipWithError(output.standardOutput.substr(0, 200).c_str());
      break;
    }
    benchmark::DoNotOptimize(loaded.config->echoAreas.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["areas"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LoadHubConfig)
    ->RangeMultiplier(2)
    ->Range(12500, 200000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace histsweep::bench

BENCHMARK_MAIN();
