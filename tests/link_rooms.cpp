// The link check: the module's rooms hold at link time as well as at #include time. A
// declaration can be written anywhere, so a file could call up into a higher room with no
// include to show it; this reads the module's object files with nm and fails on every use
// of a symbol defined in a higher room, unless it is one of the few uses the layout needs
// (kUpwardUses below; docs/architecture.md says why each is there). An allowed use that no
// longer occurs fails too, so the list stays exactly what the code does.
// Usage: link_rooms NM OBJECT..., or link_rooms --self-test (the rule against a table of
// cases, so a rule that stops refusing is noticed). Prints each crossing as FILE: uses
// SYMBOL of ROOM, and exits with status 1 when there is one (2 when an object cannot be read).
#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/module_rooms.h"

namespace {

// The rank of the module's room that holds a file, given by its path from the root.
std::optional<size_t> rank_of(const std::string& file) {
  return testing_support::module_rank(file.substr(0, file.find('/')));
}

// The uses of a higher room that the module's layout needs, by the using file and the
// symbol as nm shows it demangled.
struct UpwardUse {
  const char* file;
  const char* symbol;
};
constexpr UpwardUse kUpwardUses[] = {
    // The entry table in host/ names the entries start/ implements.
    {"host/module.cpp", "tutor::INVOKE_ENTRY(void*)"},
    {"host/module.cpp", "tutor::TERMINATE_ENTRY(void*)"},
    {"host/module.cpp", "tutor::ERROR_NOTICE_ENTRY(void*)"},
    // Loading the module again puts the hook table back to its load values, the hooks.
    {"host/module.cpp", "tutor::reload_hook_table()"},
    // Leaving the tutorial from its main menu takes the hooks out.
    {"engine/menu.cpp", "tutor::SWAP_HOOKS()"},
    // The message lines wait for a key through the host's own routines, kept in the table.
    {"window/messages.cpp", "tutor::HOOK_TABLE"},
};

// One object file of the module: its source file (relative to the source root), the
// symbols it defines for others (weak ones, emitted from headers into every user, do not
// count) and those it uses from elsewhere.
struct ObjectSymbols {
  std::string file;
  std::set<std::string> defined;
  std::set<std::string> undefined;
};

// Every use of a higher room that kUpwardUses does not allow, then every allowed use that
// did not occur, as messages. `allowed` stands for kUpwardUses.
std::vector<std::string> crossings(const std::vector<ObjectSymbols>& objects,
                                   const std::vector<UpwardUse>& allowed) {
  std::map<std::string, std::string> definer;  // symbol -> the file that defines it
  for (const ObjectSymbols& object : objects) {
    for (const std::string& symbol : object.defined) definer.emplace(symbol, object.file);
  }
  std::vector<std::string> found;
  std::set<std::pair<std::string, std::string>> seen;
  for (const ObjectSymbols& object : objects) {
    const auto from = rank_of(object.file);
    for (const std::string& symbol : object.undefined) {
      const auto defined_in = definer.find(symbol);
      if (defined_in == definer.end()) continue;  // outside the module: DOS, the library
      const auto to = rank_of(defined_in->second);
      if (!from || !to || *to <= *from) continue;
      const auto is_allowed = std::find_if(allowed.begin(), allowed.end(), [&](const UpwardUse& u) {
        return object.file == u.file && symbol == u.symbol;
      });
      if (is_allowed != allowed.end()) {
        seen.emplace(object.file, symbol);
        continue;
      }
      const std::string room = defined_in->second.substr(0, defined_in->second.find('/'));
      found.push_back(object.file + ": uses " + symbol + " of the higher room " + room +
                      " (defined in " + defined_in->second + ")");
    }
  }
  for (const UpwardUse& use : allowed) {
    if (seen.count({use.file, use.symbol}) == 0) {
      found.push_back(std::string(use.file) + ": no longer uses " + use.symbol +
                      ": take it off the allowed upward uses (and docs/architecture.md)");
    }
  }
  return found;
}

std::string demangled(const std::string& symbol) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : symbol;
}

// The source file an object of the module was built from: CMake puts the object of
// ROOM/NAME.cpp at .../tutor_objects.dir/ROOM/NAME.cpp.o.
std::optional<std::string> source_of(const std::string& object) {
  const std::string marker = ".dir/";
  const size_t at = object.rfind(marker);
  if (at == std::string::npos || !object.ends_with(".o")) return std::nullopt;
  return object.substr(at + marker.size(), object.size() - 2 - at - marker.size());
}

// Reads an object's symbols with `nm -P` (name, type, ...): strong definitions and uses.
std::optional<ObjectSymbols> read_object(const std::string& nm, const std::string& object) {
  const auto file = source_of(object);
  if (!file) return std::nullopt;
  ObjectSymbols symbols{*file, {}, {}};
  const std::string command = "'" + nm + "' -P '" + object + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    const std::string line(buffer);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank + 1 >= line.size()) continue;
    const std::string name = demangled(line.substr(0, blank));
    const char type = line[blank + 1];
    if (type == 'U') {
      symbols.undefined.insert(name);
    } else if (std::string_view("TDBRC").find(type) != std::string_view::npos) {
      symbols.defined.insert(name);  // local (lower case) and weak (W, V, u) ones left out
    }
  }
  if (pclose(pipe) != 0) return std::nullopt;
  return symbols;
}

int self_test() {
  const std::vector<UpwardUse> allowed = {{"host/module.cpp", "tutor::INVOKE_ENTRY(void*)"}};
  const ObjectSymbols start{"start/invocation.cpp", {"tutor::INVOKE_ENTRY(void*)"}, {}};
  const ObjectSymbols hooks{"hooks/hook_table.cpp", {"tutor::SWAP_HOOKS()"}, {}};
  const ObjectSymbols host_allowed{"host/module.cpp", {}, {"tutor::INVOKE_ENTRY(void*)"}};
  const struct {
    const char* what;
    std::vector<ObjectSymbols> objects;
    size_t crossings;
  } cases[] = {
      {"an allowed upward use", {start, host_allowed}, 0},
      {"a use of a lower room",
       {hooks, {"start/invocation.cpp", {}, {"tutor::SWAP_HOOKS()"}}, host_allowed, start},
       0},
      {"a use within the room",
       {hooks, {"hooks/output_filter.cpp", {}, {"tutor::SWAP_HOOKS()"}}, host_allowed, start},
       0},
      {"a new upward use",
       {hooks, {"engine/driver.cpp", {}, {"tutor::SWAP_HOOKS()"}}, host_allowed, start},
       1},
      {"an allowed symbol used from another file",
       {start, host_allowed, {"window/frame.cpp", {}, {"tutor::INVOKE_ENTRY(void*)"}}},
       1},
      {"an allowed use that no longer occurs", {start, {"host/module.cpp", {}, {}}}, 1},
      {"a symbol from outside the module",
       {start,
        host_allowed,
        {"lesson/lesson_file.cpp", {}, {"dos::read_sequential(unsigned char*)", "memcpy"}}},
       0},
  };
  int wrong = 0;
  for (const auto& c : cases) {
    const auto found = crossings(c.objects, allowed);
    if (found.size() == c.crossings) continue;
    std::printf("%s: %zu crossings, expected %zu\n", c.what, found.size(), c.crossings);
    for (const std::string& message : found) std::printf("  %s\n", message.c_str());
    ++wrong;
  }
  std::printf("link_rooms --self-test: %zu cases, %d wrong\n", std::size(cases), wrong);
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--self-test") return self_test();
  if (argc < 3) {
    std::fprintf(stderr, "usage: link_rooms NM OBJECT... | --self-test\n");
    return 2;
  }
  std::vector<ObjectSymbols> objects;
  for (int i = 2; i < argc; ++i) {
    const auto symbols = read_object(argv[1], argv[i]);
    if (!symbols) {
      std::fprintf(stderr, "link_rooms: %s: cannot read its symbols\n", argv[i]);
      return 2;
    }
    if (!rank_of(symbols->file)) {
      std::fprintf(stderr, "link_rooms: %s: not in a room of the module\n", argv[i]);
      return 2;
    }
    objects.push_back(*symbols);
  }
  const auto found =
      crossings(objects, std::vector<UpwardUse>(std::begin(kUpwardUses), std::end(kUpwardUses)));
  for (const std::string& message : found) std::printf("%s\n", message.c_str());
  std::printf("link_rooms: %zu objects, %zu crossings\n", objects.size(), found.size());
  return found.empty() ? 0 : 1;
}
