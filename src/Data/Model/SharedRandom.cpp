/*
 * One function-local static mt19937 serves every caller and runs from its default seed until
 * reseeded.
 */
#include "Data/Model/SharedRandom.h"

#include <chrono>

std::mt19937 &SharedRandom()
{
    static std::mt19937 generator;
    return generator;
}

void ReseedSharedRandom()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // XOR folds the high tick bits into the low 32 kept.
    SharedRandom().seed(static_cast<std::mt19937::result_type>(ticks ^ (ticks >> 32)));
}

int RandomIndex(int ACount)
{
    return std::uniform_int_distribution<int>(0, ACount - 1)(SharedRandom());
}
