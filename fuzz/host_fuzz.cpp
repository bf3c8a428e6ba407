// The whole host under fuzzed keys: Tabulane with the linked tutorial module and the
// bundled course, headless on the deterministic DOS, on a fuzzed screen size and driver
// set. Whatever is typed, nothing may crash, hang or throw past the host's top level.
//
// Input: byte 0 the rows (5 + b % 26), byte 1 the columns (13 + b % 80), byte 2 flags (bit
// 0 no graphics driver, bit 1 no asynchronous driver, bit 2 room for only 20 cells), then
// the keys: each byte is that key, except 0xF0 followed by b (the key 0x100 + b: cursor and
// function keys) and 0xF1, which marks the next key as typed ahead. The lessons folder and
// the worksheet folder are put back before every input, so runs do not depend on each other.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dos/virtual_dos.h"
#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "tabulane/host.h"
#include "text/keys.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMostKeys = 3000;

fs::path root, lessons, data;
std::vector<std::pair<std::string, std::string>> course;  // file name, bytes

void put_back_folders() {
  std::error_code ignored;
  fs::remove_all(lessons, ignored);
  fs::remove_all(data, ignored);
  fs::create_directories(lessons);
  fs::create_directories(data);
  for (const auto& [name, bytes] : course) std::ofstream(lessons / name, std::ios::binary) << bytes;
}

std::vector<tabulane::ScriptKey> keys_of(const uint8_t* data, size_t size) {
  std::vector<tabulane::ScriptKey> keys;
  bool ahead = false;
  for (size_t i = 0; i < size && keys.size() < kMostKeys; ++i) {
    if (data[i] == 0xF1) {
      ahead = true;
      continue;
    }
    uint16_t key = data[i];
    if (data[i] == 0xF0) {
      if (++i == size) break;
      key = static_cast<uint16_t>(0x100 + data[i]);
    }
    keys.push_back({key, ahead});
    ahead = false;
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "host_fuzz.XXXXXX").string();
  if (!mkdtemp(pattern.data())) abort();
  root = pattern;
  lessons = root / "lessons";
  data = root / "data";
  for (const auto& entry : fs::directory_iterator(TUTOR_COURSE_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    course.emplace_back(entry.path().filename().string(),
                        std::string(std::istreambuf_iterator<char>(in), {}));
  }
  if (course.empty()) abort();
  atexit([] {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 3) return 0;
  put_back_folders();
  tabulane::HostOptions options;
  options.rows = static_cast<int16_t>(5 + input[0] % 26);
  options.cols = static_cast<int16_t>(13 + input[1] % 80);
  options.graphics_driver = !(input[2] & 1);
  options.comm_driver = !(input[2] & 2);
  if (input[2] & 4) options.cell_room = 20;
  options.system_dir = lessons.string();

  tutor::reload_module();
  tabulane::ScriptedKeyboard keyboard(keys_of(input + 3, size - 3));
  dos::VirtualDos dos(data.string(), 2);
  tabulane::Host host(options, keyboard, dos);
  host.bind_module(MODULE_DESCRIPTOR);
  try {
    host.press(tabulane::keys::kTutorial);
  } catch (const tabulane::EndOfInput&) {
    return 0;
  }
  host.run();
  return 0;
}
