#pragma once

// Work on all cores for the slow parts of reading and writing pictures.

#include <cstddef>
#include <functional>

// Runs AWork(0) .. AWork(ACount - 1) on up to one thread per core and waits for all of
// them. When some calls throw, the exception of the lowest index is rethrown.
void ParallelFor(std::size_t ACount, const std::function<void(std::size_t)> &AWork);
