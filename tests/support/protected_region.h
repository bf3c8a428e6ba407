// A filter on the host's display vectors that keeps a region of the screen for itself, as
// the tutorial's keeps its window: for the host's tests, which have no module loaded.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/abi.h"
#include "tabulane/host.h"
#include "tabulane/variables.h"

namespace testing_support {

// A filter on the write vectors that drops every byte of [start, end], as a tutorial
// window keeps its region: the host's own services write the rest. Scrolls are swallowed
// and noted, as the tutorial's filter does, which redisplays fully in their place.
struct ProtectedRegion {
  static inline int start = 0, end = -1;
  static inline bool scrolled = false;
  static uint16_t swallow(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) {
    scrolled = true;
    return 0;
  }
  template <int Vector>
  static uint16_t clip(tutor_abi::HostContext context, int16_t position, uint16_t count,
                       const uint8_t* source, uint16_t value) {
    const auto own =
        reinterpret_cast<tutor_abi::DisplayService>(tabulane::Host::own_vector_routine(Vector));
    const int last = position + count;  // one past the write
    if (position < start) {             // the part before the region
      const int cut = std::min(last, start) - position;
      own(context, position, static_cast<uint16_t>(cut), source, value);
    }
    if (last > end + 1) {  // the part after it
      const int from = std::max<int>(position, end + 1);
      own(context, static_cast<int16_t>(from), static_cast<uint16_t>(last - from),
          source ? source + (from - position) : nullptr, value);
    }
    return 0;
  }
  static void install(tabulane::Host& host) {
    auto& v = host.vars();
    v.TDWRITEA = reinterpret_cast<tutor_abi::AnyRoutine>(&clip<tabulane::V_TDWRITEA>);
    v.TDATTRSET = reinterpret_cast<tutor_abi::AnyRoutine>(&clip<tabulane::V_TDATTRSET>);
    v.ATTRCLR = reinterpret_cast<tutor_abi::AnyRoutine>(&clip<tabulane::V_ATTRCLR>);
    v.TDUP = v.TDDOWN = reinterpret_cast<tutor_abi::AnyRoutine>(&swallow);
    scrolled = false;
  }
};

}  // namespace testing_support
