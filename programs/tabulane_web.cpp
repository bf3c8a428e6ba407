// The browser edition's program: Tabulane with the tutorial module linked in, on the page's
// xterm.js terminal (tabulane/frontend/browser.h). The page's script (frontend/web) mounts
// the worksheet folder from the browser's storage before this starts; the compiled course
// is preloaded, read-only, into the lessons folder.

#include <emscripten.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/posix_dos.h"
#include "host/abi.h"
#include "tabulane/file_store.h"
#include "tabulane/frontend/browser.h"
#include "tabulane/frontend/screen_image.h"
#include "tabulane/host.h"
#include "tabulane/sheet/worksheet.h"
#include "text/cp437.h"
#include "text/keys.h"

// The module linked into this program, found by the name a module file exports it under
// and bound as a module file is: through its descriptor, entry table and import table.
extern "C" tutor_abi::ModuleDescriptor MODULE_DESCRIPTOR;

namespace {

using namespace tabulane;

constexpr char kLessonsFolder[] = "/lessons";
constexpr char kWorksheetFolder[] = "/worksheets";

Host* g_host = nullptr;
BrowserScreen* g_screen = nullptr;

// A worksheet file from the user's computer, waiting for the program's turn to be opened.
struct OfferedWorksheet {
  int id;
  std::string name;
  std::string bytes;
  bool replace;
};
std::vector<OfferedWorksheet> g_offered;
bool g_keep_unsaved_work = false;  // the page is being hidden or left

// clang-format off
EM_JS(void, page_worksheet_opened, (int id, const char* answer), {
  tabulanePage.worksheetOpened(id, UTF8ToString(answer));
});
// clang-format on

// Puts an offered file into the worksheet folder through the same checks and the same
// safe writer as a save: a DOS name, a sound worksheet, never over a lesson or a link.
// "" when it is there; "exists" when a file of that name is there and `replace` is not
// set; else why not.
std::string open_worksheet(const OfferedWorksheet& offered) {
  const WorksheetFolders folders{kWorksheetFolder, kWorksheetFolder, kLessonsFolder};
  const SaveTarget target = save_target(folders, offered.name, "WKS");
  if (!target.error.empty()) return target.error;
  if (target.null_device) return offered.name + " is a device, not a file";
  if (offered.bytes.size() > kMaxWorksheetFileBytes) return target.name + ": too large";
  Worksheet check;
  std::optional<std::string> problem = cut_short(offered.bytes);
  if (!problem) problem = check.load(offered.bytes);
  if (problem) return target.name + ": " + *problem;
  if (target.exists && !offered.replace) return "exists";
  if (const auto failure = save_file(target, offered.bytes)) return *failure;
  return "";
}

// A text for the page, which takes UTF-8: a worksheet line quoted in an answer may hold
// bytes that are no UTF-8, shown as the screen would show them, in code page 437.
std::string page_text(std::string_view text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    if (const auto decoded = decode_utf8(text, at)) {
      shown.append(text.substr(at, decoded->length));
      at += decoded->length;
    } else {
      append_utf8(shown, cp437_to_unicode(static_cast<uint8_t>(text[at])));
      ++at;
    }
  }
  return shown;
}

// What the page asked for while the program waited, done after the wait, never from the
// page's own calls: a file write may wait, which the program can do only on its own stack
// (a wait begun inside a call from the page traps).
void run_page_errands() {
  for (OfferedWorksheet& offered : std::exchange(g_offered, {})) {
    const std::string answer = open_worksheet(offered);
    if (answer.empty() && g_screen) g_screen->flush();  // into the browser's storage now
    page_worksheet_opened(offered.id, page_text(answer).c_str());
  }
  if (std::exchange(g_keep_unsaved_work, false) && g_host) {
    // Unsaved work into its recovery copy, offered at the next visit, and towards the
    // browser's storage.
    g_host->write_recovery_copy();
    if (g_screen) g_screen->flush();
  }
}

}  // namespace

extern "C" {

// The page offers a file from the user's computer as worksheet `name`; its answer comes
// back through tabulanePage.worksheetOpened(id, answer) once the program has had its turn.
EMSCRIPTEN_KEEPALIVE void tabulane_offer_worksheet(int id, const char* name, const uint8_t* bytes,
                                                   int length, int replace) {
  g_offered.push_back({id, name ? name : "",
                       std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<size_t>(length < 0 ? 0 : length)),
                       replace != 0});
}

// Whether the worksheet has changes not saved: leaving the page would lose them.
EMSCRIPTEN_KEEPALIVE int tabulane_unsaved() {
  return g_host && g_host->worksheet().changed() ? 1 : 0;
}

// The page is being hidden or left: unsaved work goes into its recovery copy.
EMSCRIPTEN_KEEPALIVE void tabulane_keep_unsaved_work() {
  g_keep_unsaved_work = true;
}

}  // extern "C"

int main() {
  // The usual mask: Emscripten starts with 0777, which would leave every file the safe
  // writer makes with no permission at all, unreadable even to Tabulane itself.
  ::umask(022);
  BrowserScreen screen;
  BrowserKeyboard keyboard(screen);
  dos::PosixDos dos(kWorksheetFolder, 2);  // drive C
  dos.set_sleeper(sleep_on_page_until);
  // A pause reads the clock: the screen is shown as it starts.
  dos.set_clock_listener([&screen] { screen.flush(); });
  HostOptions options;
  options.system_dir = kLessonsFolder;
  options.recovery_copies = true;
  Host host(options, keyboard, dos);
  host.bind_module(MODULE_DESCRIPTOR);
  g_host = &host;
  g_screen = &screen;
  screen.set_kept_folder(kWorksheetFolder);
  keyboard.set_idle_action([&host] { host.keep_recovery_copy(); });
  keyboard.set_after_wait_action(run_page_errands);
  host.set_video_sync_listener([&] { screen.note_change(screen_image(host), host.beep_count()); });
  screen.note_change(screen_image(host), host.beep_count());
  // The page opens at the tutorial's main menu, as `tabulane --tutorial` does.
  try {
    host.press(keys::kTutorial);
    host.run();
  } catch (const EndOfInput&) {
  }
  screen.flush();
  g_host = nullptr;
  EM_ASM({ tabulanePage.ended(); });
  return 0;
}
