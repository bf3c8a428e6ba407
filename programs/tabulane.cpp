// The tabulane command: the worksheet with the tutorial module, on a terminal or headless
// on a key script. docs/cli.md describes it.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/autorun.h"
#include "authoring/lesson_plan.h"
#include "authoring/lesson_recorder.h"
#include "authoring/scratch_folder.h"
#include "dos/posix_dos.h"
#include "storage/safe_file.h"
#include "tabulane/frontend/asciicast.h"
#include "tabulane/frontend/command_line.h"
#include "tabulane/frontend/headless.h"
#include "tabulane/frontend/held_signals.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/terminal.h"
#include "tabulane/host.h"

namespace {

namespace fs = std::filesystem;
using namespace tabulane;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Writes `text` to standard output; output that does not get there (a full disk, a closed
// pipe) is said on standard error, so a run is never taken for one that worked.
bool write_output(const std::string& text) {
  errno = 0;
  std::cout << text << std::flush;
  if (std::cout) return true;
  const int error = errno;
  std::cerr << "tabulane: cannot write to standard output"
            << (error ? ": " + storage::reason_for(error) : std::string()) << "\n";
  return false;
}

// Where the module file and the lessons are found unless the command line says otherwise.
fs::path executable_directory(const char* argv0) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  return fs::absolute(argv0, error).parent_path();
}

// The first of `candidates` (relative to the executable's folder) that exists: the build
// tree keeps everything beside the executable, an installed tree keeps the module file in
// ../lib/tabulane and the course in ../share/tabulane. Without any, the first.
fs::path beside_or_installed(const fs::path& home, std::initializer_list<const char*> candidates) {
  std::error_code error;
  for (const char* candidate : candidates) {
    const fs::path path = home / candidate;
    if (fs::exists(path, error)) return path.lexically_normal();
  }
  return (home / *candidates.begin()).lexically_normal();
}

fs::path default_module_path(const fs::path& home) {
  return beside_or_installed(home, {"tutor.mod", "../lib/tabulane/tutor.mod"});
}

// The documentation folder: an installed tree's share/doc/tabulane, or the source tree's
// docs/ beside a build folder inside it; empty when neither holds cli.md.
std::string docs_dir(const fs::path& home) {
  std::error_code error;
  for (const char* candidate : {"../share/doc/tabulane", "../../docs"}) {
    const fs::path folder = (home / candidate).lexically_normal();
    if (fs::is_regular_file(folder / "cli.md", error)) return folder.string();
  }
  return "";
}

fs::path default_lessons_dir(const fs::path& home) {
  return beside_or_installed(home, {"lessons", "../share/tabulane/lessons"});
}

// Only a regular file of a sensible size: a folder, a device (/dev/zero) or a pipe would
// play nothing or never end.
std::string read_key_script_file(const std::string& path) {
  std::string text;
  if (const auto failure = storage::read_regular_file(path, kMaxKeyScriptBytes, text)) {
    throw UsageError("cannot read key script " + path + ": " + *failure);
  }
  return text;
}

// The worksheet folder, and a lessons folder given by name, must exist before anything
// runs: a mistyped --lessons would otherwise meet the user only as the tutorial's request
// for its disk.
void check_data_folder(const CommandLine& line) {
  std::error_code error;
  if (line.data_dir && !fs::is_directory(*line.data_dir, error)) {
    throw UsageError("--data: " + *line.data_dir + " is not a folder");
  }
  if (line.lessons_dir && !fs::is_directory(*line.lessons_dir, error)) {
    throw UsageError("--lessons: " + *line.lessons_dir + " is not a folder");
  }
}

// A recording's folder is checked before the run, so a long session is not lost to a
// folder that is not there.
// The folder an output file goes to must exist before the run, and what already stands
// under the name must be a plain file: a folder, a link or a device would be refused only
// when the run ends, and the run's recording lost with it.
void check_output_path(const std::string& option, const std::string& file) {
  const fs::path path(file);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw UsageError(option + ": " + folder.string() + " is not a folder");
  }
  const fs::file_status status = fs::symlink_status(path, error);
  if (fs::is_symlink(status))
    throw UsageError(option + ": " + path.string() + " is a link: refused");
  if (fs::is_directory(status)) throw UsageError(option + ": " + path.string() + " is a folder");
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw UsageError(option + ": " + path.string() + " is not a file");
  }
}

// A lesson skeleton's name must be a lesson's as well.
void check_lesson_path(const std::string& file) {
  check_output_path("--record-lesson", file);
  if (const auto problem = lesson_name_problem(file))
    throw UsageError("--record-lesson: " + *problem);
}

// A recording's file is checked before the run, so a long session is not lost to a name
// that cannot be written.
std::optional<AsciicastRecorder> start_recording(const CommandLine& line,
                                                 const HostOptions& screen) {
  if (!line.record) return std::nullopt;
  check_output_path("--record", *line.record);
  return AsciicastRecorder(screen.cols, screen.rows, recording_timestamp());
}

// The lesson skeleton, written whole then renamed over the name.
void write_recorded_lesson(const CommandLine& line, const LessonRecorder& recorder) {
  const std::string source = recorder.lesson_source();
  if (const auto failure = storage::write_file_safely(fs::path(*line.record_lesson), source)) {
    throw std::runtime_error("cannot write lesson " + *line.record_lesson + ": " + *failure);
  }
}

// Written whole, then renamed over the name: a failed write leaves no half recording.
void finish_recording(const CommandLine& line, const std::optional<AsciicastRecorder>& cast) {
  if (!cast) return;
  if (const auto failure = storage::write_file_safely(fs::path(*line.record), cast->text())) {
    throw std::runtime_error("cannot write recording " + *line.record + ": " + *failure);
  }
}

HostOptions host_options(const CommandLine& line, const fs::path& home) {
  HostOptions options;
  if (line.rows) options.rows = static_cast<int16_t>(*line.rows);
  if (line.cols) options.cols = static_cast<int16_t>(*line.cols);
  if (line.cell_room) options.cell_room = *line.cell_room;
  options.graphics_driver = line.graphics_driver;
  options.comm_driver = line.comm_driver;
  // Absolute, so it still names the same folder once the DOS current directory has moved
  // to the worksheet folder.
  std::error_code ignored;
  const fs::path lessons =
      line.lessons_dir ? fs::path(*line.lessons_dir) : default_lessons_dir(home);
  const fs::path absolute = fs::absolute(lessons, ignored);
  options.system_dir = (absolute.empty() ? lessons : absolute).lexically_normal().string();
  return options;
}

// Every run can show the tutorial (F10 starts it), so a screen smaller than the course's
// windows is refused before anything runs: the text would run through the frame, or the
// frame's top would lie off the screen. A folder without a readable main menu is left to
// the tutorial to report.
void check_screen_fits_course(const HostOptions& options) {
  const std::optional<CourseScreen> need = read_course_screen(options.system_dir);
  if (!need || (options.cols >= need->cols && options.rows >= need->rows)) return;
  throw UsageError("the screen is " + std::to_string(options.cols) + " x " +
                   std::to_string(options.rows) + "; the tutorial needs " +
                   std::to_string(need->cols) + " x " + std::to_string(need->rows));
}

int run_headless_command(const CommandLine& line, const fs::path& home) {
  HeadlessOptions options;
  if (line.keys) options.keys = *line.keys;
  if (line.keys_file) options.keys = read_key_script_file(*line.keys_file);
  options.host = host_options(line, home);
  check_screen_fits_course(options.host);
  if (line.data_dir) options.data_dir = *line.data_dir;
  options.drive = line.drive;
  options.tutorial = line.tutorial;
  options.attrs = line.attrs;
  options.beeps = line.beeps;
  options.module_path = line.module_path.value_or(default_module_path(home).string());
  std::optional<AsciicastRecorder> cast = start_recording(line, options.host);
  if (cast) {
    options.on_sync = [&](const Host& host, double seconds) {
      cast->frame(seconds, screen_image(host));
    };
  }
  LessonRecorder lesson;
  std::optional<RecordingKeyboard> recording_keyboard;
  if (line.record_lesson) {
    check_lesson_path(*line.record_lesson);
    options.keyboard_in_front = [&](Keyboard& script) -> Keyboard& {
      return recording_keyboard.emplace(script, lesson);
    };
    options.on_start = [&](const Host& host) {
      lesson.set_host(&host);
      recording_keyboard->set_host(&host);
    };
    options.on_end = [&](const Host&) { lesson.finish(); };
  }
  const HeadlessResult result = run_headless(options);
  finish_recording(line, cast);
  if (line.record_lesson) write_recorded_lesson(line, lesson);
  return write_output(result.output) ? 0 : kExitFailed;
}

// Every lesson's line on standard output; status 1 unless every lesson reached its end.
// Without --data the lessons save into a scratch folder, so a run leaves no files behind
// and every run starts from the same empty worksheet folder.
int run_autorun_command(const CommandLine& line, const fs::path& home) {
  // A signal ends the run only once its scratch folder is gone: one left in memory
  // (/dev/shm) would stay there until the machine restarts.
  HeldSignals held;
  AutorunOptions options;
  options.host = host_options(line, home);
  check_screen_fits_course(options.host);
  options.drive = line.drive;
  std::optional<ScratchFolder> scratch;
  if (line.data_dir) {
    options.data_dir = *line.data_dir;
  } else {
    scratch.emplace();
    options.data_dir = scratch->path().string();
  }
  options.module_path = line.module_path.value_or(default_module_path(home).string());
  options.lessons = line.autorun_lessons;
  options.screens_dir = line.screens_dir.value_or("");
  WaitTranscript waits;
  if (line.waits_file) {
    check_output_path("--waits", *line.waits_file);
    options.on_wait = [&waits](const Host& host, std::optional<uint16_t> key) {
      waits.add(host, key);
    };
  }
  std::optional<AsciicastRecorder> cast = start_recording(line, options.host);
  if (cast) {
    options.on_sync = [&](const Host& host, double seconds) {
      cast->frame(seconds, screen_image(host));
    };
  }
  const AutorunResult result = run_autorun(options);
  finish_recording(line, cast);
  if (line.waits_file) {
    if (const auto failure = storage::write_file_safely(fs::path(*line.waits_file), waits.text())) {
      throw std::runtime_error("cannot write " + *line.waits_file + ": " + *failure);
    }
  }
  scratch.reset();
  held.end_by_noted_signal();
  if (!write_output(result.report())) return kExitFailed;
  return result.all_reached_end() ? 0 : kExitFailed;
}

// Unless --rows says otherwise, a terminal of fewer than 25 rows gets a 24-row screen: 80 x
// 24 is the common default size of a terminal window, and the bundled course plays whole
// on it. Smaller still, the terminal front end asks for 80 x 24, a size that will work.
int16_t interactive_rows(const CommandLine& line) {
  if (line.rows) return static_cast<int16_t>(*line.rows);
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_row < 25) {
    return 24;
  }
  return 25;
}

int run_interactive_command(const CommandLine& line, const fs::path& home) {
  TerminalSession session;
  TerminalKeyboard keyboard(session);
  dos::PosixDos dos(line.data_dir.value_or(""), static_cast<uint8_t>(line.drive - 'A'));
  HostOptions options = host_options(line, home);
  options.rows = interactive_rows(line);
  check_screen_fits_course(options);
  // A plain start says how to begin (0xFA is code page 437's middle dot); with --tutorial
  // the tutorial's own window does.
  if (!line.tutorial) options.startup_hint = "F1 help \xFA / menu \xFA F10 tutorial \xFA /QY quit";
  options.recovery_copies = true;
  options.show_progress = true;
  // What saves killed part way left in the worksheet folder goes before the user works
  // there (the next save would take it away too).
  storage::remove_stale_temporaries(line.data_dir.value_or("."));
  if (line.record_lesson) check_lesson_path(*line.record_lesson);
  LessonRecorder lesson;
  RecordingKeyboard recording_keyboard(keyboard, lesson);
  Host host(options, line.record_lesson ? static_cast<Keyboard&>(recording_keyboard) : keyboard,
            dos);
  if (line.record_lesson) {
    lesson.set_host(&host);
    recording_keyboard.set_host(&host);
  }
  // A pause waits on the clock: the screen is shown as it starts, and a signal or a
  // [CONTROL]-c ends the run in the middle of it.
  dos.set_clock_listener([&session, &keyboard] {
    session.flush();
    keyboard.check_interruption();
  });
  // Loaded before the terminal is taken, so a failure reads as plain text.
  host.load_module_file(line.module_path.value_or(default_module_path(home).string()));
  std::optional<AsciicastRecorder> cast = start_recording(line, options);
  const auto started = std::chrono::steady_clock::now();
  std::function<void()> record_frame;
  if (cast) {
    record_frame = [&] {
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
      cast->frame(seconds.count(), screen_image(host));
    };
  }
  // A change made within a minute of the last copy still reaches one while nobody types.
  keyboard.set_idle_action([&host] { host.keep_recovery_copy(); });
  // Unsaved work that no recovery copy holds is told once the terminal is back.
  const auto tell_if_lost = [&host] {
    if (const auto lost = host.unsaved_work_not_kept()) std::cerr << "tabulane: " << *lost << "\n";
  };
  try {
    run_on_terminal(host, session, line.tutorial, record_frame);
  } catch (...) {
    host.write_recovery_copy();  // whatever ended the run, unsaved work is kept
    session.stop();
    tell_if_lost();
    throw;
  }
  session.stop();
  lesson.finish();
  // Ended by a signal (the handler only noted it): the unsaved work goes into its recovery
  // copy now, and the status says so, as the shell would have.
  if (const int signal_number = TerminalSession::interruption()) {
    host.write_recovery_copy();
    tell_if_lost();
    finish_recording(line, cast);
    if (line.record_lesson) write_recorded_lesson(line, lesson);
    return 128 + signal_number;
  }
  finish_recording(line, cast);
  if (line.record_lesson) {
    write_recorded_lesson(line, lesson);
    std::cout << "tabulane: the lesson skeleton is in " << *line.record_lesson << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  try {
    line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "tabulane: " << error.what() << " (see tabulane --help)\n";
    return kExitUsage;
  }
  if (line.help) {
    return write_output(usage_text(docs_dir(executable_directory(argv[0])))) ? 0 : kExitFailed;
  }
  if (line.version) {
    return write_output(std::string("tabulane ") + TABULANE_VERSION + "\n") ? 0 : kExitFailed;
  }
  const fs::path home = executable_directory(argv[0]);
  try {
    check_data_folder(line);
    if (line.autorun) return run_autorun_command(line, home);
    return line.headless ? run_headless_command(line, home) : run_interactive_command(line, home);
  } catch (const UsageError& error) {
    std::cerr << "tabulane: " << error.what() << "\n";
    return kExitUsage;
  } catch (const KeyScriptError& error) {
    std::cerr << "tabulane: " << error.what() << "\n";
    return kExitUsage;
  } catch (const UnusableTerminal& error) {
    std::cerr << "tabulane: " << error.what() << "\n";
    return kExitUsage;
  } catch (const LoadError& error) {
    std::cerr << "tabulane: the module does not load: " << error.what() << "\n";
    return kExitUsage;
  } catch (const EndOfInput&) {
    return 0;  // a keyboard ran out outside the main loop (--tutorial on a short script)
  } catch (const std::exception& error) {
    std::cerr << "tabulane: " << error.what() << "\n";
    return kExitFailed;
  }
}
