// Feeds arbitrary bytes to the module as a lesson or menu file: the step reader, the text
// expansion and the play loop's readers must stay inside their buffers whatever the file
// holds. The first input byte chooses menu or lesson and the screen width.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "engine/driver.h"
#include "engine/expect.h"
#include "hooks/hook_table.h"
#include "host/module_state.h"
#include "lesson/lesson_file.h"
#include "lesson/step_record.h"
#include "tests/support/stub_host.h"
#include "window/frame.h"

namespace {

// One file in memory, read through the FCB calls; a clock that runs a second per reading
// so pauses end at once.
class FuzzDos : public dos::DosMachine {
 public:
  std::vector<uint8_t> file;
  uint8_t open_file(uint8_t* fcb) override {
    fcb[0] = 3;
    open_ = true;
    return dos::kFcbOk;
  }
  uint8_t close_file(uint8_t*) override {
    open_ = false;
    return dos::kFcbOk;
  }
  uint8_t read_sequential(uint8_t* fcb) override {
    const size_t record = fcb[dos::kFcbCurrentRecord] + 128u * (fcb[12] | fcb[13] << 8);
    const size_t at = record * 128;
    if (!open_ || at >= file.size()) return dos::kReadEndOfFile;
    const size_t n = std::min<size_t>(128, file.size() - at);
    std::memset(dta_, 0, 128);
    std::memcpy(dta_, file.data() + at, n);
    if (++fcb[dos::kFcbCurrentRecord] == 128) {
      fcb[dos::kFcbCurrentRecord] = 0;
      if (++fcb[12] == 0) ++fcb[13];
    }
    return n == 128 ? dos::kReadOk : dos::kReadPartial;
  }
  void set_transfer_address(void* area) override { dta_ = static_cast<uint8_t*>(area); }
  void* transfer_address() const override { return dta_; }
  uint8_t current_drive() const override { return 2; }
  void select_drive(uint8_t) override {}
  bool set_current_directory(const std::string&) override { return true; }
  std::string current_directory() const override { return "."; }
  dos::TimeOfDay time_of_day() override {
    seconds_ = (seconds_ + 1) % 86400;
    return {static_cast<uint8_t>(seconds_ / 3600), static_cast<uint8_t>(seconds_ / 60 % 60),
            static_cast<uint8_t>(seconds_ % 60), 0};
  }

 private:
  bool open_ = false;
  uint8_t* dta_ = nullptr;
  unsigned seconds_ = 0;
};

FuzzDos machine;

// Plays the step in the buffers as the driver would, with every wait answered at once.
void play_step() {
  using tutor::state;
  tutor::SHOW_WINDOW();
  for (int words = 0; words < 400; ++words) {
    const uint32_t word = tutor::NEXT_STREAM_WORD();
    if (word == tutor::kStreamExhausted) return;
    if (word == 0x0000) {
      ++state.SEG_INDEX;
      if (tutor::SHOW_PAGE()) return;
      tutor::EXPECT_KEY();
      tutor::APPLY_HILITE();
    } else if (word == 0x001A) {
      if (tutor::REPLAY_STEP()) return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  using tutor::state;
  tutor::reload_module();
  stub_host::bind_module();
  tutor::SWAP_HOOKS();  // the tutorial runs: its key reads go to the host's own routines
  dos::install(&machine);
  machine.file.assign(data + 1, data + size);

  const bool menu = data[0] & 1;
  state.SCREEN_COLS = static_cast<int16_t>(4 + (data[0] >> 1) % 77);
  state.ORIG_ROWS = 25;
  state.ORIG_CELLS = static_cast<int16_t>(25 * state.SCREEN_COLS);
  state.BORDER_ROW = 23;
  state.MENU_PENDING = menu ? tutor::kOn : tutor::kOff;
  state.STEP_INDEX = 0;

  if (!tutor::OPEN_LESSON('A', menu ? '0' : '1')) return 0;
  for (int step = 0; step < 64; ++step) {
    tutor::REWIND_STEP();
    if (!tutor::READ_STEP_HEADER() || !tutor::READ_KEY_BLOCKS()) break;
    if (menu && (!tutor::NARROW_MENU_BLOCK() || !tutor::EXTRACT_PROMPTS())) break;
    if (!tutor::READ_SCREEN_BLOCKS()) break;
    if (menu) {
      tutor::REWIND_STEP();
      tutor::DRAW_FRAME();
      tutor::SHOW_PAGE();
      break;
    }
    play_step();
    ++state.STEP_INDEX;
    if (tutor::is_on(state.LAST_STEP)) break;
  }
  tutor::CLOSE_LESSON();
  return 0;
}
