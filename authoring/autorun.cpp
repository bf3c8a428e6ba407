#include "authoring/autorun.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

#include "dos/fcb_files.h"
#include "dos/virtual_dos.h"
#include "storage/safe_file.h"
#include "tabulane/frontend/asciicast.h"
#include "tabulane/frontend/headless.h"
#include "text/keys.h"
#include "tools/lesson_format/key_text.h"

namespace tabulane {
namespace {

namespace fs = std::filesystem;

constexpr char kMenuLesson = '0';
constexpr LessonId kMainMenu{'0', '0'};
// Waits a lesson may meet beyond its plan (refused answers, prompts after errors) before
// the run is taken as stuck and ended.
constexpr size_t kSpareReadsPerLesson = 64;

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What the tutorial did through the DOS layer, as the host sees it.
struct DosEvent {
  enum class Kind { opened, open_failed, read_failed };
  Kind kind;
  LessonId id;
};

std::optional<LessonId> lesson_file_id(const uint8_t* fcb) {
  const auto name = dos::fcb_file_name(fcb);
  if (!name || name->size() != 12 || name->rfind("TUTOR_", 0) != 0 || name->substr(8) != ".LSN") {
    return std::nullopt;
  }
  return LessonId{(*name)[6], (*name)[7]};
}

// The deterministic DOS, passing every call through and telling the driver about the
// lesson files opened, missing and failing.
class ObservingDos : public dos::DosMachine {
 public:
  ObservingDos(dos::DosMachine& inner, std::function<void(const DosEvent&)> listener)
      : inner_(inner), listener_(std::move(listener)) {}

  uint8_t open_file(uint8_t* fcb) override {
    const auto id = lesson_file_id(fcb);
    const uint8_t result = inner_.open_file(fcb);
    if (id) {
      last_opened_ = *id;
      listener_(
          {result == dos::kFcbOk ? DosEvent::Kind::opened : DosEvent::Kind::open_failed, *id});
    }
    return result;
  }
  uint8_t close_file(uint8_t* fcb) override { return inner_.close_file(fcb); }
  uint8_t read_sequential(uint8_t* fcb) override {
    const uint8_t result = inner_.read_sequential(fcb);
    if (result != dos::kReadOk && result != dos::kReadPartial) {
      listener_({DosEvent::Kind::read_failed, last_opened_});
    }
    return result;
  }
  void set_transfer_address(void* area) override { inner_.set_transfer_address(area); }
  void* transfer_address() const override { return inner_.transfer_address(); }
  uint8_t current_drive() const override { return inner_.current_drive(); }
  void select_drive(uint8_t drive) override { inner_.select_drive(drive); }
  bool set_current_directory(const std::string& path) override {
    return inner_.set_current_directory(path);
  }
  std::string current_directory() const override { return inner_.current_directory(); }
  dos::TimeOfDay time_of_day() override { return inner_.time_of_day(); }

 private:
  dos::DosMachine& inner_;
  std::function<void(const DosEvent&)> listener_;
  LessonId last_opened_;
};

// The deterministic DOS as an autorun uses it: disk files are handled as the real
// machine handles them. A file is read through the handle its open made, not reopened
// for every 128-byte record, and a file opened before is opened again from what was kept
// for its name while that name still leads to the same unchanged file (one stat instead
// of an open, a stat, a read and a close). A kept file's bytes are kept too, so its
// records are copies whatever order they are read in. The driver reads the plans and
// menus through here as well (file_bytes()), so each lesson file is read once in a run,
// for both. No directory watch vouches for the kept files, as the real machine's does: a
// run is too short for one to pay (a course's stats cost less than adding the watches,
// and closing one makes the process's exit wait for the kernel, about 0.7 ms). The
// autorun adds no in-memory files, which the kept files would otherwise hide, and injects
// no read faults.
class AutorunDos : public dos::VirtualDos {
 public:
  using VirtualDos::VirtualDos;

  // The bytes of file `name` (a DOS name, upper case) in `folder`, found as the tutorial's
  // open of it there finds it, and kept for that open. nullopt: no such file, or it
  // cannot be read.
  std::optional<std::vector<uint8_t>> file_bytes(const std::string& folder,
                                                 const std::string& name) {
    // Named as a move there would name it; looked up once, as the plans ask one folder.
    if (folder != asked_folder_) {
      const std::optional<fs::path> directory =
          dos::existing_directory(current_directory(), folder);
      asked_folder_ = folder;
      resolved_folder_ = directory ? directory->string() : "";
    }
    const std::optional<dos::OpenFile> found = find_in(resolved_folder_, name);
    if (!found || !found->disk) return std::nullopt;
    const auto kept = bytes_.find(found->disk.get());
    if (kept != bytes_.end()) return kept->second;
    return whole(*found->disk);
  }

  // The tutorial moves to the lessons folder before every open, mostly from the lessons
  // folder itself: a move to the folder already current leaves the machine as it is, so
  // it is not checked again. (Were that folder removed since, the move would fail and
  // change nothing either; the host does not read the answer.)
  bool set_current_directory(const std::string& path) override {
    if (!path.empty() && path == current_directory()) return true;
    return VirtualDos::set_current_directory(path);
  }

 protected:
  std::optional<dos::OpenFile> find_file(const std::string& name) override {
    return find_in(current_directory(), name);
  }

  std::optional<size_t> read_record(const dos::OpenFile& file, uint32_t record_number,
                                    std::span<uint8_t, dos::kFcbRecordBytes> out) override {
    if (file.disk_path.empty() || !file.disk) {
      return VirtualDos::read_record(file, record_number, out);
    }
    const uint64_t offset = uint64_t{record_number} * dos::kFcbRecordBytes;
    const auto kept = bytes_.find(file.disk.get());
    if (kept == bytes_.end()) return file.disk->read_at(offset, out);  // no longer kept
    const std::vector<uint8_t>& bytes = kept->second;
    if (offset >= bytes.size()) return 0;
    const size_t count = std::min<size_t>(out.size(), bytes.size() - offset);
    std::memcpy(out.data(), bytes.data() + offset, count);
    return count;
  }

 private:
  static constexpr size_t kKeptFiles = 64;  // more than a course's menus and lessons
  static constexpr uint32_t kKeptBytes = 1u << 20;

  // The file `name` in `folder` (normalised as the current directory is), kept when it is
  // a disk file under its upper-case spelling: a name found by listing is searched for
  // again, as the folder may hold another spelling that sorts first.
  std::optional<dos::OpenFile> find_in(const std::string& folder, const std::string& name) {
    if (folder.empty()) return std::nullopt;
    const std::string key = folder + '/' + name;
    const auto kept = kept_.find(key);
    if (kept != kept_.end()) {
      const dos::OpenFile& file = kept->second;
      if (file.disk->still_at(file.disk_path)) return file;
      bytes_.erase(file.disk.get());
      kept_.erase(kept);
    }
    std::optional<dos::OpenFile> found = dos::find_disk_file(folder, name);
    if (found && found->disk && found->disk_path.filename() == name &&
        found->size_bytes <= kKeptBytes) {
      std::optional<std::vector<uint8_t>> bytes = whole(*found->disk);
      if (bytes && bytes->size() == found->size_bytes) {
        if (kept_.size() >= kKeptFiles) kept_.clear(), bytes_.clear();
        kept_.emplace(key, *found);
        bytes_.emplace(found->disk.get(), std::move(*bytes));
      }
    }
    return found;
  }

  // The whole file, read past the chunk the file keeps for record reads (the bytes are
  // kept here), into a buffer used again for every file.
  std::optional<std::vector<uint8_t>> whole(const dos::DiskFile& file) {
    const size_t size = static_cast<size_t>(file.size_bytes());
    if (size == 0) return std::vector<uint8_t>{};
    // A read of more than the chunk goes straight to the file; a byte more than the size
    // shows a file that grew.
    read_buffer_.resize(std::max(size + 1, kDirectReadBytes));
    const std::optional<size_t> got = file.read_at(0, read_buffer_);
    if (!got) return std::nullopt;
    return std::vector<uint8_t>(read_buffer_.begin(),
                                read_buffer_.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  static constexpr size_t kDirectReadBytes = 8192 + 1;

  std::map<std::string, dos::OpenFile> kept_;  // by "folder/DOS name"
  // The bytes of each kept file, as they were when it was kept. An entry lives only as
  // long as the kept file holds its handle, so the key is never another file's.
  std::map<const dos::DiskFile*, std::vector<uint8_t>> bytes_;
  std::vector<uint8_t> read_buffer_;
  std::string asked_folder_, resolved_folder_;  // file_bytes()'s last folder, and its name
};

std::vector<LessonId> chosen_lessons(const std::vector<std::string>& names, LessonFolder& folder) {
  const std::vector<LessonId> listed = folder.listed();
  if (names.empty()) return listed;
  std::vector<LessonId> chosen;
  for (const std::string& name : names) {
    if (name.empty() || name.size() > 2 || !std::isalnum(static_cast<unsigned char>(name[0])) ||
        (name.size() == 2 && !std::isgraph(static_cast<unsigned char>(name[1])))) {
      throw std::invalid_argument("'" + name +
                                  "' is not a lesson (a topic letter and a lesson: B2)");
    }
    const char topic = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (name.size() == 2) {
      chosen.push_back(
          {topic, static_cast<char>(std::toupper(static_cast<unsigned char>(name[1])))});
      continue;
    }
    bool any = false;
    for (const LessonId& id : listed) {
      if (id.topic == topic) chosen.push_back(id), any = true;
    }
    if (!any) chosen.push_back({topic, kMenuLesson});  // a topic no menu lists: fails visibly
  }
  return chosen;
}

// The keyboard of an autorun: every key it gives is the driver's answer to the wait in
// progress. It keeps the scripted keyboard's model of typing (a key counts as typed only
// once the program waits for it), so the tutorial's draining of typed-ahead keys before a
// prompt throws nothing away.
class AnsweringKeyboard : public Keyboard {
 public:
  explicit AnsweringKeyboard(std::function<uint16_t()> answer) : answer_(std::move(answer)) {}

  // Called once for each key, as the program first sees it: taken by a read, or found by
  // a poll.
  void set_seen_listener(std::function<void(uint16_t)> listener) { seen_ = std::move(listener); }

  tutor_abi::KeyWords read() override {
    if (!pending_) pending_ = answer_();
    const uint16_t key = *pending_;
    if (!seen_key_ && seen_) seen_(key);
    pending_.reset();
    typed_ = false;
    seen_key_ = false;
    return {key, key};
  }
  tutor_abi::KeyWords poll() override {
    if (!pending_) pending_ = answer_();
    if (!typed_) {
      typed_ = true;  // the program waits: now the key is typed
      return {tutor_abi::kNoKey, tutor_abi::kNoKey};
    }
    if (!seen_key_ && seen_) seen_(*pending_);
    seen_key_ = true;
    return {*pending_, *pending_};
  }

 private:
  std::function<uint16_t()> answer_;
  std::function<void(uint16_t)> seen_;
  std::optional<uint16_t> pending_;
  bool typed_ = false;
  bool seen_key_ = false;  // the pending key has been reported to seen_
};

class Driver {
 public:
  Driver(const AutorunOptions& options, AutorunDos& dos, LessonFolder& folder,
         std::vector<LessonId> targets)
      : options_(options), virtual_dos_(dos), lessons_dir_(options.host.system_dir) {
    for (const LessonId& id : targets) {
      AutorunLesson lesson;
      lesson.id = id;
      results_.push_back(lesson);
      plans_.push_back(folder.plan(id));
      if (plans_.back()) results_.back().step_total = plans_.back()->stated_total;
    }
    const auto main_menu = folder.menu(kMainMenu);
    if (!main_menu) {
      throw std::invalid_argument("no main menu (TUTOR_00.LSN) in " + lessons_dir_.string());
    }
    leave_choice_ = static_cast<uint16_t>(static_cast<uint8_t>(main_menu->high));
  }

  AutorunResult run() {
    ObservingDos dos(virtual_dos_, [this](const DosEvent& event) { on_dos(event); });
    clock_start_ = virtual_dos_.peek_time();
    AnsweringKeyboard keyboard([this] {
      ++answers_;
      try {
        return answer();
      } catch (const EndOfInput&) {
        if (options_.on_wait) options_.on_wait(*host_, std::nullopt);
        throw;
      }
    });
    if (options_.on_wait) {
      keyboard.set_seen_listener([this](uint16_t key) { options_.on_wait(*host_, key); });
    }
    Host host(options_.host, keyboard, dos);
    host_ = &host;
    if (options_.module_descriptor) {
      host.bind_module(*options_.module_descriptor);
    } else {
      host.load_module_file(options_.module_path);
    }
    host.set_text_dump_listener([this](int cell, int length) { on_text_dump(cell, length); });
    host.set_video_sync_listener([this] { on_sync(); });
    if (options_.on_start) options_.on_start(host);

    try {
      host.press(keys::kTutorial);
      host.run();
    } catch (const EndOfInput&) {
      // The run has ended: every lesson played, or the tutorial stuck.
    }
    // Keys of the lesson's own that chose Quit Yes ended Tabulane, and the run with it.
    if (host.quit_requested() && phase_ == Phase::in_lesson && have_current() &&
        !lesson().reached_end && lesson().refusal.empty()) {
      lesson().refusal = "its keys quit Tabulane";
    }
    if (options_.on_sync) options_.on_sync(host, seconds());
    host_ = nullptr;
    AutorunResult result{results_};
    result.tutorial_left = !host.tutorial_running();
    return result;
  }

 private:
  bool have_current() const { return current_ < results_.size(); }
  AutorunLesson& lesson() { return results_[current_]; }

  // --- what the host sees ---

  void on_dos(const DosEvent& event) {
    events_.push_back(event);
    if (!have_current() || !begun_) return;
    if (event.kind == DosEvent::Kind::open_failed) ++lesson().missing_files;
    if (event.kind == DosEvent::Kind::read_failed) ++lesson().read_errors;
    if (event.kind == DosEvent::Kind::opened && phase_ == Phase::lesson_chosen &&
        event.id == lesson().id) {
      // The lesson's pages come before its first wait: follow them from here.
      phase_ = Phase::in_lesson;
      wait_index_ = 0;
      step_ = 1;
      step_pages_ = 0;
      next_page_cell_ = -1;
      replay_pages_left_ = 0;
      answered_expected_ = false;
    }
  }

  void on_text_dump(int cell, int length) {
    if (phase_ != Phase::in_lesson) return;
    // Pages of a step follow one another on the screen, each where the last one ended. A
    // replay starts again at the step's first page and shows every page revealed so far.
    if (replay_pages_left_ > 0) {
      --replay_pages_left_;
      return;
    }
    if (step_pages_ > 0 && cell == step_origin_ && next_page_cell_ != step_origin_) {
      replay_pages_left_ = step_pages_ - 1;
      return;
    }
    if (cell < next_page_cell_) return;
    if (step_pages_ == 0) step_origin_ = cell;
    next_page_cell_ = cell + length;
    ++step_pages_;
    ++lesson().pages;
    if (!options_.screens_dir.empty()) write_screen();
  }

  void on_sync() {
    const bool in_error = host_->mode() == Mode::error;
    if (in_error && !host_in_error_ && have_current() && begun_) {
      lesson().host_errors.push_back(host_->error_message());
    }
    host_in_error_ = in_error;
    if (options_.on_sync) options_.on_sync(*host_, seconds());
  }

  double seconds() const {
    return scripted_seconds(clock_start_, virtual_dos_.peek_time(), answers_);
  }

  // Written whole under its name, never through a link planted there. A lesson character
  // that is not a letter or digit (a menu's range may hold any) is written in hex.
  void write_screen() {
    std::string id;
    for (const char c : lesson().id.name()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "x%02X", static_cast<unsigned char>(c));
      id += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string(hex);
    }
    char name[48];
    std::snprintf(name, sizeof name, "%s-%02d-%d.txt", id.c_str(), step_, step_pages_);
    const fs::path dir(options_.screens_dir);
    std::error_code error;
    fs::create_directories(dir, error);
    if (const auto failure = storage::write_file_safely(dir, name, host_->screen_text())) {
      throw std::runtime_error("cannot write screen file " + (dir / name).string() + ": " +
                               *failure);
    }
  }

  // The text the tutorial shows in reverse video on the line above the window's border,
  // where it says why it will not go on.
  std::string message_above_border() const {
    const int row = host_->rows() - 3;
    const std::string map = host_->attribute_map();
    const size_t width = static_cast<size_t>(host_->cols()) + 1;
    std::string text;
    const auto& video = host_->video();
    for (int c = 0; c < host_->cols(); ++c) {
      if (map[static_cast<size_t>(row) * width + static_cast<size_t>(c)] != 'R') continue;
      text += static_cast<char>(video[static_cast<size_t>(row * host_->cols() + c) * 2]);
    }
    return trimmed(text);
  }

  // --- the answers ---

  enum class Phase {
    starting,
    topic_chosen,   // a topic answered at the main menu
    main_menu,      // the main menu waits again for a choice
    lesson_chosen,  // a lesson answered at its topic's menu
    in_lesson,
    lesson_over,  // on the way back to the main menu
    leaving,
  };

  void finish_current() {
    if (have_current() && begun_) finished_ = true;
  }

  uint16_t answer() {
    if (!host_->tutorial_running() || phase_ == Phase::leaving) throw EndOfInput();
    if (++reads_this_lesson_ > reads_allowed_) {
      // Stuck: no lesson gets this many waits.
      if (have_current() && begun_ && lesson().refusal.empty()) {
        lesson().refusal = "stuck: more waits than its file explains";
      }
      finish_current();
      throw EndOfInput();
    }
    std::vector<DosEvent> events;
    events.swap(events_);

    const bool failed = std::any_of(events.begin(), events.end(), [](const DosEvent& e) {
      return e.kind != DosEvent::Kind::opened;
    });
    if (failed) {
      // A missing file or a failed read: the tutorial says so and waits for a key.
      // [ESCAPE] takes it back towards the main menu.
      finish_current();
      if (phase_ != Phase::starting) phase_ = Phase::lesson_over;
      return keys::kEscape;
    }
    std::optional<LessonId> opened;
    for (const DosEvent& e : events) opened = e.id;
    if (opened && *opened == kMainMenu) return at_main_menu();
    if (opened && opened->lesson == kMenuLesson) {
      if (phase_ == Phase::topic_chosen && !finished_ && opened->topic == lesson().id.topic) {
        phase_ = Phase::lesson_chosen;
        return static_cast<uint8_t>(lesson().id.lesson);
      }
      finish_current();
      phase_ = Phase::lesson_over;
      return keys::kEscape;  // back to the main menu
    }

    switch (phase_) {
      case Phase::in_lesson:
        return in_lesson();
      case Phase::topic_chosen: {
        // No topic menu opened: the tutorial refused the topic, or the choice was none.
        const std::string message = message_above_border();
        lesson().refusal = message.empty() ? "not a choice of the main menu" : message;
        finish_current();
        if (message.empty()) return at_main_menu();
        phase_ = Phase::main_menu;
        return keys::kEscape;
      }
      case Phase::main_menu:
        return at_main_menu();
      case Phase::lesson_chosen:
        lesson().refusal = "not a choice of the topic's menu";
        finish_current();
        phase_ = Phase::lesson_over;
        return keys::kEscape;
      default:
        return unplanned_answer();
    }
  }

  // A wait the driver did not plan for: SPACE first, and ESCAPE when no page came after
  // the last SPACE.
  uint16_t unplanned_answer() {
    const int pages = have_current() ? lesson().pages : 0;
    const bool space_refused = last_unplanned_ == keys::kSpace && pages == pages_at_unplanned_;
    last_unplanned_ = space_refused ? keys::kEscape : keys::kSpace;
    pages_at_unplanned_ = pages;
    return last_unplanned_;
  }

  uint16_t at_main_menu() {
    if (begun_) {
      finish_current();
      ++current_;
      begun_ = false;
    }
    if (!have_current()) {
      phase_ = Phase::leaving;
      return leave_choice_;
    }
    begun_ = true;
    finished_ = false;
    reads_this_lesson_ = 0;
    const auto& plan = plans_[current_];
    reads_allowed_ = (plan ? plan->waits.size() : 0) + kSpareReadsPerLesson;
    lesson().played = true;
    phase_ = Phase::topic_chosen;
    return static_cast<uint8_t>(lesson().id.topic);
  }

  uint16_t in_lesson() {
    const auto& plan = plans_[current_];
    // A wait that goes on after its expected key: the key was refused. SPACE ends every
    // wait.
    if (answered_expected_ && lesson().pages == pages_at_answer_) return keys::kSpace;
    answered_expected_ = false;
    if (!plan || wait_index_ >= plan->waits.size()) {
      // The lesson goes on past what its file plans (its file is cut, say): it does not
      // reach its end. SPACE ends any wait; where it is refused, ESCAPE leaves.
      finish_current();
      return unplanned_answer();
    }
    const PlannedWait& wait = plan->waits[wait_index_++];
    const int planned_pages = plan->pages_per_step[static_cast<size_t>(wait.step - 1)];
    switch (wait.kind) {
      case PlannedWait::Kind::expected:
        answered_expected_ = true;
        pages_at_answer_ = lesson().pages;
        return wait.key;
      case PlannedWait::Kind::step_end:
        if (step_pages_ >= planned_pages) ++lesson().steps_played;
        ++step_;
        step_pages_ = 0;
        next_page_cell_ = -1;
        replay_pages_left_ = 0;
        return keys::kSpace;
      case PlannedWait::Kind::lesson_end:
        if (step_pages_ >= planned_pages) ++lesson().steps_played;
        lesson().reached_end =
            lesson().steps_played == static_cast<int>(plan->pages_per_step.size());
        lesson().worksheet = host_->worksheet().serialize();
        lesson().pointer_column = host_->pointer_column();
        lesson().pointer_row = host_->pointer_row();
        lesson().last_file = host_->vars().LASTFILE;
        finish_current();
        phase_ = Phase::lesson_over;
        return keys::kEscape;
    }
    return keys::kEscape;
  }

  const AutorunOptions& options_;
  AutorunDos& virtual_dos_;
  fs::path lessons_dir_;
  std::vector<AutorunLesson> results_;
  std::vector<std::optional<LessonPlan>> plans_;
  uint16_t leave_choice_ = 0;
  Host* host_ = nullptr;
  dos::TimeOfDay clock_start_{};
  size_t answers_ = 0;

  std::vector<DosEvent> events_;  // since the last answer
  Phase phase_ = Phase::starting;
  size_t current_ = 0;     // the lesson being played
  bool begun_ = false;     // its topic has been chosen
  bool finished_ = false;  // it has ended, reaching its end or not
  size_t reads_this_lesson_ = 0;
  size_t reads_allowed_ = kSpareReadsPerLesson;
  bool host_in_error_ = false;

  size_t wait_index_ = 0;
  int step_ = 1;
  int step_pages_ = 0;       // pages of the step shown so far
  int next_page_cell_ = -1;  // where the step's next page starts
  int step_origin_ = -1;     // where its first page started
  int replay_pages_left_ = 0;
  bool answered_expected_ = false;
  int pages_at_answer_ = 0;
  uint16_t last_unplanned_ = 0;
  int pages_at_unplanned_ = 0;
};

}  // namespace

std::string AutorunLesson::report_line() const {
  std::string line = id.name() + ": steps " + std::to_string(steps_played) + "/" +
                     std::to_string(step_total) + ", pages " + std::to_string(pages) +
                     ", read errors " + std::to_string(read_errors) + ", missing files " +
                     std::to_string(missing_files) + ", host errors " +
                     std::to_string(host_errors.size());
  for (size_t i = 0; i < host_errors.size(); ++i) {
    line += (i == 0 ? " (" : "; ") + host_errors[i];
    if (i + 1 == host_errors.size()) line += ")";
  }
  if (reached_end) return line + ", reached its end";
  line += ", did not reach its end";
  if (!played) return line + " (not played: the run ended first)";
  if (!refusal.empty()) line += " (" + refusal + ")";
  return line;
}

bool AutorunResult::all_reached_end() const {
  return std::all_of(lessons.begin(), lessons.end(),
                     [](const AutorunLesson& l) { return l.reached_end; });
}

std::string AutorunResult::report() const {
  std::string text;
  size_t reached = 0;
  for (const AutorunLesson& lesson : lessons) {
    text += lesson.report_line() + "\n";
    if (lesson.reached_end) ++reached;
  }
  text += "autorun: " + std::to_string(lessons.size()) +
          (lessons.size() == 1 ? " lesson, " : " lessons, ") + std::to_string(reached) +
          " reached their end\n";
  return text;
}

AutorunResult run_autorun(const AutorunOptions& options) {
  if (!std::isalpha(static_cast<unsigned char>(options.drive))) {
    throw std::invalid_argument(std::string("drive '") + options.drive + "' is not a letter");
  }
  const auto drive =
      static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(options.drive)) - 'A');
  AutorunDos dos(options.data_dir.empty() ? fs::current_path().string() : options.data_dir, drive);
  // Each file read once, through the DOS, which keeps it for the tutorial's opens: the
  // plans, the menus and the lessons chosen.
  LessonFolder folder(options.host.system_dir, [&](const std::string& name) {
    return dos.file_bytes(options.host.system_dir, name);
  });
  Driver driver(options, dos, folder, chosen_lessons(options.lessons, folder));
  return driver.run();
}

}  // namespace tabulane

namespace tabulane {

void WaitTranscript::add(const Host& host, std::optional<uint16_t> key) {
  std::string line = "{\"key\": ";
  line += key ? json_string(lesson_tools::key_text(*key)) : "null";
  line += ", \"word\": " + (key ? std::to_string(*key) : std::string("null"));
  const auto rows = [&](const std::string& text) {
    std::string list = "[";
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
      if (start > 0) list += ", ";
      list += json_string(text.substr(start, end - start));
      start = end + 1;
    }
    return list + "]";
  };
  line += ", \"screen\": " + rows(host.screen_text());
  line += ", \"reverse\": " + rows(host.attribute_map());
  line += ", \"cursor\": [" + std::to_string(host.cursor_row()) + ", " +
          std::to_string(host.cursor_column()) + ", " + (host.cursor_visible() ? "true" : "false") +
          "]}\n";
  text_ += line;
}

}  // namespace tabulane
