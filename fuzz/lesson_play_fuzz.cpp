// A lesson that lsnc accepts plays as written: the input names a file of the bundled
// course on its first line ("B2", "C0", "00") and holds that file's new source after it,
// or, after "B2.LSN", the bytes of a lesson file in its place. The source is built (a
// lesson file read) and checked with the rest of the course as `lsnc --check` would;
// when both accept it, the autorun driver plays it (every lesson a menu leads to) on
// Tabulane with the linked module. An accepted file whose lesson shows a read error or a
// missing file, or stops before its end for anything but the host's own errors or a Quit
// typed in the host, shows other pages than it holds, or makes another worksheet than its
// keys typed straight into Tabulane, is a fault of the checker; so is a refusal that names no line,
// and a lesson file whose dump does not compile back to its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/lesson_play_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testing_support::PlayCourse course(TUTOR_COURSE_SOURCES);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::string name = "TUTOR_" + std::string(input.substr(0, newline));
  // "B2.LSN": the rest is a lesson file's bytes, checked as `lsnc --check` checks one.
  const bool lesson_file = name.size() == 12 && name.ends_with(".LSN");
  if (lesson_file) name.resize(8);
  if (!course.sources().count(name)) return 0;
  const std::string rest(input.substr(newline + 1));
  const testing_support::PlayVerdict verdict =
      lesson_file ? course.try_lesson_file(name, lesson_tools::Bytes(rest.begin(), rest.end()))
                  : course.try_named(name, rest);
  if (!verdict.refusal_has_line) {
    std::fprintf(stderr, "a refusal without its line: %s\n", verdict.refusal.c_str());
    std::abort();
  }
  if (!verdict.accepted) return 0;
  if (!verdict.round_trip) {
    std::fprintf(stderr, "the lesson file's dump does not compile back to its bytes\n");
    std::abort();
  }
  if (!verdict.fault.empty()) {
    std::fprintf(stderr, "%s: accepted, but %s\n%s", name.c_str(), verdict.fault.c_str(),
                 verdict.report_line.c_str());
    std::abort();
  }
  return 0;
}
