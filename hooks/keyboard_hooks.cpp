// KBREAD_HOOK types for the user: it hands the host the step's stream words one per read,
// and runs the lesson driver where the lesson has something to do. KBWAIT_HOOK answers
// the host's polls for a waiting key.
#include "hooks/keyboard_hooks.h"

#include <optional>

#include "engine/driver.h"
#include "hooks/hook_table.h"
#include "hooks/output_filter.h"
#include "host/boundary.h"
#include "host/byte_order.h"
#include "host/host_services.h"
#include "host/module_state.h"
#include "lesson/stream_words.h"

namespace tutor {

namespace {

using tutor_abi::key::kEscape;

constexpr uint16_t kAuxWord = 0xFFFE;
constexpr uint8_t kPollsPerReport = 5;

}  // namespace

CursorMark SAVE_CURSOR_MARK() {
  CursorMark saved;
  saved.cursx = host::CURSX();
  saved.cursy = host::CURSY();
  saved.markx = host::MARKX();
  saved.marky = host::MARKY();
  return saved;
}

void RESTORE_CURSOR_MARK(const CursorMark& saved) {
  host::MARKY() = saved.marky;
  host::MARKX() = saved.markx;
  host::CURSY() = saved.cursy;
  host::CURSX() = saved.cursx;
}

uint16_t TRANSLATE_KEY(uint16_t key) {
  if (key != stream::kTranslated) return key;
  return (host::GDMODE() != 0 && host::GDSWAP() == 1) ? 0x0000 : 0x0058;
}

namespace {

enum class KeySource { stream, driver, start_escape };

// Where the host's next key comes from, tested in this order.
KeySource key_source() {
  if (is_on(state.MENU_PENDING)) return KeySource::stream;
  if (is_on(state.ON_YOUR_OWN)) return KeySource::driver;
  if (state.START_ESCAPES != 0) return KeySource::start_escape;
  return KeySource::stream;
}

// Takes the next stream word as a key for the host; none at a driver word (left unread, for
// the driver to take) or where the stream has no more words.
std::optional<uint16_t> take_stream_key() {
  if (!stream_word_readable(state.STREAM_NEXT)) return std::nullopt;
  const uint16_t word = load_word(state.KEY_STREAM.data() + state.STREAM_NEXT);
  if (stream::is_driver_word(word)) return std::nullopt;
  state.STREAM_NEXT = static_cast<uint16_t>(state.STREAM_NEXT + 2);
  return word;
}

}  // namespace

tutor_abi::KeyWords KBREAD_HOOK(tutor_abi::HostContext) {
  const CursorMark saved = SAVE_CURSOR_MARK();
  uint16_t key = 0;
  switch (key_source()) {
    case KeySource::start_escape:
      // Neither read from the stream nor translated.
      --state.START_ESCAPES;
      state.PROT_END = kSingleProtectedPosition;
      state.PROT_START = kSingleProtectedPosition;
      key = kEscape;
      break;
    case KeySource::stream:
      if (const std::optional<uint16_t> word = take_stream_key()) {
        key = TRANSLATE_KEY(*word);
        break;
      }
      [[fallthrough]];
    case KeySource::driver:
      DEFERRED_REDISPLAY();
      key = TRANSLATE_KEY(LESSON_DRIVER());
      break;
  }
  state.POLL_COUNT = kPollsPerReport;
  if (is_on(state.ABORT_PENDING)) {
    state.ABORT_PENDING = kOff;
    host::ABORT();
  }
  if (is_on(state.ON_YOUR_OWN)) state.FILTER_OFF = kOff;
  RESTORE_CURSOR_MARK(saved);
  return {key, kAuxWord};
}

tutor_abi::KeyWords KBWAIT_HOOK(tutor_abi::HostContext context) {
  if (is_on(state.ON_YOUR_OWN)) {
    DEFERRED_REDISPLAY();
    return host_key_reader(SLOT_KBWAIT)(context);
  }
  if (--state.POLL_COUNT != 0) return {tutor_abi::kNoKey, tutor_abi::kNoKey};
  state.POLL_COUNT = kPollsPerReport;
  // The second unread word; none when it lies past the stream's storage.
  const uint16_t second = static_cast<uint16_t>(state.STREAM_NEXT + 2);
  if (second + 2 > kKeyStreamBytes) return {tutor_abi::kNoKey, tutor_abi::kNoKey};
  const uint16_t word = TRANSLATE_KEY(load_word(state.KEY_STREAM.data() + second));
  return {word, word};
}

}  // namespace tutor
