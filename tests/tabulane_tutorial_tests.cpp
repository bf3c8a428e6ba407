// What the host does for a tutorial: starting it, its notices, ABORT, quitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_module.h"
#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
namespace keys = tabulane::keys;
using tabulane::HostOptions;
using tabulane::Mode;
using tutor_abi::AnyRoutine;
using tutor_abi::HostContext;
using tutor_abi::KeyWords;

// The message stays on row 1 until the next key: Right both moves the pointer and blanks that row,
// which is compared at its full 80 columns.
TEST(TabulaneTutorial, F10WithoutAModuleSaysSoAndBeeps) {
  Tabulane t;
  t.host.press(keys::kTutorial);
  EXPECT_EQ(t.row(1).substr(0, 26), "No tutorial module loaded ");
  EXPECT_EQ(t.host.beep_count(), 1);
  t.host.press(keys::kRight);
  EXPECT_EQ(t.row(1), std::string(80, ' '));
}

// The comparison is with a whole vector, so a second call or a different entry number fails it as
// well as a missing one.
TEST(TabulaneTutorial, F10InvokesEntryTwo) {
  Tabulane t;
  fake::set_names();
  auto descriptor = fake::descriptor();
  t.host.bind_module(descriptor);
  t.host.press(keys::kTutorial);
  EXPECT_EQ(fake::calls, std::vector<int>{tutor_abi::ENTRY_INVOKE});
}

// A tutorial as the host sees it running: its KBREAD vector no longer holds the host's
// reader. Every entry call is recorded, with ERRNUM for entry 7.
struct RunningTutorial {
  // The reader lambda captures nothing because it has to become a plain function pointer, so it
  // reaches the keyboard through the static member, set just before. The entry callback captures
  // this, so the object has to stay where it was built. Entries other than the error notice record
  // -1, which keeps errnums in step with the calls.
  RunningTutorial(HostOptions options = {}) : t(options) {
    fake::set_names();
    descriptor = fake::descriptor();
    t.host.bind_module(descriptor);
    keyboard = &t.kb;
    t.host.vars().KBREAD =
        reinterpret_cast<AnyRoutine>(+[](HostContext) -> KeyWords { return keyboard->read(); });
    fake::on_entry = [this](int entry, HostContext) {
      errnums.push_back(entry == tutor_abi::ENTRY_ERROR_NOTICE ? t.host.vars().ERRNUM : -1);
    };
  }
  Tabulane t;
  tutor_abi::ModuleDescriptor descriptor;
  std::vector<int> errnums;
  // Shared by every instance: the last one constructed decides which keyboard is read, so the
  // tests keep one alive at a time.
  static inline TypingKeyboard* keyboard = nullptr;
};

TEST(TabulaneTutorial, HostErrorsAreNoticedToARunningTutorial) {
  {
    HostOptions options;
    // With room for one cell, "a" fills A1 and Down moves to A2, where storing "b" is refused and
    // raises the error.
    options.cell_room = 1;
    RunningTutorial r(options);
    ASSERT_TRUE(r.t.host.tutorial_running());
    // A leftover value that no check expects: reading 0 in the callback then shows that ERRNUM was
    // written before the notice, not merely left alone.
    r.t.host.vars().ERRNUM = 99;
    r.t.kb.type("a");
    r.t.kb.type(keys::kDown);
    r.t.run("b\r");
    EXPECT_EQ(fake::calls, std::vector<int>{tutor_abi::ENTRY_ERROR_NOTICE});
    EXPECT_EQ(r.errnums, std::vector<int>{0});
  }
  {
    RunningTutorial r;
    r.t.run("/FRmissing\r");
    EXPECT_EQ(fake::calls, std::vector<int>{tutor_abi::ENTRY_ERROR_NOTICE});
    EXPECT_EQ(r.errnums, std::vector<int>{10});
  }
  {
    // Not running: no notice.
    Tabulane t;
    fake::set_names();
    auto descriptor = fake::descriptor();
    t.host.bind_module(descriptor);
    t.run("/FRmissing\r");
    EXPECT_TRUE(fake::calls.empty());
  }
}

TEST(TabulaneTutorial, QuitWhileRunningTerminatesTheTutorialFirst) {
  RunningTutorial r;
  bool running_at_terminate = false;
  // This replaces the callback set by the constructor, so errnums stays empty here. The state is
  // sampled inside the call because afterwards it could no longer show the order; the flag starts
  // false, so a callback that is not reached fails too.
  fake::on_entry = [&](int, HostContext) { running_at_terminate = r.t.host.tutorial_running(); };
  r.t.run("/QY");
  EXPECT_EQ(fake::calls, std::vector<int>{tutor_abi::ENTRY_TERMINATE});
  EXPECT_TRUE(running_at_terminate);
  EXPECT_TRUE(r.t.host.quit_requested());
}

TEST(TabulaneTutorial, AbortReturnsToCallEntryOrTheMainLoopAndTheHostRedraws) {
  Tabulane t;
  fake::set_names();
  auto descriptor = fake::descriptor();
  t.host.bind_module(descriptor);
  bool after_abort = false;
  fake::on_entry = [&](int, HostContext context) {
    // The module draws over the screen, then ends the call chain.
    fake::routine<tutor_abi::EraseRoutine>(tutor_abi::IMP_ERASE)(context, 0, 25);
    // Control does not come back from this call, so the assignment below must not run, while
    // call_entry itself returns normally to the test.
    fake::routine<tutor_abi::AbortRoutine>(tutor_abi::IMP_ABORT)(context);
    after_abort = true;
  };
  t.host.call_entry(tutor_abi::ENTRY_INVOKE);
  EXPECT_FALSE(after_abort);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");  // redrawn
  EXPECT_EQ(t.row(2).substr(0, 9), "        A");

  // From inside a key read of the menu: the menu is abandoned and the main loop goes on
  // with the next key.
  static int reads = 0;
  static TypingKeyboard* keyboard = nullptr;
  reads = 0;
  keyboard = &t.kb;
  t.host.vars().VECTOR[tutor_abi::kVectorKeyReader] =
      reinterpret_cast<AnyRoutine>(+[](HostContext context) -> KeyWords {
        // The abort comes before the keyboard is read, so the key due at this read stays queued
        // for the main loop.
        if (++reads == 2) fake::routine<tutor_abi::AbortRoutine>(tutor_abi::IMP_ABORT)(context);
        return keyboard->read();
      });
  // The main loop takes "/" without this reader; the menu takes W as read 1; read 2 aborts with
  // "x" still waiting. The main loop then stores "x" as a label without raising the count. Had W
  // been left over, the entry would be 'Wx.
  t.run("/Wx\r");
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(t.host.mode(), Mode::ready);
  ASSERT_NE(t.host.worksheet().cell(0, 0), nullptr);
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'x");
}

TEST(TabulaneTutorial, ClearEndsTheMenuInProgress) {
  Tabulane t;
  fake::set_names();
  auto descriptor = fake::descriptor();
  t.host.bind_module(descriptor);
  static TypingKeyboard* keyboard = nullptr;
  keyboard = &t.kb;
  t.host.vars().VECTOR[tutor_abi::kVectorKeyReader] =
      reinterpret_cast<AnyRoutine>(+[](HostContext context) -> KeyWords {
        const KeyWords key = keyboard->read();
        // Unlike ABORT, CLEAR returns here, so F is still handed back to a menu that has just been
        // ended and has to be dropped there. S, x and Return then form the label 'Sx instead of a
        // save under the name x.
        if (key.key == 'F') fake::routine<tutor_abi::VoidRoutine>(tutor_abi::IMP_CLEAR)(context);
        return key;
      });
  t.run("/FSx\r");
  EXPECT_EQ(t.host.vars().LASTFILE[0], 0);  // nothing saved
  EXPECT_EQ(t.host.mode(), Mode::ready);
  ASSERT_NE(t.host.worksheet().cell(0, 0), nullptr);  // the keys after went to the sheet
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'Sx");
}

TEST(TabulaneTutorial, ExitEndsTheMainLoop) {
  Tabulane t;
  t.bind_all();
  t.kb.type("ab");
  // EXIT is called before run(), so the request has to outlast the call and be honoured before the
  // first key is read: both typed keys are still there.
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_EXIT)(&t.host);
  t.host.run();
  EXPECT_EQ(t.kb.left(), 2u);
}

TEST(TabulaneTutorial, TheLinkedModuleStartsAndLeavesAtTheDiskPrompt) {
  HostOptions options;
  // Declared before the host so that the folder is removed after the host is gone; its path must
  // be in the options before the host is constructed.
  TempDir lessons;
  options.system_dir = lessons.path.string();
  Tabulane t(options);
  tutor::reload_module();
  t.host.bind_module(MODULE_DESCRIPTOR);
  // A nonzero value set before the start, so that the check at the end can tell whether it
  // survived the tutorial.
  t.host.vars().AUTONAME = 1;
  std::string prompt_row;
  // press() returns only after the tutorial has ended and the host has redrawn, so the prompt has
  // to be caught while it is up. The last row seen while running is the one kept.
  t.host.set_video_sync_listener([&] {
    if (t.host.tutorial_running()) prompt_row = t.row(23);
  });
  // Queued before F10 because the tutorial reads its keys inside press(); this Escape is what
  // leaves the prompt.
  t.kb.type(keys::kEscape);
  t.host.press(keys::kTutorial);
  EXPECT_NE(prompt_row.find("Then press [RETURN] to continue."), std::string::npos) << prompt_row;
  EXPECT_FALSE(t.host.tutorial_running());
  EXPECT_EQ(t.host.vars().AUTONAME, 1);
  EXPECT_EQ(t.host.vars().LASTFILE[0], 0);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");  // the host's screen is back
}

}  // namespace
