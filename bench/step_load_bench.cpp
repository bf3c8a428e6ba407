// A step's load: the lesson file opened, its first step record read through the 128-byte
// record buffer (header, key blocks, screen blocks with the text expansion), the file
// closed. From a real file through the POSIX DOS, and the same bytes from memory: the
// difference is what the file system costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "bench/paired_rounds.h"
#include "dos/posix_dos.h"
#include "dos/virtual_dos.h"
#include "host/module_state.h"
#include "lesson/lesson_file.h"
#include "lesson/step_record.h"
#include "tests/support/stub_host.h"

namespace {

namespace fs = std::filesystem;

// The built course, beside the benchmark programs.
fs::path course_dir() {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("cannot find the benchmark's own folder");
  return fs::path(std::string(self, static_cast<size_t>(n))).parent_path() / "lessons";
}

// The module as a lesson finds it on an 80 x 25 screen.
void start_module() {
  tutor::reload_module();
  stub_host::bind_module();
  auto& st = tutor::state;
  st.SCREEN_COLS = 80;
  st.ORIG_ROWS = 25;
  st.ORIG_CELLS = 2000;
  st.MENU_PENDING = tutor::kOff;
}

// Open, first step, close. False when the lesson does not open or its first step does not
// read.
bool load_first_step_once() {
  tutor::state.STEP_INDEX = 0;
  if (!tutor::OPEN_LESSON('A', '1')) return false;
  const bool read =
      tutor::READ_STEP_HEADER() && tutor::READ_KEY_BLOCKS() && tutor::READ_SCREEN_BLOCKS();
  tutor::CLOSE_LESSON();
  return read;
}

// Every step of the lesson, one after another from the open file, as the lesson plays them:
// the steps read, or -1 when one does not.
int64_t load_every_step_once() {
  if (!tutor::OPEN_LESSON('A', '1')) return -1;
  int64_t steps = 0;
  tutor::state.LAST_STEP = tutor::kOff;
  for (tutor::state.STEP_INDEX = 0; !tutor::is_on(tutor::state.LAST_STEP);
       ++tutor::state.STEP_INDEX, ++steps) {
    if (!tutor::READ_STEP_HEADER() || !tutor::READ_KEY_BLOCKS() || !tutor::READ_SCREEN_BLOCKS()) {
      tutor::CLOSE_LESSON();
      return -1;
    }
  }
  tutor::CLOSE_LESSON();
  return steps;
}

void load_first_step(benchmark::State& s) {
  for (auto _ : s) {
    if (!load_first_step_once()) {
      s.SkipWithError("the first step of TUTOR_A1.LSN does not load");
      return;
    }
  }
}

void load_every_step(benchmark::State& s) {
  int64_t steps = 0;
  for (auto _ : s) {
    const int64_t read = load_every_step_once();
    if (read < 0) {
      s.SkipWithError("a step of TUTOR_A1.LSN does not load");
      return;
    }
    steps += read;
  }
  s.SetItemsProcessed(steps);
}

std::vector<uint8_t> course_file_bytes(const char* name) {
  std::ifstream file(course_dir() / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Lesson A1 two ways, with the module started: through the POSIX DOS from the built
// course's file, and the same bytes as an in-memory file of the deterministic DOS.
struct LessonMachines {
  dos::PosixDos file{course_dir().string()};
  dos::VirtualDos memory;
  LessonMachines() {
    start_module();
    memory.add_file("TUTOR_A1.LSN", course_file_bytes("TUTOR_A1.LSN"));
  }
};

void run_on(benchmark::State& s, bool from_file, void (*load)(benchmark::State&)) {
  LessonMachines machines;
  dos::install(from_file ? static_cast<dos::DosMachine*>(&machines.file) : &machines.memory);
  load(s);
  dos::install(nullptr);
}

void BM_StepLoadFromFile(benchmark::State& s) {
  run_on(s, true, load_first_step);
}
void BM_StepLoadFromMemory(benchmark::State& s) {
  run_on(s, false, load_first_step);
}
void BM_LessonStepsFromFile(benchmark::State& s) {
  run_on(s, true, load_every_step);
}
void BM_LessonStepsFromMemory(benchmark::State& s) {
  run_on(s, false, load_every_step);
}
BENCHMARK(BM_StepLoadFromFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepLoadFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LessonStepsFromFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LessonStepsFromMemory)->Unit(benchmark::kMicrosecond);

// The two in turn, many times over: `file_over_memory` is the median of the rounds'
// ratios, which holds while the machine's speed drifts (the runs above, one after the
// other, do not). Argument 0: open, first step, close; 1: every step of the lesson.
void BM_StepLoadRatio(benchmark::State& s) {
  LessonMachines machines;
  const bool first_only = s.range(0) == 0;
  const int loads = first_only ? 200 : 40;
  const auto time_loads = [&](dos::DosMachine& machine) {
    dos::install(&machine);
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < loads; ++i)
      ok &= first_only ? load_first_step_once() : load_every_step_once() > 0;
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count() /
        loads;
    dos::install(nullptr);
    return ok ? us : -1.0;
  };
  bench_support::PairedRounds rounds;
  for (auto _ : s) {
    if (!rounds.time_round([&] { return time_loads(machines.file); },
                           [&] { return time_loads(machines.memory); })) {
      s.SkipWithError("TUTOR_A1.LSN does not load");
      return;
    }
  }
  s.counters["file_us"] = rounds.first();
  s.counters["memory_us"] = rounds.second();
  s.counters["file_over_memory"] = rounds.ratio();
  s.SetLabel(first_only ? "open, first step, close" : "every step of A1");
}
BENCHMARK(BM_StepLoadRatio)->Arg(0)->Arg(1)->Iterations(301);

}  // namespace
