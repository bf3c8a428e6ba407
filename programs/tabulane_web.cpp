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

#include "dos/posix_dos.h"
#include "host/abi.h"
#include "tabulane/file_store.h"
#include "tabulane/frontend/browser.h"
#include "tabulane/frontend/screen_image.h"
#include "tabulane/host.h"
#include "tabulane/sheet/worksheet.h"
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
std::string g_answer;  // what the last call from the page returns, kept until the next

}  // namespace

extern "C" {

// A worksheet file from the user's computer, put into the worksheet folder through the
// same checks and the same safe writer as a save: a DOS name, a sound worksheet, never
// over a lesson or a link. "" when it is there; "exists" when a file of that name is there
// and `replace` is 0; else why not.
EMSCRIPTEN_KEEPALIVE const char* tabulane_import_worksheet(const char* name, const uint8_t* bytes,
                                                           int length, int replace) {
  const std::string_view text(reinterpret_cast<const char*>(bytes),
                              static_cast<size_t>(length < 0 ? 0 : length));
  const WorksheetFolders folders{kWorksheetFolder, kWorksheetFolder, kLessonsFolder};
  const SaveTarget target = save_target(folders, name, "WKS");
  if (!target.error.empty()) return (g_answer = target.error).c_str();
  if (target.null_device)
    return (g_answer = std::string(name) + " is a device, not a file").c_str();
  if (text.size() > kMaxWorksheetFileBytes) return (g_answer = target.name + ": too large").c_str();
  Worksheet check;
  std::optional<std::string> problem = cut_short(text);
  if (!problem) problem = check.load(text);
  if (problem) return (g_answer = target.name + ": " + *problem).c_str();
  if (target.exists && !replace) return "exists";
  if (const auto failure = save_file(target, text)) return (g_answer = *failure).c_str();
  if (g_screen) g_screen->flush();  // into the browser's storage now
  g_answer.clear();
  return (g_answer = "").c_str();
}

// Whether the worksheet has changes not saved: leaving the page would lose them.
EMSCRIPTEN_KEEPALIVE int tabulane_unsaved() {
  return g_host && g_host->worksheet().changed() ? 1 : 0;
}

// The page is being hidden or left: unsaved work goes into its recovery copy, offered at
// the next visit, and towards the browser's storage.
EMSCRIPTEN_KEEPALIVE void tabulane_keep_unsaved_work() {
  if (!g_host) return;
  g_host->write_recovery_copy();
  if (g_screen) g_screen->flush();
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
