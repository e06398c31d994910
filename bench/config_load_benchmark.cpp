// The time to load a hub configuration and the time to release it, over a range of sizes: the
// time per area stays flat when loading is linear in the size of the file, and releasing takes
// a small part of what loading does.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "config/load_config.h"
#include "hub_config.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep::bench {
namespace {

// A hub configuration of `areas` echo areas, written to a scratch directory.
class HubFile {
 public:
  explicit HubFile(std::int64_t areas) {
    HubShape shape;
    shape.echoAreas = static_cast<int>(areas);
    std::ofstream out(dir_.file("config"));
    writeHubConfig(out, shape);
  }
  // Loads it as the tools do, straight from the file system.
  std::unique_ptr<Config> load(benchmark::State& state) const {
    CapturedOutput output;
    LoadedConfig loaded = loadConfig(posixHost(), output, dir_.file("config"));
    if (loaded.outcome != LoadOutcome::loaded) {
      state.SkipWithError(output.standardOutput.substr(0, 200).c_str());
    }
    return std::move(loaded.config);
  }

 private:
  testing::TempDir dir_;
};

void BM_LoadHubConfig(benchmark::State& state) {
  const HubFile file(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<Config> config = file.load(state);
    if (config == nullptr) break;
    benchmark::DoNotOptimize(config->echoAreas.size());
    state.PauseTiming();  // the release is measured on its own, below
    config.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["areas"] = static_cast<double>(state.range(0));
}

void BM_ReleaseHubConfig(benchmark::State& state) {
  const HubFile file(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Config> config = file.load(state);
    state.ResumeTiming();
    if (config == nullptr) break;
    config.reset();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["areas"] = static_cast<double>(state.range(0));
}

// The hub of bench/run at half, full and double size, and smaller ones.
void hubSizes(benchmark::internal::Benchmark* benchmark) {
  for (std::int64_t areas : {12500, 25000, 50000, 100000, 200000}) benchmark->Arg(areas);
  benchmark->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_LoadHubConfig)->Apply(hubSizes);
BENCHMARK(BM_ReleaseHubConfig)->Apply(hubSizes);

}  // namespace
}  // namespace histsweep::bench

BENCHMARK_MAIN();
