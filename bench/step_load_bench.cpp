// A step's load: the lesson file opened, its first step record read through the 128-byte
// record buffer (header, key blocks, screen blocks with the text expansion), the file
// closed. From a real file through the POSIX DOS, and the same bytes from memory: the
// difference is what the file system costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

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

void load_first_step(benchmark::State& s) {
  for (auto _ : s) {
    tutor::state.STEP_INDEX = 0;
    if (!tutor::OPEN_LESSON('A', '1')) {
      s.SkipWithError("TUTOR_A1.LSN does not open");
      return;
    }
    const bool read =
        tutor::READ_STEP_HEADER() && tutor::READ_KEY_BLOCKS() && tutor::READ_SCREEN_BLOCKS();
    tutor::CLOSE_LESSON();
    if (!read) {
      s.SkipWithError("the first step of TUTOR_A1.LSN does not read");
      return;
    }
  }
}

// Every step of the lesson, one after another from the open file, as the lesson plays them.
void load_every_step(benchmark::State& s) {
  int64_t steps = 0;
  for (auto _ : s) {
    if (!tutor::OPEN_LESSON('A', '1')) {
      s.SkipWithError("TUTOR_A1.LSN does not open");
      return;
    }
    tutor::state.LAST_STEP = tutor::kOff;
    for (tutor::state.STEP_INDEX = 0; !tutor::is_on(tutor::state.LAST_STEP);
         ++tutor::state.STEP_INDEX, ++steps) {
      if (!tutor::READ_STEP_HEADER() || !tutor::READ_KEY_BLOCKS() || !tutor::READ_SCREEN_BLOCKS()) {
        s.SkipWithError("a step of TUTOR_A1.LSN does not read");
        return;
      }
    }
    tutor::CLOSE_LESSON();
  }
  s.SetItemsProcessed(steps);
}

void BM_StepLoadFromFile(benchmark::State& s) {
  start_module();
  dos::PosixDos machine(course_dir().string());
  dos::install(&machine);
  load_first_step(s);
  dos::install(nullptr);
}
BENCHMARK(BM_StepLoadFromFile)->Unit(benchmark::kMicrosecond);

void BM_StepLoadFromMemory(benchmark::State& s) {
  start_module();
  std::ifstream file(course_dir() / "TUTOR_A1.LSN", std::ios::binary);
  dos::VirtualDos machine;
  machine.add_file("TUTOR_A1.LSN", std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
  dos::install(&machine);
  load_first_step(s);
  dos::install(nullptr);
}
BENCHMARK(BM_StepLoadFromMemory)->Unit(benchmark::kMicrosecond);

void BM_LessonStepsFromFile(benchmark::State& s) {
  start_module();
  dos::PosixDos machine(course_dir().string());
  dos::install(&machine);
  load_every_step(s);
  dos::install(nullptr);
}
BENCHMARK(BM_LessonStepsFromFile)->Unit(benchmark::kMicrosecond);

void BM_LessonStepsFromMemory(benchmark::State& s) {
  start_module();
  std::ifstream file(course_dir() / "TUTOR_A1.LSN", std::ios::binary);
  dos::VirtualDos machine;
  machine.add_file("TUTOR_A1.LSN", std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
  dos::install(&machine);
  load_every_step(s);
  dos::install(nullptr);
}
BENCHMARK(BM_LessonStepsFromMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
