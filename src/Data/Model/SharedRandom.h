#pragma once

// The one pseudo-random generator of the process, used by shuffling and trimming.

#include <random>

std::mt19937 &SharedRandom();
// Seeds the generator from the clock; every TTest construction does this.
void ReseedSharedRandom();
// A uniform draw from 0..ACount-1 (ACount >= 1).
int RandomIndex(int ACount);
