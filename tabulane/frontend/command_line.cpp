/*
 * Turns the argument list into a checked CommandLine in two stages. A loop takes the arguments in
 * order, looks options up in a table, finds their values and stores them; then checks on the
 * finished whole refuse combinations that do not go together. Those checks wait for the end
 * because options may come in any order, and a plain argument counts as a lesson only if --autorun
 * stands somewhere on the line. The first problem found is thrown as a UsageError, so the caller
 * gets no half-filled result. The help text is built here too, and its option list is kept by hand
 * beside the table.
 */
#include "tabulane/frontend/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "text/excerpt.h"

namespace tabulane {
namespace {

// Two spellings of one option share a value, as -h and --help do. A new option needs a value here,
// a row in kOptions, a case in parse_command_line's switch and an entry in usage_text; the switch
// has no default, so compilers can warn about a forgotten case.
enum class Option {
  help,
  version,
  headless,
  keys,
  keys_file,
  lessons,
  data,
  module,
  tutorial,
  rows,
  cols,
  no_graphics,
  no_comm,
  drive,
  room,
  attrs,
  beeps,
  autorun,
  screens,
  waits,
  record,
  record_lesson
};

// One row of the option table: the option's name, what it sets, and whether a value follows.
struct OptionRow {
  // Spelled with its dashes, since it is compared with the argument's text as typed.
  const char* name;
  Option option;
  bool takes_value;
};

constexpr OptionRow kOptions[] = {
    {"--help", Option::help, false},
    {"-h", Option::help, false},
    {"--version", Option::version, false},
    {"--headless", Option::headless, false},
    {"--keys", Option::keys, true},
    {"--keys-file", Option::keys_file, true},
    {"--lessons", Option::lessons, true},
    {"--data", Option::data, true},
    {"--module", Option::module, true},
    {"--tutorial", Option::tutorial, false},
    {"--rows", Option::rows, true},
    {"--cols", Option::cols, true},
    {"--no-graphics", Option::no_graphics, false},
    {"--no-comm", Option::no_comm, false},
    {"--drive", Option::drive, true},
    {"--room", Option::room, true},
    {"--attrs", Option::attrs, false},
    {"--beeps", Option::beeps, false},
    {"--autorun", Option::autorun, false},
    {"--screens", Option::screens, true},
    {"--waits", Option::waits, true},
    {"--record", Option::record, true},
    {"--record-lesson", Option::record_lesson, true},
};

// Matches the whole name, so abbreviations such as --row are not found. The pointer returned leads
// into the constant table and stays valid; null means no such option.
const OptionRow* find_option(std::string_view name) {
  for (const OptionRow& entry : kOptions) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

// Reads text as a decimal number from low to high, both included. The two errors are kept apart:
// '30x' is not a whole number, while 300 for --rows is out of range (5 to 255).
size_t whole_number(std::string_view option, const std::string& text, size_t low, size_t high) {
  size_t value = 0;
  const char* end = text.data() + text.size();
  const bool digits_only = !text.empty() && std::isdigit(static_cast<unsigned char>(text.front()));
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Checked first, because parsing stops at the first character that is no digit: '30x' yields 30
  // with stop at the 'x', and only stop != end tells it from a plain 30.
  if (!digits_only || error == std::errc::invalid_argument || stop != end) {
    throw UsageError(std::string(option) + ": '" + excerpt(text) + "' is not a whole number");
  }
  // On overflow from_chars leaves value at 0, which a low of 0 would accept: without the error
  // test, --room with thirty digits would pass as 0.
  if (error == std::errc::result_out_of_range || value < low || value > high) {
    throw UsageError(std::string(option) + ": " + excerpt(text) + " is out of range (" +
                     std::to_string(low) + " to " + std::to_string(high) + ")");
  }
  return value;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  // An option that takes a value may be given once: a second would silently win over the
  // first, and the user cannot tell which of the two the run used.
  std::vector<Option> valued_options_given;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Splits at the first '=', so a value may hold more of them: --keys=a=b gives the script
    // 'a=b'. Without one, equals is npos and substr returns the whole argument.
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    // The short form must stand alone: '-h=1' is not looked up and ends as an unknown option.
    // Arguments without a leading dash are not looked up either, and go on to the lessons.
    const OptionRow* entry =
        argument.starts_with("--") || argument == "-h" ? find_option(name) : nullptr;
    if (!entry) {
      if (argument.starts_with("-")) throw UsageError("unknown option '" + excerpt(name) + "'");
      // Lessons to play: checked once the whole line is read, when --autorun is known.
      line.autorun_lessons.push_back(argument);
      continue;
    }
    std::string value;
    if (entry->takes_value) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // Takes the next argument whatever it looks like and steps past it, so '--keys --headless'
        // makes '--headless' the key script and does not turn headless on.
        value = arguments[++i];
      } else {
        throw UsageError("option " + name + " needs a value");
      }
    } else if (equals != std::string::npos) {
      throw UsageError("option " + name + " takes no value");
    }
    if (entry->takes_value) {
      // Compares the option, not its spelling, so a second name for a valued option would still
      // count as a repeat. Flags without a value may be repeated, since setting them again changes
      // nothing.
      if (std::find(valued_options_given.begin(), valued_options_given.end(), entry->option) !=
          valued_options_given.end()) {
        throw UsageError("option " + name + " given twice: give it once");
      }
      valued_options_given.push_back(entry->option);
    }

    switch (entry->option) {
      case Option::help:
        line.help = true;
        break;
      case Option::version:
        line.version = true;
        break;
      case Option::headless:
        line.headless = true;
        break;
      case Option::keys:
        // May be empty: '--keys=' is a script without keys, and the later checks ask has_value(),
        // so it still counts as given.
        line.keys = value;
        break;
      case Option::keys_file:
        line.keys_file = value;
        break;
      case Option::lessons:
        line.lessons_dir = value;
        break;
      case Option::data:
        line.data_dir = value;
        break;
      case Option::module:
        line.module_path = value;
        break;
      case Option::tutorial:
        line.tutorial = true;
        break;
      case Option::rows:
        // The cast to int loses nothing, as whole_number has already held the value to at most
        // kMaxRows.
        line.rows = static_cast<int>(whole_number(name, value, kMinRows, kMaxRows));
        break;
      case Option::cols:
        line.cols = static_cast<int>(whole_number(name, value, kMinCols, kMaxCols));
        break;
      case Option::no_graphics:
        line.graphics_driver = false;
        break;
      case Option::no_comm:
        line.comm_driver = false;
        break;
      case Option::drive:
        // Exactly one letter, so 'C:' is refused as well as an empty value. The cast to unsigned
        // char matters because isalpha is undefined for negative values, which bytes above 127 can
        // be where char is signed.
        if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0]))) {
          throw UsageError("--drive: '" + excerpt(value) + "' is not a drive letter (A to Z)");
        }
        line.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        break;
      case Option::room:
        line.cell_room = whole_number(name, value, 0, kMaxCellRoom);
        break;
      case Option::attrs:
        line.attrs = true;
        break;
      case Option::beeps:
        line.beeps = true;
        break;
      case Option::autorun:
        line.autorun = true;
        break;
      case Option::screens:
        line.screens_dir = value;
        break;
      case Option::waits:
        line.waits_file = value;
        break;
      case Option::record:
        line.record = value;
        break;
      case Option::record_lesson:
        line.record_lesson = value;
        break;
    }
    // These options name files or folders, and '--data=' or an empty next argument would give them
    // no name. The other valued options need no test here: --rows, --cols, --room and --drive have
    // already refused an empty value, and --keys allows one.
    if ((entry->option == Option::lessons || entry->option == Option::data ||
         entry->option == Option::module || entry->option == Option::keys_file ||
         entry->option == Option::screens || entry->option == Option::waits ||
         entry->option == Option::record || entry->option == Option::record_lesson) &&
        value.empty()) {
      throw UsageError("option " + name + " needs a value");
    }
  }

  // Help skips the checks on combinations below, though a bad option anywhere on the line has
  // already thrown. --version gets no such exit: '--version --attrs' is still refused.
  if (line.help) return line;
  if (!line.autorun) {
    if (!line.autorun_lessons.empty()) {
      throw UsageError("unexpected argument '" + excerpt(line.autorun_lessons.front()) + "'");
    }
    if (line.screens_dir) throw UsageError("--screens works only with --autorun");
    if (line.waits_file) throw UsageError("--waits works only with --autorun");
  } else {
    for (const std::string& lesson : line.autorun_lessons) {
      // A lesson is one or two letters or digits, in either case: 'B' and 'B2' pass, 'B10' and an
      // empty argument do not. Whether the course has such a lesson is not looked at here.
      const bool topic_ok = !lesson.empty() && std::isalnum(static_cast<unsigned char>(lesson[0]));
      const bool lesson_ok =
          lesson.size() == 1 ||
          (lesson.size() == 2 && std::isalnum(static_cast<unsigned char>(lesson[1])));
      if (!topic_ok || !lesson_ok) {
        throw UsageError("'" + excerpt(lesson) +
                         "' is not a lesson: a topic letter and a lesson, as B2, or a topic, as B");
      }
    }
    // Autorun plays lessons without a script and gives its own report, so options that choose keys
    // or shape headless output are refused rather than silently ignored.
    for (const auto& [given, name] :
         {std::pair{line.headless, "--headless"}, std::pair{line.keys.has_value(), "--keys"},
          std::pair{line.keys_file.has_value(), "--keys-file"},
          std::pair{line.tutorial, "--tutorial"}, std::pair{line.attrs, "--attrs"},
          std::pair{line.beeps, "--beeps"}}) {
      if (given) throw UsageError(std::string(name) + " does not go with --autorun");
    }
  }
  if (line.record_lesson) {
    if (line.autorun) throw UsageError("--record-lesson does not go with --autorun");
    // Both are written at the end of the run: the second would replace the first.
    const auto where = [](const std::string& path) {
      // The comparison works on names alone, so neither file has to exist yet: 'a.cast' and
      // './a.cast' both become the same absolute path. If the working directory cannot be found,
      // absolute() returns an empty path and the name as typed is compared instead.
      std::error_code ignored;
      const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
      return (absolute.empty() ? std::filesystem::path(path) : absolute).lexically_normal();
    };
    if (line.record && where(*line.record) == where(*line.record_lesson)) {
      throw UsageError("--record and --record-lesson name the same file");
    }
    if (line.tutorial) {
      throw UsageError("--record-lesson does not go with --tutorial: record the host's own keys");
    }
  }
  if (line.keys && line.keys_file) {
    throw UsageError("--keys and --keys-file both given: use one key script");
  }
  // With --autorun these four were refused above, so what remains is a run on a terminal, where
  // keys come from the user and no headless output is printed.
  if (!line.headless && !line.autorun) {
    for (const auto& [given, name] :
         {std::pair{line.keys.has_value(), "--keys"},
          std::pair{line.keys_file.has_value(), "--keys-file"}, std::pair{line.attrs, "--attrs"},
          std::pair{line.beeps, "--beeps"}}) {
      if (given) throw UsageError(std::string(name) + " works only with --headless");
    }
  }
  // The defaults serve this product only; line.rows and line.cols stay unset, so the caller can
  // still tell that no size was asked for. Each side may be in range and the screen still too
  // large: --rows 205 alone gives 205 x 80 = 16400 cells, over 16383, while 204 gives 16320 and
  // passes.
  const int rows = line.rows.value_or(25), cols = line.cols.value_or(80);
  if (rows * cols > kMaxScreenCells) {
    throw UsageError("a screen of " + std::to_string(rows) + " x " + std::to_string(cols) +
                     " is too large (at most " + std::to_string(kMaxScreenCells) + " cells)");
  }
  return line;
}

std::string usage_text(const std::string& docs_dir) {
  // Every line fits an 80-column terminal; a long folder name gets a line of its own.
  const std::string docs =
      docs_dir.empty() ? "cli.md, in docs/ of the source." : "cli.md, in\n" + docs_dir + ".";
  // Raw strings print just as laid out here, so line breaks and indents are part of the output.
  // The text may hold quotes and parentheses, but a closing parenthesis followed directly by a
  // double quote would end the string.
  return R"(Usage: tabulane [options]
       tabulane --autorun [options] [LESSON...]
Runs Tabulane, the worksheet, with the tutorial module loaded; F10 starts the
tutorial.

  --headless            run without a terminal on a key script; print the
                        screen at the end
  --keys SCRIPT         the key script (headless)
  --keys-file FILE      read the key script from FILE (headless)
  --lessons DIR         the host's system directory, where lesson files live
                        (default: "lessons" beside the executable, or the
                        installed course ../share/tabulane/lessons)
  --data DIR            the worksheet folder: File commands save there and
                        look there first (default: the current directory)
  --module FILE         the tutorial module file (default: tutor.mod beside
                        the executable, or the installed
                        ../lib/tabulane/tutor.mod)
  --tutorial            start the tutorial at once, as the F10 key would
  --rows N, --cols N    screen rows and columns (default 25 and 80, 24 rows on
                        a terminal lower than 25; at least what the course
                        needs)
  --no-graphics, --no-comm
                        report no graphics / no asynchronous driver
  --drive X             current drive letter (default C)
  --room N              cells the worksheet can hold (default 20000)
  --attrs, --beeps      headless output extras: a reverse-video map, the beep
                        count
  --autorun [LESSON...] play lessons headlessly from the main menu, answering
                        every wait as the lesson asks; one line per lesson;
                        LESSON is B2, or B for a whole topic (default: every
                        lesson the menus list)
  --screens DIR         with --autorun: the screen after every page, as
                        DIR/B2-03-2.txt
  --waits FILE          with --autorun: every wait, the key answered and the
                        screen it showed, a JSON object a line
  --record FILE.cast    write the session (any run) as an asciicast version 2
                        recording
  --record-lesson FILE.lesson
                        write what is typed as a lesson source skeleton: a
                        step per stop marked with F7, else per stored entry
                        and menu command
  -h, --help            show this text
  --version             show the version

Key scripts: every character is a key; {ESC}, {RETURN}, {F10}, {CTRL-Z},
{0x105} ... name keys; {{ is '{'; {AHEAD} types the next key ahead. See
tabulane(1), and )" +
         docs + R"(
Exit status: 0 done, 1 failed while running (--autorun: a lesson did not reach
its end), 2 bad arguments or a module that does not load.
)";
}

}  // namespace tabulane
