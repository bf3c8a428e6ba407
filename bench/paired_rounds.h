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
  double first() const { return median(firsts_); }
  double second() const { return median(seconds_); }
  double ratio() const { return median(ratios_); }

 private:
  std::vector<double> firsts_, seconds_, ratios_;
};

}  // namespace bench_support
