// lsnc: compiles lesson sources to lesson files, and checks sources and lesson files.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/safe_file.h"
#include "tools/command_line.h"
#include "tools/lesson_format/checker.h"
#include "tools/lesson_format/course_check.h"
#include "tools/lesson_format/lesson_tools.h"

namespace {

using namespace lesson_tools;

constexpr const char* kHelp = R"(usage: lsnc SOURCE -o FILE.LSN
       lsnc --check FILE|FOLDER...

Compiles a lesson source (see docs/lesson-format.md) to a lesson file, or checks
sources and lesson files against every limit the tutorial module relies on.

  -o FILE          write the lesson file here (compiling)
  --check          check each FILE and write nothing; a FILE ending in .LSN (any
                   case) is read as a lesson file, any other as a source. The
                   files are one course: every menu needs the same rows, and
                   the main menu's topics their menus. A FILE that is a folder
                   stands for its TUTOR_XY.lesson and .LSN files, and then every
                   lesson a menu lists needs its file there too
  --kind KIND      lesson, menu or main-menu: what a lesson file or a source
                   is when neither its text nor its name (TUTOR_XY) says so
  --width N        the screen width (10 to 80) for lesson files, and for sources
                   that give no `width`; 80 unless given
  -h, --help       show this help
  --version        show the version

An option's value is the next argument or follows `=` (--width=40). Faults are
reported as "file:line: error: ..." (sources) or "file: step N: error: ..."
(lesson files), warnings likewise. Exit status: 0 without errors, 1 when an
error was found, 2 for bad usage. A source marked `unchecked` is compiled in
spite of faults against the module's rules (they are then warnings); --check
reports them as errors all the same.
)";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "lsnc: %s (see lsnc --help)\n", message.c_str());
  return 2;
}

// Sources and lesson files are small; a folder, a device or a pipe is refused rather than
// read forever. lsndump takes lesson files of up to 16 MiB, and its source of one may be
// several times larger (raw bytes are written in hex), so that it compiles back too.
constexpr size_t kMaxLessonFileBytes = size_t{16} << 20;
constexpr size_t kMaxSourceBytes = size_t{80} << 20;

bool ends_with_lsn(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".lsn";
}

// A file of noise can have a fault on every line: the first ones say what is wrong.
constexpr size_t kMostReportedPerFile = 100;

void report(const std::vector<Diagnostic>& diagnostics, const std::string& file) {
  for (size_t i = 0; i < diagnostics.size() && i < kMostReportedPerFile; ++i) {
    std::fprintf(stderr, "%s\n", format_diagnostic(diagnostics[i], file).c_str());
  }
  if (diagnostics.size() > kMostReportedPerFile) {
    std::fprintf(stderr, "%s: %zu more errors and warnings are not shown\n", file.c_str(),
                 diagnostics.size() - kMostReportedPerFile);
  }
}

std::optional<FileKind> parse_kind(const std::string& text) {
  if (text == "lesson") return FileKind::kLesson;
  if (text == "menu") return FileKind::kMenu;
  if (text == "main-menu") return FileKind::kMainMenu;
  return std::nullopt;
}

// The lesson files and sources of a course folder (TUTOR_XY.lesson and TUTOR_XY.LSN, any
// case), in name order; nullopt when the folder cannot be read.
// `misnamed` gets the lesson files and sources named TUTOR_ something that is not a
// TUTOR_XY name: the tutorial never opens them.
std::optional<std::vector<std::string>> course_files(const std::string& folder,
                                                     std::vector<std::string>& misnamed) {
  std::error_code error;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string path = entry.path().string();
    std::string extension = entry.path().extension().string();
    std::string name = entry.path().filename().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension != ".lesson" && extension != ".lsn") continue;
    if (course_name(path)) {
      files.push_back(path);
    } else if (name.starts_with("TUTOR_")) {
      misnamed.push_back(path);
    }
  }
  if (error) return std::nullopt;
  std::sort(files.begin(), files.end());
  std::sort(misnamed.begin(), misnamed.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  std::string output;
  std::optional<FileKind> kind;
  int width = kDefaultWidth;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const Argument arg = split_argument(argv[i]);
    // An option's value: after `=`, or the next argument.
    auto value = [&]() -> std::optional<std::string> {
      if (arg.inline_value) return arg.inline_value;
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    const bool takes_value = arg.name == "-o" || arg.name == "--kind" || arg.name == "--width";
    if (arg.inline_value && !takes_value) {
      return usage_error("option " + shown_argument(arg.name) + " takes no value");
    }
    if (arg.name == "-h" || arg.name == "--help") {
      std::fputs(kHelp, stdout);
      return flush_standard_output("lsnc") ? 0 : 1;
    } else if (arg.name == "--version") {
      std::printf("lsnc %s\n", TOOLS_VERSION);
      return flush_standard_output("lsnc") ? 0 : 1;
    } else if (arg.name == "--check") {
      check = true;
    } else if (arg.name == "-o") {
      const auto v = value();
      if (!v || v->empty()) return usage_error("option -o needs a file name");
      if (!output.empty()) return usage_error("-o given twice: one lesson file is written");
      output = *v;
    } else if (arg.name == "--kind") {
      const auto v = value();
      if (!v) return usage_error("option --kind needs a value: lesson, menu or main-menu");
      kind = parse_kind(*v);
      if (!kind)
        return usage_error("--kind takes lesson, menu or main-menu, not '" + shown_argument(*v) +
                           "'");
    } else if (arg.name == "--width") {
      const auto v = value();
      if (!v) return usage_error("option --width needs a value: a number from 10 to 80");
      char* end = nullptr;
      const long w = std::strtol(v->c_str(), &end, 10);
      if (v->empty() || *end != '\0' || w < kMinWidth || w > kMaxWidth) {
        return usage_error("--width takes a number from 10 to 80, not '" + shown_argument(*v) +
                           "'");
      }
      width = static_cast<int>(w);
    } else if (arg.name.size() > 1 && arg.name[0] == '-') {
      return usage_error("unknown option '" + shown_argument(arg.name) + "'");
    } else {
      inputs.push_back(arg.name);
    }
  }
  if (inputs.empty()) return usage_error("no input file");
  if (check && !output.empty()) return usage_error("--check writes nothing: leave out -o");
  if (!check && (inputs.size() != 1 || output.empty())) {
    return usage_error("compiling takes one SOURCE and -o FILE.LSN");
  }
  // Writing the lesson file over its own source would lose the source.
  std::error_code same_error;
  if (!check && std::filesystem::equivalent(inputs.front(), output, same_error)) {
    return usage_error("-o " + output + " is the source itself: name a FILE.LSN to write");
  }

  bool failed = false;
  // A folder given to --check is a course: its lesson files and sources are checked, and
  // every topic and lesson its menus list must have its file there.
  std::optional<std::set<std::string>> folder;
  std::vector<std::string> files;
  std::set<std::string> in_folder;  // the files that a folder given stands for
  for (const std::string& path : inputs) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      files.push_back(path);
      continue;
    }
    if (!check) return usage_error(path + " is a folder: compiling takes one SOURCE");
    std::vector<std::string> misnamed;
    const auto listed = course_files(path, misnamed);
    for (const std::string& file : misnamed) {
      std::fprintf(stderr,
                   "%s: error: the tutorial opens only TUTOR_XY files (X the topic, Y one lesson "
                   "character), so this one is never played\n",
                   file.c_str());
      failed = true;
    }
    if (!listed) {
      std::fprintf(stderr, "%s: error: cannot read the folder\n", path.c_str());
      failed = true;
      continue;
    }
    if (listed->empty()) {
      std::fprintf(stderr, "%s: error: the folder holds no lesson files or sources (TUTOR_XY)\n",
                   path.c_str());
      failed = true;
    }
    if (!folder) folder.emplace();
    // The tutorial finds its files whatever their case: two names that differ only in case
    // are one to it, and it plays only one of them.
    std::map<std::string, std::string> spellings;
    for (const std::string& file : *listed) {
      folder->insert(*course_name(file));
      const std::string key = *course_name(file) + (ends_with_lsn(file) ? ".LSN" : ".lesson");
      const auto [first, added] = spellings.emplace(key, file);
      if (!added) {
        std::fprintf(stderr,
                     "%s: error: the same name as %s but for case: the tutorial ignores case "
                     "and plays only one of them, so keep one\n",
                     file.c_str(), first->second.c_str());
        failed = true;
        continue;
      }
      files.push_back(file);
      in_folder.insert(file);
    }
  }

  std::vector<CourseFile> course;
  // A course folder's lesson files and the bytes its sources compile to, by course name:
  // where a folder holds both for one name, the tutorial plays the lesson file.
  std::map<std::string, std::pair<std::string, Bytes>> folder_lsn, folder_compiled;
  for (const std::string& path : files) {
    std::string contents;
    const size_t most = check && ends_with_lsn(path) ? kMaxLessonFileBytes : kMaxSourceBytes;
    if (const auto failure = storage::read_regular_file(path, most, contents)) {
      std::fprintf(stderr, "%s: error: cannot read the file: %s\n", path.c_str(), failure->c_str());
      failed = true;
      continue;
    }
    if (check && ends_with_lsn(path)) {
      const auto file_kind = kind ? kind : kind_from_file_name(path);
      const Bytes bytes(contents.begin(), contents.end());
      auto diagnostics = check_lesson_file(bytes, file_kind.value_or(FileKind::kLesson), width);
      // The module knows the file by its name alone.
      if (const auto named = kind_from_file_name(path); named && *named != *file_kind) {
        diagnostics.insert(diagnostics.begin(),
                           {Severity::kError, 0, 0,
                            std::string("the file's name makes it a ") + kind_name(*named) +
                                ", which is what the module takes it for, not a " +
                                kind_name(*file_kind) + " (--kind)",
                            true});
      }
      if (!file_kind) {
        std::fprintf(
            stderr,
            "%s: warning: the name does not say lesson or menu; checked as a lesson (use --kind)\n",
            path.c_str());
      }
      report(diagnostics, path);
      failed |= has_errors(diagnostics);
      const FileKind checked_as = file_kind.value_or(FileKind::kLesson);
      course.push_back({path, checked_as, decode_for(bytes, checked_as), std::nullopt, width});
      if (in_folder.count(path)) folder_lsn[*course_name(path)] = {path, bytes};
      continue;
    }
    BuildOptions options;
    options.source_name = path;
    options.output_name = output;
    options.check_only = check;
    options.kind = kind;
    options.width = width;
    const BuildResult result = build_source(contents, options);
    report(result.diagnostics, path);
    if (check && !result.bytes.empty()) {
      course.push_back(
          {path, result.kind, decode_for(result.bytes, result.kind), result.map, result.width});
      if (result.ok && in_folder.count(path)) {
        folder_compiled[*course_name(path)] = {path, result.bytes};
      }
    }
    if (!result.ok) {
      failed = true;
      continue;
    }
    if (check) continue;
    // Success only once every byte is on the disk; a failure leaves any old file as it was.
    const std::string_view bytes(reinterpret_cast<const char*>(result.bytes.data()),
                                 result.bytes.size());
    if (const auto failure = storage::write_file_safely(output, bytes)) {
      std::fprintf(stderr, "%s: error: cannot write the file: %s\n", output.c_str(),
                   failure->c_str());
      failed = true;
    }
  }
  if (check) {
    for (const auto& [name, lsn] : folder_lsn) {
      const auto source = folder_compiled.find(name);
      if (source == folder_compiled.end() || source->second.second == lsn.second) continue;
      std::fprintf(stderr,
                   "%s: error: not what %s compiles to, and the tutorial plays the lesson file: "
                   "compile the source again, or keep only one of them\n",
                   lsn.first.c_str(), source->second.first.c_str());
      failed = true;
    }
    for (const CourseDiagnostic& found : check_course(course, folder)) {
      report({found.diagnostic}, course[found.file].path);
      failed |= found.diagnostic.severity == Severity::kError;
    }
  }
  return failed ? 1 : 0;
}
