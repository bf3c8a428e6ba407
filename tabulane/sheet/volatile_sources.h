// Where @NOW, @TODAY and @RAND take their numbers: the system's clock and a generator seeded
// once a run, unless a test or the evaluator check puts sources of its own in their place.
#pragma once

namespace tabulane {

// The date serial now (dates.h) with the time of day as its fraction, local time.
using ClockSource = double (*)();
// A number from 0 up to 1.
using RandomSource = double (*)();

// nullptr puts the system's own back.
void set_clock_source(ClockSource source);
void set_random_source(RandomSource source);

double clock_now();
double random_number();

}  // namespace tabulane
