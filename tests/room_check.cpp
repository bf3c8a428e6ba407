// The room check: reads every source file of the project's rooms and fails when an
// #include crosses a door the wrong way. The order and the doors are those drawn in
// docs/architecture.md:
//   - the module's rooms, lowest first: host, window, lesson, engine, hooks, start. A file
//     may include its own room and lower ones, and outside the module only dos/dos.h;
//   - the headers the module shares (host/abi.h and what it includes, host/boundary.h,
//     host/lesson_format.h) include nothing of the project but each other;
//   - tabulane/ may include, of the module, only host/abi.h and host/boundary.h;
//   - dos/ and tools/ may include, of the module, only host/lesson_format.h;
//   - text/ includes only text/.
// Usage: room_check SOURCE_ROOT, or room_check --self-test (the rules against a table of
// doors, so a rule that stops refusing is noticed). Prints each crossing as FILE:LINE: what is
// wrong, and exits with status 1 when there is one (2 when the tree cannot be read).
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The module's rooms, lowest first.
constexpr std::array<const char*, 6> kModuleRooms = {"host",   "window", "lesson",
                                                     "engine", "hooks",  "start"};
// Every top-level folder whose files are checked, and every one an include may name.
constexpr std::array<const char*, 12> kProjectFolders = {"host",     "window", "lesson", "engine",
                                                         "hooks",    "start",  "dos",    "text",
                                                         "tabulane", "tools",  "tests",  "bench"};

const std::set<std::string> kSharedHeaders = {"host/abi.h", "host/import_names.def",
                                              "host/boundary.h", "host/lesson_format.h"};

std::string room_of(const std::string& path) {
  return path.substr(0, path.find('/'));
}

std::optional<size_t> module_rank(const std::string& room) {
  const auto at = std::find(kModuleRooms.begin(), kModuleRooms.end(), room);
  if (at == kModuleRooms.end()) return std::nullopt;
  return static_cast<size_t>(at - kModuleRooms.begin());
}

bool is_project_folder(const std::string& room) {
  return std::find(kProjectFolders.begin(), kProjectFolders.end(), room) != kProjectFolders.end();
}

// Why `file` may not include `target` (both relative to the source root); empty when it may.
std::string refusal(const std::string& file, const std::string& target) {
  const std::string from = room_of(file);
  const std::string to = room_of(target);
  if (!is_project_folder(to)) return "";  // a system or library header
  if (kSharedHeaders.count(file) != 0) {
    if (kSharedHeaders.count(target) == 0)
      return "a header the module shares may include only the other shared headers";
    return "";
  }
  const auto from_rank = module_rank(from);
  const auto to_rank = module_rank(to);
  if (from_rank) {
    if (to_rank) {
      if (*to_rank > *from_rank) return "the " + from + " room may not include the higher " + to;
      return "";
    }
    if (target == "dos/dos.h") return "";
    return "a module file may include only the module's rooms and dos/dos.h";
  }
  if (from == "tabulane") {
    if (to_rank && target != "host/abi.h" && target != "host/boundary.h")
      return "tabulane/ may include only host/abi.h and host/boundary.h of the module";
    if (to == "tools" || to == "tests" || to == "bench") return "tabulane/ may not include " + to;
    return "";
  }
  if (from == "dos" || from == "tools") {
    if (to_rank && target != "host/lesson_format.h")
      return from + "/ may include only host/lesson_format.h of the module";
    if (from == "dos" && to != "dos" && !to_rank) return "dos/ may include only dos/";
    if (from == "tools" && to != "tools" && to != "text" && !to_rank)
      return "tools/ may include only tools/ and text/";
    return "";
  }
  if (from == "text" && to != "text") return "text/ may include only text/";
  return "";
}

bool is_source(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".def";
}

struct Door {
  const char* file;
  const char* target;
  bool open;
};
constexpr Door kDoors[] = {
    {"engine/driver.cpp", "engine/expect.h", true},
    {"engine/driver.cpp", "lesson/step_record.h", true},
    {"engine/driver.cpp", "host/module_state.h", true},
    {"engine/driver.cpp", "dos/dos.h", true},
    {"engine/driver.cpp", "cstdint", true},
    {"start/invocation.cpp", "hooks/hook_table.h", true},
    {"engine/driver.cpp", "hooks/hook_table.h", false},  // a higher room
    {"host/module.cpp", "hooks/hook_table.h", false},
    {"window/frame.cpp", "lesson/step_record.h", false},
    {"lesson/lesson_file.cpp", "engine/menu.h", false},
    {"hooks/keyboard_hooks.cpp", "start/invocation.h", false},
    {"engine/driver.cpp", "tabulane/host.h", false},  // outside the module
    {"engine/driver.cpp", "tools/lesson_format/source.h", false},
    {"engine/driver.cpp", "text/cp437.h", false},
    {"lesson/lesson_file.cpp", "dos/fcb_files.h", false},
    {"host/abi.h", "host/import_names.def", true},
    {"host/abi.h", "host/module_state.h", false},  // shared headers stay apart
    {"host/lesson_format.h", "dos/dos.h", false},
    {"tabulane/host.h", "host/abi.h", true},
    {"tabulane/host_screen.cpp", "host/boundary.h", true},
    {"tabulane/host.cpp", "dos/dos.h", true},
    {"tabulane/frontend/terminal.cpp", "text/cp437.h", true},
    {"tabulane/host.cpp", "host/module_state.h", false},
    {"tabulane/host.cpp", "engine/driver.h", false},
    {"tabulane/host.cpp", "tools/lesson_format/compiler.h", false},
    {"tools/lesson_format/lesson_image.h", "host/lesson_format.h", true},
    {"tools/lesson_format/dumper.cpp", "text/cp437.h", true},
    {"tools/lesson_format/dumper.cpp", "host/module_state.h", false},
    {"tools/lsnc.cpp", "tabulane/files.h", false},
    {"dos/fcb_files.h", "host/lesson_format.h", true},
    {"dos/dos.cpp", "host/abi.h", false},
    {"dos/dos.cpp", "tabulane/host.h", false},
    {"text/cp437.cpp", "text/cp437.h", true},
    {"text/key_names.cpp", "tabulane/host.h", false},
};

int self_test() {
  int wrong = 0;
  for (const Door& door : kDoors) {
    const bool open = refusal(door.file, door.target).empty();
    if (open == door.open) continue;
    std::printf("%s including %s: %s, expected %s\n", door.file, door.target,
                open ? "allowed" : "refused", door.open ? "allowed" : "refused");
    ++wrong;
  }
  std::printf("room_check --self-test: %zu doors, %d wrong\n", std::size(kDoors), wrong);
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: room_check SOURCE_ROOT | --self-test\n");
    return 2;
  }
  if (std::string(argv[1]) == "--self-test") return self_test();
  const fs::path root = argv[1];
  // Quoted or angled, the first path component tells the room.
  const std::regex include_line(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
  int crossings = 0;
  int files = 0;
  for (const char* folder : kProjectFolders) {
    const std::string room = folder;
    if (room == "tests" || room == "bench") continue;  // tests and benchmarks reach anywhere
    std::error_code error;
    if (!fs::is_directory(root / room, error)) {
      std::fprintf(stderr, "room_check: %s: no such folder\n", (root / room).c_str());
      return 2;
    }
    for (fs::recursive_directory_iterator it(root / room, error), end; it != end;
         it.increment(error)) {
      if (error) break;
      if (!it->is_regular_file() || !is_source(it->path())) continue;
      const std::string file = fs::relative(it->path(), root).generic_string();
      std::ifstream in(it->path());
      if (!in) {
        std::fprintf(stderr, "room_check: %s: cannot read\n", file.c_str());
        return 2;
      }
      ++files;
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, include_line)) continue;
        const std::string why = refusal(file, match[1].str());
        if (why.empty()) continue;
        std::printf("%s:%d: includes %s: %s\n", file.c_str(), number, match[1].str().c_str(),
                    why.c_str());
        ++crossings;
      }
    }
    if (error) {
      std::fprintf(stderr, "room_check: %s: %s\n", room.c_str(), error.message().c_str());
      return 2;
    }
  }
  if (files == 0) {
    std::fprintf(stderr, "room_check: no source files under %s\n", root.c_str());
    return 2;
  }
  std::printf("room_check: %d files, %d crossings\n", files, crossings);
  return crossings == 0 ? 0 : 1;
}
