// The small test course with a lesson A1 that is one long pause: its page shows "Nothing
// happens for a while." and the tutorial then waits 25.5 seconds on the clock, reading no
// key, before "The pause is over." For the terminal tests of what happens during a pause.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/command.h"
#include "tests/support/file_contents.h"

namespace testing_support {

// Writes the course into `folder` (the test course's menus and the pause lesson, compiled
// with the built lsnc); false when it could not.
inline bool write_pause_course(const std::filesystem::path& folder) {
  for (const char* menu : {"TUTOR_00.LSN", "TUTOR_A0.LSN"}) {
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path(TUTOR_TEST_LESSONS) / menu, folder / menu,
                               error);
    if (error) return false;
  }
  write_file(folder / "pause.lesson",
             "rows 8\n"
             "step A long pause\n"
             "  page\n"
             "  | Nothing happens for a while.\n"
             "  expect pause 255\n"
             "  page\n"
             "  | The pause is over.\n");
  return command_status(std::string("'") + TUTOR_BIN_DIR + "/lsnc' '" +
                        (folder / "pause.lesson").string() + "' -o '" +
                        (folder / "TUTOR_A1.LSN").string() + "'") == 0;
}

}  // namespace testing_support
