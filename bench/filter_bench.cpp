// Every screen write of the host passes through a display hook while the tutorial runs.
// Each of the thirteen display services, called as the host calls it (through its vector)
// with the hooks installed and the filter on, against the same call straight to the
// host's own routine, on a real Tabulane. The writes lie outside the tutorial window, so
// every hook passes them on (the four scroll services are always swallowed).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/paired_rounds.h"
#include "dos/virtual_dos.h"
#include "hooks/hook_table.h"
#include "host/module.h"
#include "host/module_state.h"
#include "lesson/text_expansion.h"
#include "tabulane/display_services.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "tabulane/host.h"

namespace {

using tabulane::Host;

struct Service {
  const char* name;
  int vector;
  int16_t position;
  uint16_t count;
  uint16_t value;
};

// One row's worth for the writes, one cell for TDCHAR and TDCURSOR, as the host uses them.
constexpr Service kServices[] = {
    {"TDCHAR", tabulane::V_TDCHAR, 0, 2, 0x0741},
    {"TDWRITE", tabulane::V_TDWRITE, 0, 160, 0},
    {"TDWRITEA", tabulane::V_TDWRITEA, 0, 160, 0},
    {"TDFILL", tabulane::V_TDFILL, 0, 160, 0x0720},
    {"TDCURSOR", tabulane::V_TDCURSOR, 0, 0, 0},
    {"TDATTR", tabulane::V_TDATTR, 0, 160, 0},
    {"TDATTRSET", tabulane::V_TDATTRSET, 0, 160, 0x70},
    {"ATTRCLR", tabulane::V_ATTRCLR, 0, 160, 0},
    {"TDATTRCOMP", tabulane::V_TDATTRCOMP, 0, 160, 0},
    {"TDUP", tabulane::V_TDUP, 320, 160, 1},
    {"TDDOWN", tabulane::V_TDDOWN, 320, 160, 1},
    {"TDLEFT", tabulane::V_TDLEFT, 320, 160, 1},
    {"TDRIGHT", tabulane::V_TDRIGHT, 320, 160, 1},
};

// A Tabulane with the tutorial's hooks in, the filter on and a six-row window protected.
struct HookedHost {
  tabulane::ScriptedKeyboard keyboard{{}};
  dos::VirtualDos dos;
  std::unique_ptr<Host> host;
  HookedHost() {
    tutor::reload_module();
    host = std::make_unique<Host>(tabulane::HostOptions{}, keyboard, dos);
    host->bind_module(MODULE_DESCRIPTOR);
    tutor::SWAP_HOOKS();
    tutor::state.FILTER_OFF = tutor::kOff;
    tutor::state.PROT_START = 19 * 160;
    tutor::state.PROT_END = 0x0EFF;
  }
  ~HookedHost() { tutor::SWAP_HOOKS(); }
};

uint8_t g_row[320] = {};

void run(benchmark::State& s, tutor_abi::AnyRoutine routine, Host& host) {
  const Service& service = kServices[s.range(0)];
  auto call = reinterpret_cast<tutor_abi::DisplayService>(routine);
  benchmark::DoNotOptimize(call);
  for (auto _ : s) {
    benchmark::DoNotOptimize(call(&host, service.position, service.count, g_row, service.value));
    benchmark::ClobberMemory();
  }
  s.SetLabel(service.name);
}

void BM_DisplayServiceDirect(benchmark::State& s) {
  HookedHost hooked;
  run(s, Host::own_vector_routine(kServices[s.range(0)].vector), *hooked.host);
}
void BM_DisplayServiceHooked(benchmark::State& s) {
  HookedHost hooked;
  run(s, hooked.host->vars().vector(kServices[s.range(0)].vector), *hooked.host);
}
BENCHMARK(BM_DisplayServiceDirect)->DenseRange(0, 12);
BENCHMARK(BM_DisplayServiceHooked)->DenseRange(0, 12);

// The two in turn, a thousand calls each, many times: `hooked_over_direct` is the median
// of the rounds' ratios, which holds while the machine's speed drifts.
double time_calls(tutor_abi::DisplayService call, Host& host, const Service& service) {
  constexpr int kCalls = 1000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) {
    benchmark::DoNotOptimize(call(&host, service.position, service.count, g_row, service.value));
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
             .count() /
         kCalls;
}

// Keeps the calling thread on the processor it is on while the rounds run: a move to
// another one between the direct and the hooked calls of a round would be timed as cost.
struct PinnedToThisProcessor {
  cpu_set_t before{};
  bool pinned = false;
  PinnedToThisProcessor() {
    if (sched_getaffinity(0, sizeof before, &before) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    pinned = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~PinnedToThisProcessor() {
    if (pinned) sched_setaffinity(0, sizeof before, &before);
  }
};

tutor_abi::DisplayService own_routine(const Service& service) {
  return reinterpret_cast<tutor_abi::DisplayService>(Host::own_vector_routine(service.vector));
}

// Nanoseconds a processor cycle takes now: a chain of dependent additions, one cycle each,
// timed. Taken at every round, beside the calls it converts, so that a change of clock
// speed between rounds changes both alike.
double ns_per_cycle() {
  constexpr int kBlocks = 100, kAddsPerBlock = 20;
  uint64_t x = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBlocks; ++i) {
#if defined(__x86_64__)
    asm volatile(".rept 20\n add $1, %0\n .endr" : "+r"(x));
#elif defined(__aarch64__)
    asm volatile(".rept 20\n add %0, %0, #1\n .endr" : "+r"(x));
#else
#error "no calibration loop for this processor"
#endif
  }
  benchmark::DoNotOptimize(x);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
             .count() /
         (kBlocks * kAddsPerBlock);
}

struct AgainstDirect {
  bench_support::PairedRounds rounds;
  double added_cycles = 0;  // median over the rounds of (other - direct) in cycles
};

// `other` against the host's own routine for `service`, in turn, one round an iteration.
AgainstDirect against_direct(benchmark::State& s, Host& host, const Service& service,
                             tutor_abi::DisplayService other) {
  PinnedToThisProcessor pinned;
  tutor_abi::DisplayService direct = own_routine(service);
  benchmark::DoNotOptimize(direct);
  benchmark::DoNotOptimize(other);
  AgainstDirect result;
  std::vector<double> added;
  for (auto _ : s) {
    double other_ns = 0, direct_ns = 0;
    const double cycle_before = ns_per_cycle();
    result.rounds.time_round([&] { return other_ns = time_calls(other, host, service); },
                             [&] { return direct_ns = time_calls(direct, host, service); });
    const double cycle = (cycle_before + ns_per_cycle()) / 2;
    added.push_back((other_ns - direct_ns) / cycle);
  }
  result.added_cycles = bench_support::median(added);
  s.SetLabel(service.name);
  return result;
}

// The hook in the host's vector for `service` against the host's own routine.
void hooked_against_direct(benchmark::State& s, HookedHost& hooked, const Service& service) {
  const auto hook =
      reinterpret_cast<tutor_abi::DisplayService>(hooked.host->vars().vector(service.vector));
  const AgainstDirect result = against_direct(s, *hooked.host, service, hook);
  s.counters["direct_ns"] = result.rounds.second();
  s.counters["hooked_ns"] = result.rounds.first();
  s.counters["hooked_over_direct"] = result.rounds.ratio();
  s.counters["added_cycles"] = result.added_cycles;
}

void BM_DisplayServiceRatio(benchmark::State& s) {
  HookedHost hooked;
  hooked_against_direct(s, hooked, kServices[s.range(0)]);
}
BENCHMARK(BM_DisplayServiceRatio)->DenseRange(0, 12)->Iterations(301);

// The tutorial's own drawing: with FILTER_OFF set, a cell inside the window (the frame is
// one TDCHAR a cell, 213,840 a run of the whole course) and a row across it, passed on.
void BM_OwnDrawingRatio(benchmark::State& s) {
  HookedHost hooked;
  tutor::state.FILTER_OFF = tutor::kOn;
  Service service = kServices[s.range(0)];
  service.position = static_cast<int16_t>(tutor::state.PROT_START + 2 * 160 + 20);
  hooked_against_direct(s, hooked, service);
}
// TDCHAR and TDWRITEA: the services the tutorial's window is drawn with.
BENCHMARK(BM_OwnDrawingRatio)->Arg(0)->Arg(2)->Iterations(301);

// The host's writes after the window (its last row, below it: 0x0F00 on), passed on too.
void BM_AfterWindowRatio(benchmark::State& s) {
  HookedHost hooked;
  Service service = kServices[s.range(0)];
  service.position = static_cast<int16_t>(tutor::state.PROT_END + 1);
  hooked_against_direct(s, hooked, service);
}
// TDWRITE and ATTRCLR, two of the writes the host makes on its last row.
BENCHMARK(BM_AfterWindowRatio)->Arg(1)->Arg(7)->Iterations(301);

// The least any hook in the host's vector can cost: one that tests nothing and passes every
// call on at once through its slot, as the filter's hooks do after their tests. Set against
// the same direct calls, it shows how much of the filter's cost is the pass-on itself (a
// second indirect jump), which no test in the hook can take away.
tutor_abi::DisplayService g_bare_slot = nullptr;
[[gnu::noinline]] uint16_t bare_pass_on(tutor_abi::HostContext context, int16_t position,
                                        uint16_t count, const uint8_t* source, uint16_t value) {
  return g_bare_slot(context, position, count, source, value);
}

void BM_BarePassOnRatio(benchmark::State& s) {
  HookedHost hooked;
  const Service& service = kServices[s.range(0)];
  g_bare_slot = own_routine(service);
  const AgainstDirect result = against_direct(s, *hooked.host, service, bare_pass_on);
  s.counters["bare_over_direct"] = result.rounds.ratio();
  s.counters["added_cycles"] = result.added_cycles;
}
// TDCHAR, TDWRITEA, TDCURSOR: the services whose host routines take a few nanoseconds;
// TDWRITE and ATTRCLR: two of the longer ones, where a process's median moves most.
BENCHMARK(BM_BarePassOnRatio)->Arg(0)->Arg(2)->Arg(4)->Arg(1)->Arg(7)->Iterations(301);

// A step's text is expanded once, when the step is read: a full 2 KB page.
void BM_ExpandFullText(benchmark::State& s) {
  tutor::reload_module();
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
