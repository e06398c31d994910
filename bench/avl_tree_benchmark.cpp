// The entry tree against std::set with the same comparison: inserting N random keys into an
// empty tree (the tree released again inside the timing), and finding N random keys, half of
// them present, in a tree of N entries. The "per_key" counter is the time per operation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "dupes/avl_tree.h"

namespace histsweep::bench {
namespace {

using Key = std::uint64_t;

int compareKeys(Key a, Key b) { return a < b ? -1 : (a > b ? 1 : 0); }

// std::set's ordering, made of the same three-way comparison the tree uses.
struct KeyLess {
  bool operator()(Key a, Key b) const { return compareKeys(a, b) < 0; }
};

std::vector<Key> randomKeys(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Key> keys(count);
  for (Key& key : keys) key = random();
  return keys;
}

// Keys to look up: every other one stored, the rest (almost surely) absent, in random order.
std::vector<Key> lookupKeys(const std::vector<Key>& stored) {
  std::vector<Key> lookups = randomKeys(stored.size(), 2);
  for (std::size_t i = 0; i < lookups.size(); i += 2) lookups[i] = stored[lookups.size() - 1 - i];
  return lookups;
}

void setPerKey(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AvlTreeInsert(benchmark::State& state) {
  const std::vector<Key> keys = randomKeys(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) {
    AvlTree<Key> tree;
    for (Key key : keys) avlInsert(tree, compareKeys, key);
    benchmark::DoNotOptimize(avlCount(tree));
  }
  setPerKey(state);
}

void BM_SetInsert(benchmark::State& state) {
  const std::vector<Key> keys = randomKeys(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) {
    std::set<Key, KeyLess> set;
    for (Key key : keys) set.insert(key);
    benchmark::DoNotOptimize(set.size());
  }
  setPerKey(state);
}

void BM_AvlTreeFind(benchmark::State& state) {
  const std::vector<Key> keys = randomKeys(static_cast<std::size_t>(state.range(0)), 1);
  const std::vector<Key> lookups = lookupKeys(keys);
  AvlTree<Key> tree;
  for (Key key : keys) avlInsert(tree, compareKeys, key);
  for (auto _ : state) {
    std::size_t found = 0;
    for (Key key : lookups) found += avlFind(tree, compareKeys, key) != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  setPerKey(state);
}

void BM_SetFind(benchmark::State& state) {
  const std::vector<Key> keys = randomKeys(static_cast<std::size_t>(state.range(0)), 1);
  const std::vector<Key> lookups = lookupKeys(keys);
  const std::set<Key, KeyLess> set(keys.begin(), keys.end());
  for (auto _ : state) {
    std::size_t found = 0;
    for (Key key : lookups) found += set.find(key) != set.end() ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  setPerKey(state);
}

void keyCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_AvlTreeInsert)->Apply(keyCounts);
BENCHMARK(BM_SetInsert)->Apply(keyCounts);
BENCHMARK(BM_AvlTreeFind)->Apply(keyCounts);
BENCHMARK(BM_SetFind)->Apply(keyCounts);

}  // namespace
}  // namespace histsweep::bench

BENCHMARK_MAIN();
