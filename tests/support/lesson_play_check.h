// The lesson tools' promise, checked by playing: a lesson that lsnc accepts plays to its
// end. A PlayCourse is the bundled course compiled into a folder of its own; try_lesson
// puts one lesson source in place of a lesson of that course, builds and checks it as
// `lsnc` and `lsnc --check FOLDER` would, and, when both accept it, plays it with the
// autorun driver on a real Tabulane with the linked module. Any accepted lesson that then
// fails to reach its end, shows a read error or a missing file, or ends the host, is a
// fault of the checker. Shared by the property test and the play fuzzer (no GoogleTest).
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "authoring/autorun.h"
#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/frontend/headless.h"
#include "tools/lesson_format/checker.h"
#include "tools/lesson_format/course_check.h"
#include "tools/lesson_format/lesson_tools.h"

namespace testing_support {

struct PlayVerdict {
  bool accepted = false;  // lsnc compiled it and the course check found no error
  // Refused: the first error, as lsnc prints it.
  std::string refusal;
  bool refusal_has_line = true;  // every error of a refused source names its line
  // Accepted: what playing it found wrong (empty: it played to its end as written).
  std::string fault;
  // Accepted, and ended early for what the host made of its keys, which no check of the
  // lesson alone can know: an error the host raised (a file not found; the tutorial then
  // leaves the lesson, by design), or Quit Yes typed in the host's command menu.
  std::string host_outcome;
  std::string report_line;  // the autorun's line for the lesson
  bool round_trip = true;   // lsndump of the lesson file compiles back to its bytes
};

class PlayCourse {
 public:
  // `sources`: the course's sources (TUTOR_XY.lesson), played on a screen of `columns`
  // (sources that give no `width` are laid out for it, as by `lsnc --width`). Throws
  // std::runtime_error when a source does not build or a folder cannot be made.
  explicit PlayCourse(const std::filesystem::path& sources, int columns = 80) : columns_(columns) {
    namespace fs = std::filesystem;
    root_ = make_folder();
    lessons_ = root_ / "lessons";
    data_ = root_ / "data";
    fs::create_directories(lessons_);
    fs::create_directories(data_);
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(sources)) {
      if (entry.path().extension() == ".lesson") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      const std::string name = path.stem().string();  // TUTOR_XY
      const std::string text = read_text(path);
      lesson_tools::BuildOptions options;
      options.source_name = path.filename().string();
      options.width = columns_;
      const lesson_tools::BuildResult built = lesson_tools::build_source(text, options);
      if (!built.ok) throw std::runtime_error(path.string() + " does not build");
      sources_[name] = text;
      compiled_[name] = built.bytes;
      write_bytes(lessons_ / (name + ".LSN"), built.bytes);
      course_.push_back({path.filename().string(), built.kind,
                         lesson_tools::decode_for(built.bytes, built.kind), built.map,
                         built.width});
      folder_.insert(name);
    }
    // The course's sample worksheets are found among the lessons.
    for (const auto& entry : fs::directory_iterator(sources)) {
      if (entry.path().extension() == ".WKS")
        fs::copy_file(entry.path(), lessons_ / entry.path().filename());
    }
  }
  ~PlayCourse() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PlayCourse(const PlayCourse&) = delete;
  PlayCourse& operator=(const PlayCourse&) = delete;

  // The smallest source found, by dropping lines, that lsnc still accepts and that still
  // fails as `source` does: what to show in a failure and to keep as a test.
  // `name`: TUTOR_XY.
  std::string reduce(const std::string& name, const std::string& source) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < source.size()) {
      size_t end = source.find('\n', start);
      if (end == std::string::npos) end = source.size();
      lines.push_back(source.substr(start, end - start));
      start = end + 1;
    }
    const auto joined = [](const std::vector<std::string>& kept) {
      std::string text;
      for (const auto& line : kept) text += line + "\n";
      return text;
    };
    const std::string fault = try_named(name, source).fault;
    if (fault.empty()) return source;
    for (size_t chunk = lines.size() / 2; chunk >= 1; chunk /= 2) {
      for (size_t at = 0; at + chunk <= lines.size();) {
        std::vector<std::string> fewer = lines;
        fewer.erase(fewer.begin() + static_cast<long>(at),
                    fewer.begin() + static_cast<long>(at + chunk));
        const PlayVerdict verdict = try_named(name, joined(fewer));
        if (verdict.accepted && verdict.fault == fault && !verdict.fault.empty()) {
          lines = fewer;
        } else {
          at += chunk;
        }
      }
    }
    return joined(lines);
  }

  // The course's sources by name (TUTOR_XY), to mutate, and the files they compile to.
  const std::map<std::string, std::string>& sources() const { return sources_; }
  const std::map<std::string, lesson_tools::Bytes>& compiled() const { return compiled_; }

  // Builds `source` as lesson `id` ("B2") of the course, checks it with the course, and
  // plays it when both accept it. The course is as it was afterwards.
  PlayVerdict try_lesson(const std::string& id, const std::string& source) {
    return try_file("TUTOR_" + id, source);
  }

  // A lesson or a menu by its name, TUTOR_XY.
  PlayVerdict try_named(const std::string& name, const std::string& source) {
    return name[7] == '0' ? try_menu(name, source) : try_lesson(name.substr(6), source);
  }

  // Likewise for a menu, TUTOR_00 or TUTOR_X0: every lesson it leads to is played.
  PlayVerdict try_menu(const std::string& name, const std::string& source) {
    return try_file(name, source);
  }

  // A lesson file put in place of course file `name` (TUTOR_XY), checked as `lsnc --check
  // FOLDER` checks a lesson file (`file: step N: error: ...`), and played when accepted.
  PlayVerdict try_lesson_file(const std::string& name, const lesson_tools::Bytes& bytes) {
    PlayVerdict verdict;
    const lesson_tools::FileKind kind = name == "TUTOR_00" ? lesson_tools::FileKind::kMainMenu
                                        : name[7] == '0'   ? lesson_tools::FileKind::kMenu
                                                           : lesson_tools::FileKind::kLesson;
    const auto found = lesson_tools::check_lesson_file(bytes, kind, columns_);
    if (lesson_tools::has_errors(found)) {
      refuse(verdict, found, false);
      return verdict;
    }
    return check_course_and_play(
        name, {name + ".LSN", kind, lesson_tools::decode_for(bytes, kind), std::nullopt, columns_},
        bytes, verdict);
  }

 private:
  std::vector<std::string> lessons_led_to(const std::string& name) const {
    if (name == "TUTOR_00") return {};
    if (name[7] == '0') return {name.substr(6, 1)};
    return {name.substr(6)};
  }

  PlayVerdict try_file(const std::string& name, const std::string& source) {
    PlayVerdict verdict;
    lesson_tools::BuildOptions options;
    options.source_name = name + ".lesson";
    options.width = columns_;
    const lesson_tools::BuildResult built = lesson_tools::build_source(source, options);
    if (!built.ok) {
      refuse(verdict, built.diagnostics, true);
      return verdict;
    }
    verdict.round_trip = round_trips(built.bytes, built.kind, built.width);
    return check_course_and_play(
        name,
        {options.source_name, built.kind, lesson_tools::decode_for(built.bytes, built.kind),
         built.map, built.width},
        built.bytes, verdict);
  }

  // The course check with `file` in the place of the course's own file of its name; when
  // it passes, `bytes` are played as that file.
  PlayVerdict check_course_and_play(const std::string& name, const lesson_tools::CourseFile& file,
                                    const lesson_tools::Bytes& bytes, PlayVerdict& verdict) {
    std::vector<lesson_tools::CourseFile> course = course_;
    bool replaced = false;
    for (auto& f : course) {
      if (lesson_tools::course_name(f.path) == name) {
        f = file;
        replaced = true;
      }
    }
    if (!replaced) course.push_back(file);
    std::set<std::string> folder = folder_;
    folder.insert(name);
    std::vector<lesson_tools::Diagnostic> course_errors;
    for (const auto& found : lesson_tools::check_course(course, folder)) {
      if (found.diagnostic.severity == lesson_tools::Severity::kError) {
        course_errors.push_back(found.diagnostic);
      }
    }
    if (!course_errors.empty()) {
      refuse(verdict, course_errors, file.map.has_value());
      return verdict;
    }
    verdict.accepted = true;

    write_bytes(lessons_ / (name + ".LSN"), bytes);
    tabulane::AutorunResult result;
    std::string thrown;
    try {
      result = play(lessons_led_to(name));
    } catch (const std::exception& e) {
      thrown = e.what();
    }
    const auto original = compiled_.find(name);
    if (original != compiled_.end()) {
      write_bytes(lessons_ / (name + ".LSN"), original->second);
    } else {
      std::filesystem::remove(lessons_ / (name + ".LSN"));
    }
    if (!thrown.empty()) {
      verdict.fault = "the autorun failed: " + thrown;
      return verdict;
    }
    judge(result, name, bytes, verdict);
    if (verdict.fault.empty() && verdict.host_outcome.empty() &&
        file.kind == lesson_tools::FileKind::kLesson && result.lessons.size() == 1 &&
        result.lessons.front().reached_end) {
      std::string lost;
      const std::string typed = worksheet_from_keys(bytes, lost);
      if (!lost.empty()) {
        verdict.fault = lost;
      } else if (typed != result.lessons.front().worksheet) {
        verdict.fault = "its keys typed straight into Tabulane make another worksheet";
        verdict.report_line +=
            "typed straight:\n" + typed + "played:\n" + result.lessons.front().worksheet;
      }
    }
    return verdict;
  }

  static std::filesystem::path make_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lesson_play.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    return pattern;
  }

  static std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void write_bytes(const std::filesystem::path& path, const lesson_tools::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  }

  // `source`: every error must name its line (a lesson file's name their step, or the
  // file as a whole).
  static void refuse(PlayVerdict& verdict, const std::vector<lesson_tools::Diagnostic>& found,
                     bool source) {
    for (const auto& d : found) {
      if (d.severity != lesson_tools::Severity::kError) continue;
      if (verdict.refusal.empty()) verdict.refusal = format_diagnostic(d, "lesson");
      if (source && d.line <= 0) verdict.refusal_has_line = false;
    }
  }

  // As `lsndump --width W FILE > SOURCE && lsnc --width W SOURCE -o FILE` would.
  static bool round_trips(const lesson_tools::Bytes& bytes, lesson_tools::FileKind kind,
                          int width) {
    lesson_tools::DumpOptions dump;
    dump.kind = kind;
    dump.width = width;
    const lesson_tools::DumpResult source = lesson_tools::dump_lesson_file(bytes, dump);
    lesson_tools::BuildOptions options;
    options.kind = kind;
    options.width = width;
    const lesson_tools::BuildResult again = lesson_tools::build_source(source.source, options);
    return again.ok && again.bytes == bytes;
  }

  tabulane::AutorunResult play(const std::vector<std::string>& ids) {
    // Every lesson starts from an empty worksheet folder, as an autorun's scratch folder.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(data_, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
    tutor::reload_module();
    tabulane::AutorunOptions options;
    options.host.system_dir = lessons_.string();
    options.host.cols = static_cast<int16_t>(columns_);
    options.data_dir = data_.string();
    options.module_descriptor = &MODULE_DESCRIPTOR;
    options.lessons = ids;
    return tabulane::run_autorun(options);
  }

  // The keys a lesson file types for the host, in order, as the module feeds them (up to
  // each step's last page; a step marked last ends the lesson), typed straight into a
  // Tabulane without the tutorial from the same empty worksheet: the worksheet they make.
  // The tutorial only carries the keys, so playing the lesson must make the same one.
  // `lost`: said when a key the lesson writes is never typed.
  std::string worksheet_from_keys(const lesson_tools::Bytes& bytes, std::string& lost) {
    std::string script;
    const auto image = lesson_tools::decode_for(bytes, lesson_tools::FileKind::kLesson);
    for (size_t r = 0; r < image.records.size(); ++r) {
      const auto& record = image.records[r];
      // After an either-case wait the key the user types, which the autorun types as the
      // lesson writes it, stands in for the stream's next word.
      std::map<size_t, uint16_t> typed_after;  // page: the key
      const size_t entries = lesson_tools::word_count(record.block_b);
      for (size_t k = 0, page = 0; k < entries; ++page) {
        const uint16_t code = lesson_tools::word_at(record.block_b, k);
        if (code == lesson_tools::kAnyCaseEntry && k + 1 < entries) {
          typed_after[page] = lesson_tools::word_at(record.block_b, k + 1);
        }
        k += code == lesson_tools::kAnyCaseEntry || code == lesson_tools::kTimedEntry ? 2 : 1;
      }
      size_t ends = 0;
      bool replace = false;
      for (const auto& w : lesson_tools::walk_stream(record.block_a, r == 0)) {
        const bool replaced = replace;
        replace = false;
        if (w.kind == lesson_tools::StreamWordKind::kSegmentEnd) {
          if (++ends == record.seg_count) break;
          replace = typed_after.count(ends - 1) > 0;
          continue;
        }
        if (w.kind != lesson_tools::StreamWordKind::kKey) continue;
        const auto upper = [](uint16_t k) {
          return k >= 'a' && k <= 'z' ? static_cast<uint16_t>(k - 'a' + 'A') : k;
        };
        if (replaced && upper(w.word) != upper(typed_after[ends - 1])) {
          lost =
              "the key it writes after an either-case wait is not the one awaited, so it is "
              "never typed";
        }
        char key[16];
        std::snprintf(key, sizeof key, "{0x%X}", replaced ? typed_after[ends - 1] : w.word);
        script += key;
      }
      if (record.marks_last()) break;
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(data_, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
    tabulane::HeadlessOptions options;
    options.keys = script;
    options.host.system_dir = lessons_.string();
    options.host.cols = static_cast<int16_t>(columns_);
    options.data_dir = data_.string();
    std::string worksheet;
    options.on_end = [&](const tabulane::Host& host) { worksheet = host.worksheet().serialize(); };
    tabulane::run_headless(options);
    return worksheet;
  }

  // The pages a lesson file shows, each once: every page of every step up to the one
  // marked last.
  static int pages_of(const lesson_tools::Bytes& bytes) {
    int pages = 0;
    for (const auto& record :
         lesson_tools::decode_for(bytes, lesson_tools::FileKind::kLesson).records) {
      pages += record.seg_count;
      if (record.marks_last()) break;
    }
    return pages;
  }

  // What the autorun saw that an accepted file must never show: a lesson that did not
  // reach its end, or showed other pages than its file holds, for anything but what the
  // host made of its keys. `name` was played as `bytes`, the others as compiled.
  void judge(const tabulane::AutorunResult& result, const std::string& name,
             const lesson_tools::Bytes& bytes, PlayVerdict& verdict) const {
    if (result.lessons.empty()) {
      verdict.fault = "the autorun played no lesson";
      return;
    }
    for (const tabulane::AutorunLesson& lesson : result.lessons) {
      verdict.report_line += lesson.report_line() + "\n";
      if (!lesson.played) break;  // the host was quit before it
      std::string fault;
      if (lesson.read_errors) {
        fault = "a read error";
      } else if (lesson.missing_files) {
        fault = "a missing file";
      } else if (!lesson.reached_end) {
        fault = "did not reach its end";
      } else if (lesson.steps_played != lesson.step_total) {
        fault = "the step counter is wrong";
      } else {
        const std::string played = "TUTOR_" + lesson.id.name();
        const auto compiled = compiled_.find(played);
        const int pages = played == name                ? pages_of(bytes)
                          : compiled != compiled_.end() ? pages_of(compiled->second)
                                                        : lesson.pages;
        if (lesson.pages != pages) {
          fault =
              "showed " + std::to_string(lesson.pages) + " pages of its " + std::to_string(pages);
        }
      }
      if (fault.empty()) continue;
      if (!lesson.host_errors.empty()) {
        verdict.host_outcome = "host error: " + lesson.host_errors.front();
      } else if (lesson.refusal == "its keys quit Tabulane") {
        verdict.host_outcome = lesson.refusal;
      } else if (verdict.fault.empty()) {
        verdict.fault = lesson.id.name() + ": " + fault;
      }
    }
    // After its lessons the run takes the main menu's way out.
    if (!result.tutorial_left && verdict.fault.empty() && verdict.host_outcome.empty()) {
      verdict.fault = "the run ended inside the tutorial";
    }
  }

  int columns_;
  std::filesystem::path root_, lessons_, data_;
  std::map<std::string, std::string> sources_;
  std::map<std::string, lesson_tools::Bytes> compiled_;
  std::vector<lesson_tools::CourseFile> course_;
  std::set<std::string> folder_;
};

}  // namespace testing_support
