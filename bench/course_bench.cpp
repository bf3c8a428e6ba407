// The whole bundled course played headlessly in this process, every lesson from the main
// menu to its end, with the module file as Tabulane loads it; against a headless run that
// only starts (a Tabulane, the module file loaded and bound) and quits. Keys are those
// the host read and acted on: typed by the user (here the autorun driver) or fed by the
// tutorial.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "authoring/autorun.h"
#include "authoring/scratch_folder.h"
#include "tabulane/frontend/headless.h"

namespace {

namespace fs = std::filesystem;

fs::path own_folder() {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("cannot find the benchmark's own folder");
  return fs::path(std::string(self, static_cast<size_t>(n))).parent_path();
}

void BM_WholeCourseHeadless(benchmark::State& s) {
  tabulane::AutorunOptions options;
  options.host.system_dir = (own_folder() / "lessons").string();
  options.module_path = (own_folder() / "tutor.mod").string();
  int64_t keys = 0, lessons = 0;
  for (auto _ : s) {
    // A scratch folder of the run's own, as `tabulane --autorun` makes: the course's saves
    // land in an empty folder every time and leave nothing behind.
    const tabulane::ScratchFolder scratch;
    options.data_dir = scratch.path().string();
    int64_t run_keys = 0;
    options.on_sync = [&](const tabulane::Host& host, double) { run_keys = host.keys_read(); };
    const tabulane::AutorunResult result = tabulane::run_autorun(options);
    if (!result.all_reached_end()) {
      s.SkipWithError("a lesson did not reach its end");
      return;
    }
    keys += run_keys;
    lessons += static_cast<int64_t>(result.lessons.size());
  }
  s.counters["keys_per_run"] = static_cast<double>(keys) / s.iterations();
  s.counters["lessons_per_run"] = static_cast<double>(lessons) / s.iterations();
  s.counters["keys_per_second"] =
      benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeCourseHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartAndQuitHeadless(benchmark::State& s) {
  tabulane::HeadlessOptions options;
  options.host.system_dir = (own_folder() / "lessons").string();
  options.module_path = (own_folder() / "tutor.mod").string();
  options.data_dir = fs::temp_directory_path().string();
  for (auto _ : s) benchmark::DoNotOptimize(tabulane::run_headless(options).output.size());
}
BENCHMARK(BM_StartAndQuitHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
