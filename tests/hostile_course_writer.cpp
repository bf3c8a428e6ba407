// hostile_course_writer COURSE OUT: writes every broken copy of the compiled course in
// COURSE that tests/support/hostile_course.h knows into a folder of its own under OUT
// (OUT/001-..., OUT/002-...), for looking at by hand and as seeds for the fuzzers. OUT must
// not exist yet. Each folder also holds CASE.txt: the damage, the keys that reach it and
// what the user must be told.
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/hostile_course.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support::hostile;

std::string folder_name(size_t index, const std::string& name) {
  char number[32];
  std::snprintf(number, sizeof number, "%03zu-", index + 1);
  std::string out = number;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    out += std::isalnum(byte) ? static_cast<char>(std::tolower(byte)) : '-';
  }
  return out;
}

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::read_error:
      return "a read error";
    case Outcome::not_found:
      return "the file is not found";
    case Outcome::plays:
      return "plays without an error";
    case Outcome::either:
      return "a read error, or what is left plays";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hostile_course_writer COURSE OUT\n");
    return 2;
  }
  const fs::path course = argv[1], out = argv[2];
  try {
    if (fs::exists(fs::symlink_status(out))) {
      std::fprintf(stderr, "hostile_course_writer: %s exists already\n", out.c_str());
      return 2;
    }
    const std::vector<Case> all = cases(course);
    for (size_t i = 0; i < all.size(); ++i) {
      const Case& c = all[i];
      const fs::path folder = out / folder_name(i, c.name);
      fs::create_directories(folder);
      for (const auto& entry : fs::directory_iterator(course))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename());
      c.damage(folder);
      std::ofstream about(folder / "CASE.txt");
      about << c.name << "\nkeys after the start: " << c.keys
            << "\nexpected: " << outcome_name(c.outcome) << " (" << c.id << ")\n";
      if (!about) throw std::runtime_error("cannot write " + (folder / "CASE.txt").string());
    }
    std::printf("%zu broken copies of %s in %s\n", all.size(), course.c_str(), out.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hostile_course_writer: %s\n", error.what());
    return 1;
  }
}
