// The shortest round-trip text of a double, for libraries whose to_chars cannot write one,
// against the library's own std::to_chars over values of every kind.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tabulane/sheet/shortest_number.h"

namespace {

// Called without a format or precision, to_chars writes the fewest digits that read back as the
// same double. It adds no terminating zero, so the string is built from the start and the returned
// end.
std::string library_text(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(ShortestNumber, WritesWhatTheLibrarysToCharsWrites) {
  // The shorter of fixed and scientific notation is expected, fixed on a tie: 0.000123 and
  // 1.23e-04 both take 8 characters, so fixed wins, while 1e-04 beats 0.0001.
  const double cases[] = {0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          0.1,
                          1234.5,
                          100.0,
                          1e21,
                          1e22,
                          1.5e-7,
                          0.000123,
                          123456.0,
                          1e15,
                          1e16,
                          1e17,
                          0.3,
                          2.0 / 3.0,
                          1e-5,
                          1e-4,
                          12345678901234567890.0,
                          5e-324,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min()};
  for (const double value : cases) {
    EXPECT_EQ(tabulane::shortest_round_trip_text(value), library_text(value)) << value;
  }
  // Random bit patterns reach every exponent and digit count.
  std::mt19937_64 random(20270102);
  int compared = 0;
  while (compared < 20000) {
    const uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and NaNs, about one pattern in 2048, are skipped uncounted, so 20000 finite
    // values are still compared.
    if (!std::isfinite(value)) continue;
    ++compared;
    // Reports the bits, since a streamed double shows only six digits by default.
    ASSERT_EQ(tabulane::shortest_round_trip_text(value), library_text(value)) << bits;
  }
}

}  // namespace
