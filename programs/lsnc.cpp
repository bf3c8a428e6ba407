// lsnc: compiles lesson sources to lesson files, and checks sources and lesson files.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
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

// The command line, read and checked for what lsnc needs: one SOURCE and -o to compile,
// FILES to check.
ToolCommandLine read_command_line(const std::vector<std::string>& arguments) {
  using enum ToolOption;
  ToolCommandLine line =
      parse_tool_command_line(arguments, {help, version, check, output, kind, width});
  if (line.help || line.version) return line;
  if (line.inputs.empty()) throw ToolUsageError("no input file");
  if (line.check && !line.output.empty()) {
    throw ToolUsageError("--check writes nothing: leave out -o");
  }
  if (!line.check && (line.inputs.size() != 1 || line.output.empty())) {
    throw ToolUsageError("compiling takes one SOURCE and -o FILE.LSN");
  }
  // Writing the lesson file over its own source would lose the source.
  std::error_code same_error;
  if (!line.check && std::filesystem::equivalent(line.inputs.front(), line.output, same_error)) {
    throw ToolUsageError("-o " + line.output + " is the source itself: name a FILE.LSN to write");
  }
  std::error_code error;
  if (!line.check && std::filesystem::is_directory(line.inputs.front(), error)) {
    throw ToolUsageError(line.inputs.front() + " is a folder: compiling takes one SOURCE");
  }
  return line;
}

// Compiling: the one source to the lesson file -o names. Exit status 0 or 1.
int compile(const ToolCommandLine& line) {
  const std::string& path = line.inputs.front();
  std::string contents;
  if (const auto failure = storage::read_regular_file(path, kMaxSourceBytes, contents)) {
    std::fprintf(stderr, "%s: error: cannot read the file: %s\n", path.c_str(), failure->c_str());
    return 1;
  }
  BuildOptions options;
  options.source_name = path;
  options.output_name = line.output;
  options.kind = line.kind;
  options.width = line.width;
  const BuildResult result = build_source(contents, options);
  report(result.diagnostics, path);
  if (!result.ok) return 1;
  // Success only once every byte is on the disk; a failure leaves any old file as it was.
  const std::string_view bytes(reinterpret_cast<const char*>(result.bytes.data()),
                               result.bytes.size());
  if (const auto failure = storage::write_file_safely(line.output, bytes)) {
    std::fprintf(stderr, "%s: error: cannot write the file: %s\n", line.output.c_str(),
                 failure->c_str());
    return 1;
  }
  return 0;
}

// Checking: every file given, each on its own and then all of them as one course. A
// folder given stands for its course files, and makes the course one whose every topic and
// lesson its menus list must have its file there.
class CourseCheck {
 public:
  explicit CourseCheck(const ToolCommandLine& line) : line_(line) {}

  // Exit status 0 or 1.
  int run() {
    std::vector<std::string> files;
    for (const std::string& path : line_.inputs) {
      std::error_code error;
      if (std::filesystem::is_directory(path, error)) {
        add_folder(path, files);
      } else {
        files.push_back(path);
      }
    }
    for (const std::string& path : files) check_file(path);
    check_folder_copies();
    for (const CourseDiagnostic& found : check_course(course_, folder_names_)) {
      report({found.diagnostic}, course_[found.file].path);
      failed_ |= found.diagnostic.severity == Severity::kError;
    }
    return failed_ ? 1 : 0;
  }

 private:
  // The folder's course files join `files`; a name the tutorial never opens, or two names
  // it cannot tell apart, is an error.
  void add_folder(const std::string& path, std::vector<std::string>& files) {
    std::vector<std::string> misnamed;
    const auto listed = course_files(path, misnamed);
    for (const std::string& file : misnamed) {
      std::fprintf(stderr,
                   "%s: error: the tutorial opens only TUTOR_XY files (X the topic, Y one lesson "
                   "character), so this one is never played\n",
                   file.c_str());
      failed_ = true;
    }
    if (!listed) {
      std::fprintf(stderr, "%s: error: cannot read the folder\n", path.c_str());
      failed_ = true;
      return;
    }
    if (listed->empty()) {
      std::fprintf(stderr, "%s: error: the folder holds no lesson files or sources (TUTOR_XY)\n",
                   path.c_str());
      failed_ = true;
    }
    if (!folder_names_) folder_names_.emplace();
    // The tutorial finds its files whatever their case: two names that differ only in case
    // are one to it, and it plays only one of them.
    std::map<std::string, std::string> spellings;
    for (const std::string& file : *listed) {
      folder_names_->insert(*course_name(file));
      const std::string key = *course_name(file) + (ends_with_lsn(file) ? ".LSN" : ".lesson");
      const auto [first, added] = spellings.emplace(key, file);
      if (!added) {
        std::fprintf(stderr,
                     "%s: error: the same name as %s but for case: the tutorial ignores case "
                     "and plays only one of them, so keep one\n",
                     file.c_str(), first->second.c_str());
        failed_ = true;
        continue;
      }
      files.push_back(file);
      in_folder_.insert(file);
    }
  }

  void check_file(const std::string& path) {
    std::string contents;
    const size_t most = ends_with_lsn(path) ? kMaxLessonFileBytes : kMaxSourceBytes;
    if (const auto failure = storage::read_regular_file(path, most, contents)) {
      std::fprintf(stderr, "%s: error: cannot read the file: %s\n", path.c_str(), failure->c_str());
      failed_ = true;
      return;
    }
    if (ends_with_lsn(path)) {
      check_lesson_file_at(path, Bytes(contents.begin(), contents.end()));
    } else {
      check_source_at(path, contents);
    }
  }

  void check_lesson_file_at(const std::string& path, const Bytes& bytes) {
    const auto file_kind = line_.kind ? line_.kind : kind_from_file_name(path);
    auto diagnostics = check_lesson_file(bytes, file_kind.value_or(FileKind::kLesson), line_.width);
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
    failed_ |= has_errors(diagnostics);
    const FileKind checked_as = file_kind.value_or(FileKind::kLesson);
    course_.push_back({path, checked_as, decode_for(bytes, checked_as), std::nullopt, line_.width});
    if (in_folder_.count(path)) folder_lsn_[*course_name(path)] = {path, bytes};
  }

  void check_source_at(const std::string& path, const std::string& contents) {
    BuildOptions options;
    options.source_name = path;
    options.check_only = true;
    options.kind = line_.kind;
    options.width = line_.width;
    const BuildResult result = build_source(contents, options);
    report(result.diagnostics, path);
    if (!result.bytes.empty()) {
      course_.push_back(
          {path, result.kind, decode_for(result.bytes, result.kind), result.map, result.width});
      if (result.ok && in_folder_.count(path)) {
        folder_compiled_[*course_name(path)] = {path, result.bytes};
      }
    }
    if (!result.ok) failed_ = true;
  }

  // Where a folder holds a lesson file and its source, the tutorial plays the lesson file:
  // it must be what the source compiles to.
  void check_folder_copies() {
    for (const auto& [name, lsn] : folder_lsn_) {
      const auto source = folder_compiled_.find(name);
      if (source == folder_compiled_.end() || source->second.second == lsn.second) continue;
      std::fprintf(stderr,
                   "%s: error: not what %s compiles to, and the tutorial plays the lesson file: "
                   "compile the source again, or keep only one of them\n",
                   lsn.first.c_str(), source->second.first.c_str());
      failed_ = true;
    }
  }

  const ToolCommandLine& line_;
  bool failed_ = false;
  std::optional<std::set<std::string>> folder_names_;  // the course names of folders given
  std::set<std::string> in_folder_;                    // the files that a folder given stands for
  std::vector<CourseFile> course_;
  // A course folder's lesson files and the bytes its sources compile to, by course name.
  std::map<std::string, std::pair<std::string, Bytes>> folder_lsn_, folder_compiled_;
};

}  // namespace

int main(int argc, char** argv) {
  ToolCommandLine line;
  try {
    line = read_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ToolUsageError& error) {
    return usage_error(error.what());
  }
  if (const auto status = answer_help_or_version(line, "lsnc", kHelp, TOOLS_VERSION)) {
    return *status;
  }
  return line.check ? CourseCheck(line).run() : compile(line);
}
