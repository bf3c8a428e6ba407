// Lessons that test themselves: Tabulane plays lessons headlessly from the tutorial's main
// menu, answering every wait the way the lesson asks (its own expected keys, [SPACE]
// between steps, [ESCAPE] at the lesson end), and reports what each lesson did. The
// `tabulane --autorun` command and the course tests run through here.
//
// The driver learns what to answer from the lesson files (lesson_plan.h) and sees the
// tutorial only as the host sees it: the files it opens and reads through the DOS layer,
// the pages it dumps to the screen, the host's own errors and the screen itself.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring/lesson_plan.h"
#include "host/abi.h"
#include "tabulane/host.h"

namespace tabulane {

struct AutorunOptions {
  HostOptions host;  // system_dir: the lessons folder
  char drive = 'C';
  std::string data_dir;  // the DOS current directory; empty: the working directory
  // The module: a linked descriptor at its load values, else a module file.
  tutor_abi::ModuleDescriptor* module_descriptor = nullptr;
  std::string module_path;
  // "B2" for one lesson, "B" for every lesson of a topic's menu; empty: every lesson the
  // menus list. Letters in either case.
  std::vector<std::string> lessons;
  // Where to write the screen after every page shown ("B2-03-2.txt": lesson, step, page);
  // empty: nowhere. The folder is made if missing.
  std::string screens_dir;
  // Called once the host exists, before the tutorial starts (a recorder attaches here).
  std::function<void(Host&)> on_start;
  // Called on every VIDEO_SYNC, after the driver's own look at the screen, and once when
  // the run ends, with the run's time (scripted_seconds of headless.h: the deterministic
  // clock and a tenth of a second for every key answered).
  std::function<void(const Host&, double seconds)> on_sync;
  // Called at every wait the driver answers, as the program first sees the answer (a read
  // takes it, or a poll finds it): the screen is then as the wait shows it. `key` is the
  // answer, or nullopt at the last wait, where the run ends.
  std::function<void(const Host&, std::optional<uint16_t> key)> on_wait;
};

struct AutorunLesson {
  LessonId id;
  int steps_played = 0;
  int step_total = 0;  // as the lesson states it
  int pages = 0;       // pages shown for the first time (replays not counted)
  int read_errors = 0;
  int missing_files = 0;
  std::vector<std::string> host_errors;  // each error message the host raised
  // What the tutorial said when it would not open the lesson, or why it ended early (its
  // keys quit Tabulane).
  std::string refusal;
  bool played = false;  // the run got to this lesson
  bool reached_end = false;
  // At the wait after the lesson's last page: the worksheet as its file would hold it,
  // the cell pointer and the last file name.
  std::string worksheet;
  int pointer_column = 0, pointer_row = 0;
  std::string last_file;

  // One line: "B2: steps 4/4, pages 13, read errors 0, missing files 0, host errors 0,
  // reached its end".
  std::string report_line() const;
};

struct AutorunResult {
  std::vector<AutorunLesson> lessons;
  // The run ended with the tutorial left (its main menu's way out, or a Quit): not stuck
  // inside it.
  bool tutorial_left = false;
  bool all_reached_end() const;
  // A line per lesson, then "autorun: N lessons, M reached their end".
  std::string report() const;
};

// Throws std::invalid_argument for a lesson name that is not a topic letter with an
// optional lesson character, or a lessons folder without a main menu; LoadError for a
// module that does not load; std::runtime_error when a screen file cannot be written.
AutorunResult run_autorun(const AutorunOptions& options);

// Every wait of an autorun (AutorunOptions::on_wait), one JSON object a line: the key
// answered ("key": its key text, "word": its key word; both null at the last wait), then
// the screen as the wait shows it: "screen" (its rows of text), "reverse" (its rows with
// R for a reverse-video cell, . elsewhere) and "cursor" ([row, column, shown]).
class WaitTranscript {
 public:
  void add(const Host& host, std::optional<uint16_t> key);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tabulane
