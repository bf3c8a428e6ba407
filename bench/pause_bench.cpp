// A pause polls the DOS time of day until its end time. On the real clock the service
// sleeps to the next hundredth when asked again within one, so a pause costs almost no
// processor time: compare the CPU column with the wall-clock column. Also how late the
// pause ends (it must never end early).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "dos/posix_dos.h"
#include "engine/expect.h"
#include "host/module_state.h"
#include "tests/support/stub_host.h"

namespace {

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_PauseOnTheRealClock(benchmark::State& s) {
  tutor::reload_module();
  stub_host::bind_module();
  dos::PosixDos machine;
  dos::install(&machine);
  const auto tenths = static_cast<uint8_t>(s.range(0));
  double late_ms_max = 0;
  double cpu = 0, wall = 0;
  for (auto _ : s) {
    const double cpu_before = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    tutor::PAUSE_TENTHS(tenths);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += process_cpu_seconds() - cpu_before;
    wall += elapsed;
    // The clock is read in hundredths, so the pause may end up to one hundredth short of
    // the steady clock's measure; beyond that it is late.
    late_ms_max = std::max(late_ms_max, (elapsed - tenths / 10.0) * 1000);
  }
  dos::install(nullptr);
  s.counters["cpu_share_percent"] = 100 * cpu / wall;
  s.counters["late_ms_max"] = late_ms_max;
}
BENCHMARK(BM_PauseOnTheRealClock)->Arg(5)->Arg(20)->Iterations(4)->UseRealTime();

}  // namespace
