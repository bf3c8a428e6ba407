// A new empty folder of its own under the system's temporary folder, for a test's files;
// removed with everything in it at the end. Its name is unique, so tests run in parallel.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/file_contents.h"

namespace testing_support {

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tutor_tests.XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      path = pattern;
    } else {
      ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path operator/(const std::string& relative) const { return path / relative; }

  // Writes `bytes` to `relative` inside the folder, making the folders on the way; the
  // file's full path.
  std::filesystem::path write(const std::string& relative,
                              const std::vector<uint8_t>& bytes) const {
    write_file(path / relative, bytes);
    return path / relative;
  }
  std::filesystem::path write(const std::string& relative, const std::string& bytes) const {
    write_file(path / relative, bytes);
    return path / relative;
  }
  // The bytes of the file at `relative`, or "<missing>".
  std::string read(const std::string& relative) const { return read_file(path / relative); }
  // Every name in the folder (hidden ones too), not descending.
  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      result.insert(entry.path().filename().string());
    return result;
  }

  std::filesystem::path path;  // empty when the folder could not be made
};

// A new empty folder for a test's files that lasts until the test program ends, for
// helpers that hand out a path where no TempDir could outlive the call.
inline std::string fresh_directory() {
  static std::deque<TempDir> folders;
  return folders.emplace_back().path.string();
}

}  // namespace testing_support
