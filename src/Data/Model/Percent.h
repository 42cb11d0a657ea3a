#pragma once

// The percentage of right answers as the mark uses it: ARight / ACount and then × 100, each
// step rounded to 80-bit extended precision (64-bit significand, nearest, ties to even), the
// product rounded to an integer (ties to even). The two roundings decide the halves
// (109 of 200 gives 54, 59 of 200 gives 29), so they are emulated in integers and do not
// depend on the compiler's long double. Needs 0 <= ARight <= ACount, ACount > 0.
int RoundedPercent(int ARight, int ACount);
