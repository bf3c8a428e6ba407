// A recorder for lesson authors: the author performs an operation in Tabulane and the
// recorder writes a lesson source skeleton that performs it again. Each step is one stop
// the author marked with F7 (which the host never sees while recording) or, where no
// stop is marked, one stored entry or one finished menu command. A step shows a
// placeholder page naming what it does, waits for the step's first key, types the keys
// the author typed, and ends on a second placeholder page.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tabulane/host.h"
#include "tabulane/keyboard.h"

namespace tabulane {

inline constexpr uint16_t kStopMarkKey = 0x196;  // F7

class LessonRecorder {
 public:
  // The host whose keys are recorded; its state tells where entries and commands end.
  void set_host(const Host* host) { host_ = host; }

  // A key the host is about to act on. Keys read while the tutorial runs are not part of
  // the author's operation and are left out.
  void key_taken(uint16_t key);
  // F7: the keys so far make a step.
  void mark_stop();
  // The run has ended: the host's state after the last key. The host is not used after.
  void finish();

  // The lesson source; its steps, at most 99 and each within the key stream's room.
  // Throws std::runtime_error when nothing was recorded or the steps do not fit a lesson.
  std::string lesson_source() const;
  size_t keys_recorded() const { return keys_.size(); }

 private:
  struct Key {
    uint16_t key;
    Mode mode_before;  // the host's mode as the key reached it
    int column_before, row_before;
  };
  struct Step {
    size_t first, end;  // keys_[first, end)
  };
  Mode mode_after(size_t index) const;
  // When the last key stored a value entry, keeps the entry as the host stored it.
  void note_stored_value();
  std::vector<Step> automatic_steps(size_t first, size_t end) const;
  std::vector<Step> steps() const;
  std::string describe(const Step& step) const;

  const Host* host_ = nullptr;
  std::vector<Key> keys_;
  std::vector<size_t> stops_;  // key counts at each F7
  // By the index of the key that stored it: a value entry as the host stored it (with its
  // references and functions in capitals), which is what the learner will see.
  std::map<size_t, std::string> stored_values_;
  Mode final_mode_ = Mode::ready;
  int final_column_ = 0, final_row_ = 0;
};

// The keyboard in front of the real one while recording: every key the host takes goes
// to the recorder; F7 marks a stop and goes no further.
class RecordingKeyboard : public Keyboard {
 public:
  RecordingKeyboard(Keyboard& inner, LessonRecorder& recorder)
      : inner_(inner), recorder_(recorder) {}
  tutor_abi::KeyWords read() override;
  tutor_abi::KeyWords poll() override;
  uint8_t lock_state() const override { return inner_.lock_state(); }
  void set_host(const Host* host) { host_ = host; }

 private:
  bool recording() const { return host_ && !host_->tutorial_running(); }
  Keyboard& inner_;
  LessonRecorder& recorder_;
  const Host* host_ = nullptr;
};

// Why a lesson skeleton cannot be written under `path`, or nullopt: a menu's name
// (TUTOR_X0, TUTOR_00) would make lsnc and the tutorial take the lesson for a menu.
std::optional<std::string> lesson_name_problem(const std::string& path);

}  // namespace tabulane
