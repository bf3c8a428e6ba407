// Pauses on the real clock: PAUSE_TENTHS polls the DOS time of day, which the POSIX machine
// answers to the hundredth. How early (never) and how late each pause ends by the steady
// clock, what share of a processor it takes, and how exactly pauses that follow each other
// at once add up. Each single pause follows a quiet spell, as one after a key would.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "dos/posix_dos.h"
#include "engine/expect.h"
#include "host/module_state.h"
#include "tests/support/stub_host.h"

namespace {

using Clock = std::chrono::steady_clock;

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

struct RealClock {
  dos::PosixDos machine;
  RealClock() {
    tutor::reload_module();
    stub_host::bind_module();
    dos::install(&machine);
  }
  ~RealClock() { dos::install(nullptr); }
};

// Late by how many milliseconds (negative: early), one pause at a time.
void BM_PauseSingle(benchmark::State& s) {
  RealClock clock;
  const auto tenths = static_cast<uint8_t>(s.range(0));
  std::vector<double> late_ms;
  double cpu = 0, wall = 0;
  for (auto _ : s) {
    s.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(23));  // a quiet spell
    s.ResumeTiming();
    const double cpu_before = process_cpu_seconds();
    const auto start = Clock::now();
    tutor::PAUSE_TENTHS(tenths);
    const double elapsed_ms = ms_since(start);
    cpu += process_cpu_seconds() - cpu_before;
    wall += elapsed_ms / 1000;
    late_ms.push_back(elapsed_ms - tenths * 100.0);
  }
  s.counters["late_ms_median"] = median(late_ms);
  s.counters["late_ms_min"] = *std::min_element(late_ms.begin(), late_ms.end());
  s.counters["late_ms_max"] = *std::max_element(late_ms.begin(), late_ms.end());
  s.counters["cpu_share_percent"] = 100 * cpu / wall;
}
BENCHMARK(BM_PauseSingle)->Arg(1)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseSingle)->Arg(5)->Iterations(12)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseSingle)->Arg(25)->Iterations(6)->UseRealTime()->Unit(benchmark::kMillisecond);

// Seven `pause` words in a row, as a key stream holds them: `chain_ms` should be 7 x
// tenths x 100. Each pause of the chain is also timed on its own.
void BM_PauseChained(benchmark::State& s) {
  RealClock clock;
  const auto tenths = static_cast<uint8_t>(s.range(0));
  constexpr int kChain = 7;
  std::vector<double> chain_late_ms, each_late_ms;
  for (auto _ : s) {
    s.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(23));
    s.ResumeTiming();
    const auto start = Clock::now();
    for (int i = 0; i < kChain; ++i) {
      const auto one = Clock::now();
      tutor::PAUSE_TENTHS(tenths);
      each_late_ms.push_back(ms_since(one) - tenths * 100.0);
    }
    chain_late_ms.push_back(ms_since(start) - kChain * tenths * 100.0);
  }
  s.counters["chain_late_ms_median"] = median(chain_late_ms);
  s.counters["chain_late_ms_min"] = *std::min_element(chain_late_ms.begin(), chain_late_ms.end());
  s.counters["chain_late_ms_max"] = *std::max_element(chain_late_ms.begin(), chain_late_ms.end());
  s.counters["each_late_ms_min"] = *std::min_element(each_late_ms.begin(), each_late_ms.end());
}
BENCHMARK(BM_PauseChained)->Arg(2)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
