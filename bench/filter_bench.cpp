// Every screen write of the host passes through a display hook while the tutorial runs:
// the hook's own cost (a flag test, two comparisons, the pass-on call) per write.
#include <benchmark/benchmark.h>

#include "hooks/hook_table.h"
#include "host/module_state.h"
#include "lesson/text_expansion.h"
#include "tests/support/stub_host.h"

namespace {

uint16_t host_write(tutor_abi::HostContext, int16_t, uint16_t count, const uint8_t*, uint16_t) {
  return count;
}

void install() {
  tutor::reload_module();
  stub_host::bind_module();
  tutor::SWAP_HOOKS();
  tutor::HOOK_TABLE[tutor::SLOT_TDWRITEA] = reinterpret_cast<tutor_abi::AnyRoutine>(&host_write);
  tutor::state.PROT_START = 19 * 160;
  tutor::state.PROT_END = 0x0EFF;
}

void BM_WriteOutsideTheWindow(benchmark::State& s) {
  install();
  static const uint8_t row[160] = {};
  for (auto _ : s) benchmark::DoNotOptimize(tutor::TDWRITEA_HOOK(nullptr, 160, 160, row, 0));
}
BENCHMARK(BM_WriteOutsideTheWindow);

void BM_WriteClippedAtTheWindow(benchmark::State& s) {
  install();
  static const uint8_t rows[320] = {};
  for (auto _ : s) benchmark::DoNotOptimize(tutor::TDWRITEA_HOOK(nullptr, 18 * 160, 320, rows, 0));
}
BENCHMARK(BM_WriteClippedAtTheWindow);

// A step's text is expanded once, when the step is read: a full 2 KB page.
void BM_ExpandFullText(benchmark::State& s) {
  install();
  auto& st = tutor::state;
  int at = 0;
  for (int i = 0; i < 7; ++i) {
    st.PACKED_TEXT[at++] = 0xFE, st.PACKED_TEXT[at++] = 255, st.PACKED_TEXT[at++] = 'x';
  }
  st.PACKED_TEXT[at++] = 0;
  st.PACKED_TEXT_LEN = static_cast<uint16_t>(at);
  st.SEG_COUNT = 1;
  st.SCREEN_COLS = 80;
  for (auto _ : s) benchmark::DoNotOptimize(tutor::EXPAND_TEXT());
  s.SetBytesProcessed(s.iterations() * st.TEXT_PAGES_LEN);
}
BENCHMARK(BM_ExpandFullText);

}  // namespace
