// Numbers to and from text for libraries whose charconv has no floating-point form, against
// the library's own std::to_chars and std::from_chars.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tabulane/sheet/number_chars.h"

namespace {

// Both tests take the standard library as the judge: library_text gives the expected text,
// std::from_chars the expected reading. Each runs through fixed cases and then random bit patterns
// from a fixed seed, so a failure comes back on the same input. The reading test closes the circle
// by feeding library_text's output to strtod_as_from_chars. The string is cut at the pointer
// std::to_chars returns, as no terminator is written.
std::string library_text(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(NumberChars, WritesWhatTheLibrarysToCharsWrites) {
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
    // Texts are compared, not numbers: -0.0 == 0.0 holds, but "-0" and "0" differ.
    EXPECT_EQ(tabulane::shortest_round_trip_text(value), library_text(value)) << value;
  }
  // Random bit patterns reach every exponent and digit count.
  std::mt19937_64 random(20270102);
  int compared = 0;
  while (compared < 20000) {
    const uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and NaNs are drawn again rather than counted, so 20000 finite values are
    // compared.
    if (!std::isfinite(value)) continue;
    ++compared;
    ASSERT_EQ(tabulane::shortest_round_trip_text(value), library_text(value)) << bits;
  }
}

TEST(NumberChars, ReadsWhatTheLibrarysFromCharsReads) {
  const char* cases[] = {
      "0",   "-0",  "1",     "1234.5", ".5", "5.", "1e5",  "1E+05", "-2e-3", "12345678901234567890",
      "inf", "nan", "",      "+1",     " 1", "1 ", "0x10", "1e",    "--1",   "1.2.3",
      "e5",  "-",   "1e400", "abc",    "12a"};
  for (const char* text : cases) {
    double library = 0, portable = 0;
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), library);
    // The library must have read the whole text: "1.2.3" gives no error, but end stops at the
    // second point, so the portable reader must refuse it.
    const bool library_read = error == std::errc() && end == view.data() + view.size();
    EXPECT_EQ(tabulane::strtod_as_from_chars(view, portable), library_read) << '"' << text << '"';
    // A NaN equals nothing, itself included, so for "nan" only the acceptance is compared.
    if (library_read && !std::isnan(library)) {
      EXPECT_EQ(portable, library) << text;
    }
  }
  // Every shortest text of a random double reads back as it.
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Skipped draws do count here, unlike in the writing test, so at most 2000 values are read
    // back.
    if (!std::isfinite(value) || std::fpclassify(value) == FP_SUBNORMAL) continue;
    double read = 0;
    ASSERT_TRUE(tabulane::strtod_as_from_chars(library_text(value), read)) << library_text(value);
    ASSERT_EQ(read, value) << library_text(value);
  }
}

}  // namespace
