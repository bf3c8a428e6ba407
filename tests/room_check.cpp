// The room check: reads every source file of the project's rooms and fails when an
// #include crosses a door the wrong way. The order and the doors are those drawn in
// docs/architecture.md:
//   - the module's rooms, lowest first: host, window, lesson, engine, hooks, start. A file
//     may include its own room and lower ones, and outside the module only dos/dos.h;
//   - the headers the module shares (host/abi.h and what it includes, host/boundary.h,
//     host/lesson_format.h) include nothing of the project but each other and dos/dos.h;
//   - tabulane/ may include, of the module, only host/abi.h and host/boundary.h; its
//     worksheet engine, tabulane/sheet/, includes only itself; the host's parts
//     (tabulane/screen/ ...) include lower parts only, never tabulane/host.h;
//   - authoring/ (tools that drive Tabulane for lesson authors) may include tabulane/ and
//     tools/, and of the module the same two headers as tabulane/; nothing but itself and
//     programs/ includes it;
//   - programs/ (the programs' mains) may include every room outside the module, and of the
//     module only the headers it shares; nothing includes programs/;
//   - dos/ includes only itself: it is below the module, which it serves;
//   - tools/ may include, of the module, only host/lesson_format.h, and never tabulane/;
//   - text/ and storage/ include only themselves; nothing but tests/, bench/ and fuzz/
//     includes those three.
// An include is first resolved as the compiler finds it: a quoted one beside the including
// file, then from the source root (the one include folder the project gives its compiler);
// an angled one from the root. One that names no file of the tree is a system or library
// header. An include that climbs with `..` is refused outright: it could reach any room
// while looking like a neighbour, and every project header is named from the root.
// Usage: room_check SOURCE_ROOT, or room_check --self-test (the rules against a table of
// doors, so a rule that stops refusing is noticed). Prints each crossing as FILE:LINE: what is
// wrong, and exits with status 1 when there is one (2 when the tree cannot be read).
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/module_rooms.h"

namespace fs = std::filesystem;

namespace {

using testing_support::kModuleRooms;
using testing_support::module_rank;

// Libraries anything may use, which use nothing of the project but themselves.
const std::set<std::string> kSharedLibraries = {"text", "storage"};
// Rooms that reach anywhere: they are not checked, and no product file may include them.
const std::set<std::string> kTestRooms = {"tests", "bench", "fuzz"};

const std::set<std::string> kSharedHeaders = {"host/abi.h", "host/import_names.def",
                                              "host/boundary.h", "host/lesson_format.h"};

// The parts of Tabulane's host, lowest first: a part may include the parts below it and the
// rest of tabulane/, but neither a higher part nor the composition root that owns them all.
constexpr std::array<const char*, 5> kHostParts = {"tabulane/entry/", "tabulane/screen/",
                                                   "tabulane/panel/", "tabulane/grid/",
                                                   "tabulane/commands/"};
constexpr const char* kCompositionRoot = "tabulane/host.h";

std::optional<size_t> host_part_rank(const std::string& path) {
  for (size_t rank = 0; rank < kHostParts.size(); ++rank) {
    if (path.rfind(kHostParts[rank], 0) == 0) return rank;
  }
  return std::nullopt;
}

std::string room_of(const std::string& path) {
  return path.substr(0, path.find('/'));
}

// Why `file` may not include `target` (both relative to the source root); empty when it
// may. `folders` are the top-level folders of the tree: an include that names none of them
// is a system or library header.
std::string refusal(const std::string& file, const std::string& target,
                    const std::set<std::string>& folders) {
  const std::string from = room_of(file);
  const std::string to = room_of(target);
  if (target.find('/') == std::string::npos || folders.count(to) == 0) return "";
  if (kSharedHeaders.count(file) != 0) {
    if (kSharedHeaders.count(target) == 0 && target != "dos/dos.h")
      return "a header the module shares may include only the other shared headers and "
             "dos/dos.h";
    return "";
  }
  if (kTestRooms.count(to) != 0) return "only tests and benchmarks may include " + to + "/";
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
  if (kSharedLibraries.count(from) != 0) {
    if (to != from) return from + "/ may include only " + from + "/";
    return "";
  }
  if (to == "programs" && from != "programs")
    return "nothing includes programs/: its files are the programs' mains";
  if (from == "programs") {
    if (to_rank && kSharedHeaders.count(target) == 0)
      return "programs/ may include of the module only the headers it shares";
    return "";
  }
  if (to == "authoring" && from != "authoring")
    return "only authoring/ and programs/ may include authoring/";
  // The worksheet engine is a room of its own inside tabulane/: the standard library only.
  const std::string kSheet = "tabulane/sheet/";
  if (file.rfind(kSheet, 0) == 0 && target.rfind(kSheet, 0) != 0)
    return "tabulane/sheet/ may include only tabulane/sheet/";
  if (const auto part = host_part_rank(file)) {
    if (target == kCompositionRoot)
      return file.substr(0, file.rfind('/') + 1) + " is a part of the host and may not include " +
             kCompositionRoot;
    const auto target_part = host_part_rank(target);
    if (target_part && *target_part > *part)
      return std::string(kHostParts[*part]) + " may not include the higher part " +
             kHostParts[*target_part];
  }
  if (from == "tabulane" || from == "authoring") {
    if (to_rank && target != "host/abi.h" && target != "host/boundary.h")
      return from + "/ may include only host/abi.h and host/boundary.h of the module";
    if (from == "tabulane" && to == "tools") return "tabulane/ may not include tools/";
    return "";
  }
  if (from == "dos") {
    if (to != "dos") return "dos/ may include only dos/";
    return "";
  }
  if (from == "tools") {
    if (to_rank && target != "host/lesson_format.h")
      return "tools/ may include only host/lesson_format.h of the module";
    if (to == "tabulane") return "tools/ may not include tabulane/";
    return "";
  }
  return "";
}

// A file of the tree, by its path from the source root.
using InTree = std::function<bool(const std::string& path)>;

// Where `include` (as written between the quotes or angle brackets) in `file` lands, as a
// path from the root; nullopt when it names no file of the tree (a system or library
// header). REQUIRES: `include` has no `..` in it.
std::optional<std::string> resolved_include(const std::string& file, const std::string& include,
                                            bool angled, const InTree& in_tree) {
  std::vector<fs::path> candidates;
  if (!angled) candidates.push_back(fs::path(file).parent_path() / include);
  candidates.push_back(fs::path(include));
  for (const fs::path& candidate : candidates) {
    const std::string path = candidate.lexically_normal().generic_string();
    if (in_tree(path)) return path;
  }
  return std::nullopt;
}

bool climbs(const std::string& include) {
  for (const fs::path& part : fs::path(include)) {
    if (part == "..") return true;
  }
  return false;
}

// Why `file` may not have `#include` of `include` (between quotes, or angle brackets when
// `angled`); empty when it may.
std::string include_refusal(const std::string& file, const std::string& include, bool angled,
                            const InTree& in_tree, const std::set<std::string>& folders) {
  if (climbs(include)) return "an include may not climb with ..: name the file from the root";
  const auto target = resolved_include(file, include, angled, in_tree);
  if (!target) return "";
  return refusal(file, *target, folders);
}

bool is_source(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".def";
}

// A door: `file` including `target`, written as in the file ("<...>" for an angled one).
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
    {"host/lesson_format.h", "dos/dos.h", true},   // the DOS layer's record size
    {"host/lesson_format.h", "dos/fcb_files.h", false},
    {"host/abi.h", "tabulane/host.h", false},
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
    {"tools/lesson_format/checker.cpp", "tabulane/files.h", false},
    {"dos/fcb_files.h", "dos/dos.h", true},
    {"dos/fcb_files.h", "host/lesson_format.h", false},  // the DOS layer is below the module
    {"dos/fcb_files.h", "text/cp437.h", false},
    {"dos/dos.cpp", "host/abi.h", false},
    {"dos/dos.cpp", "tabulane/host.h", false},
    {"engine/driver.cpp", "storage/safe_file.h", false},
    {"engine/driver.cpp", "tests/support/records.h", false},
    {"tabulane/files.cpp", "storage/safe_file.h", true},
    {"tabulane/files.cpp", "tests/support/temp_dir.h", false},
    {"tools/lesson_format/lesson_tools.cpp", "storage/safe_file.h", true},
    {"storage/safe_file.cpp", "storage/safe_file.h", true},
    {"storage/safe_file.cpp", "tabulane/files.h", false},
    {"text/cp437.cpp", "text/cp437.h", true},
    {"tabulane/sheet/recalc.cpp", "tabulane/sheet/worksheet.h", true},
    {"tabulane/sheet/recalc.cpp", "tabulane/host.h", false},
    {"tabulane/sheet/formula.cpp", "text/keys.h", false},
    {"tabulane/sheet/formula.cpp", "host/abi.h", false},
    {"tabulane/host.cpp", "tabulane/sheet/worksheet.h", true},
    {"tabulane/host.cpp", "tabulane/screen/screen.h", true},
    {"tabulane/screen/screen.cpp", "tabulane/screen/screen.h", true},
    {"tabulane/screen/screen.h", "tabulane/variables.h", true},
    {"tabulane/screen/screen.cpp", "tabulane/host.h", false},  // the composition root
    {"tabulane/screen/screen.cpp", "host/module_state.h", false},
    {"tabulane/panel/panel.h", "tabulane/screen/screen.h", true},
    {"tabulane/screen/screen.h", "tabulane/panel/panel.h", false},  // a higher part
    {"tabulane/commands/menu.cpp", "tabulane/panel/panel.h", true},
    {"tabulane/commands/file_commands.cpp", "tabulane/file_store.h", true},
    {"tabulane/commands/file_commands.cpp", "tabulane/host.h", false},
    {"tabulane/panel/prompts.cpp", "tabulane/commands/menu_tree.h", false},
    {"tabulane/entry/entry_editor.cpp", "tabulane/sheet/cell_ref.h", true},
    {"tabulane/entry/entry_editor.h", "tabulane/screen/screen.h", false},
    {"tabulane/grid/grid_view.h", "tabulane/panel/panel.h", true},
    {"tabulane/panel/panel.h", "tabulane/grid/grid_view.h", false},
    {"lesson/lesson_file.cpp", "gtest/gtest.h", true},  // not a folder of the tree
    {"text/key_names.cpp", "tabulane/host.h", false},
    {"authoring/autorun.cpp", "tools/lesson_format/lesson_image.h", true},
    {"authoring/autorun.cpp", "tabulane/host.h", true},
    {"authoring/autorun.cpp", "host/module_state.h", false},
    {"programs/tabulane.cpp", "authoring/autorun.h", true},
    {"programs/tabulane.cpp", "tabulane/host.h", true},
    {"programs/tabulane.cpp", "dos/posix_dos.h", true},
    {"programs/lsnc.cpp", "tools/lesson_format/checker.h", true},
    {"programs/lsnc.cpp", "host/lesson_format.h", true},
    {"programs/tabulane.cpp", "host/module_state.h", false},  // the module's insides
    {"programs/lsnc.cpp", "tests/support/temp_dir.h", false},
    {"tabulane/host.cpp", "authoring/autorun.h", false},
    {"tabulane/main.cpp", "authoring/autorun.h", false},
    {"tools/lesson_format/checker.cpp", "authoring/autorun.h", false},
    {"authoring/autorun.cpp", "programs/tabulane.cpp", false},
    {"tabulane/host.cpp", "programs/tabulane.cpp", false},
    // Includes resolve as the compiler finds them: beside the file, then from the root.
    {"engine/driver.cpp", "../tabulane/host.h", false},  // climbing out of the room
    {"engine/driver.cpp", "../engine/expect.h", false},  // climbing at all
    {"tabulane/sheet/recalc.cpp", "../host.h", false},
    {"window/frame.cpp", "./../hooks/hook_table.h", false},
    {"lesson/lesson_file.cpp", "./engine/menu.h", false},  // from the root: a higher room
    {"engine/driver.cpp", "<hooks/hook_table.h>", false},
    {"engine/driver.cpp", "<cstdint>", true},
    {"hooks/output_filter.cpp", "hook_table.h", true},  // beside the file
    {"tabulane/sheet/recalc.cpp", "worksheet.h", true},
    {"tabulane/host.cpp", "sheet/worksheet.h", true},
    {"tabulane/sheet/recalc.cpp", "sheet/worksheet.h", true},  // not in the tree: a library's
};

int self_test() {
  const std::set<std::string> folders = {
      "host",    "window",   "lesson", "engine",    "hooks",    "start", "dos",   "text",
      "storage", "tabulane", "tools",  "authoring", "programs", "tests", "bench", "fuzz"};
  // The tree of the table: every file it names, and every header it includes from the root.
  std::set<std::string> tree;
  for (const Door& door : kDoors) {
    tree.insert(door.file);
    const std::string target = door.target;
    if (target.find('/') != std::string::npos && target[0] != '<' && !climbs(target) &&
        folders.count(target.substr(0, target.find('/'))) != 0) {
      tree.insert(fs::path(target).lexically_normal().generic_string());
    }
  }
  const InTree in_tree = [&](const std::string& path) { return tree.count(path) != 0; };
  int wrong = 0;
  for (const Door& door : kDoors) {
    std::string include = door.target;
    const bool angled = include.starts_with("<");
    if (angled) include = include.substr(1, include.size() - 2);
    const bool open = include_refusal(door.file, include, angled, in_tree, folders).empty();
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
  const std::regex include_line(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
  // The rooms are the top-level folders, but hidden ones and build trees.
  std::set<std::string> folders;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name[0] != '.' && name.rfind("build", 0) != 0) folders.insert(name);
  }
  if (error) {
    std::fprintf(stderr, "room_check: %s: %s\n", root.c_str(), error.message().c_str());
    return 2;
  }
  for (const char* room : kModuleRooms) {
    if (folders.count(room) == 0) {
      std::fprintf(stderr, "room_check: %s: no folder %s\n", root.c_str(), room);
      return 2;
    }
  }
  const InTree in_tree = [&](const std::string& path) {
    std::error_code ignored;
    return fs::is_regular_file(root / path, ignored);
  };
  int crossings = 0;
  int files = 0;
  for (const std::string& room : folders) {
    if (kTestRooms.count(room) != 0) continue;  // tests and benchmarks reach anywhere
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
        const std::string include = match[2].str();
        const std::string why =
            include_refusal(file, include, match[1].str() == "<", in_tree, folders);
        if (why.empty()) continue;
        std::printf("%s:%d: includes %s: %s\n", file.c_str(), number, include.c_str(), why.c_str());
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
