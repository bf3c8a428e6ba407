// Two ways of doing one thing, timed in turn round after round: the median of the rounds'
// ratios holds while the machine's speed drifts, as a ratio of two separate runs does not.
#pragma once

#include <algorithm>
#include <vector>

namespace bench_support {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class PairedRounds {
 public:
  // One round: the time each way took.
  void add(double first, double second) {
    firsts_.push_back(first);
    seconds_.push_back(second);
    ratios_.push_back(first / second);
  }
  // Times one round, `first` and `second` each returning the time it took, and keeps it.
  // The order alternates from round to round, so that whatever the one timed first in a
  // round pays for (a cold line, the clock read before it) falls on both alike. Returns
  // false, keeping nothing, when either gave a negative time (it failed).
  template <class First, class Second>
  bool time_round(First&& time_first, Second&& time_second) {
    double a, b;
    if (ratios_.size() % 2 == 0) {
      a = time_first();
      b = time_second();
    } else {
      b = time_second();
      a = time_first();
    }
    if (a < 0 || b < 0) return false;
    add(a, b);
    return true;
  }
  double first() const { return median(firsts_); }
  double second() const { return median(seconds_); }
  double ratio() const { return median(ratios_); }

 private:
  std::vector<double> firsts_, seconds_, ratios_;
};

}  // namespace bench_support
