// The host's three entries into the tutorial: starting it, ending it, and error notices.
#pragma once

namespace tutor {

// The user starts the tutorial. Refuses while it runs; otherwise installs the hooks, saves
// the host state the tutorial changes, checks the screen, the worksheet and the lesson
// disk, and runs the main menu. Returns to the host, or ends in the host's ABORT.
void INVOKE();
// INVOKE's opening, before its checks: the screen's geometry taken into the state (the
// window starts below the screen), the hooks in, the host's autoname off, its disk state
// saved and the lessons' folder made current. EXIT_PATH undoes it.
void TAKE_OVER_HOST();
// The host ends the tutorial.
void TERMINATE();
// The host reports an error in ERRNUM: kErrorFileNotFound (a lesson's worksheet file is
// missing) and kErrorMemoryFull abandon the lesson for the main menu; other numbers are
// ignored.
void ERROR_NOTICE();

}  // namespace tutor
