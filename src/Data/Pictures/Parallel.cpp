/*
 * Hands out indices through an atomic counter shared by the calling thread and up to one helper
 * per extra core, so each index runs once on whichever thread is free. Each index's exception is
 * stored, then rethrown in index order after every thread joins.
 */
#include "Data/Pictures/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

void ParallelFor(std::size_t ACount, const std::function<void(std::size_t)> &AWork)
{
    std::vector<std::exception_ptr> errors(ACount);
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < ACount; i = next++) {
            try {
                AWork(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    // With ACount 0 no helpers start, and the caller's own loop returns at once.
    const std::size_t threads =
        std::min<std::size_t>(std::max(std::thread::hardware_concurrency(), 1u), ACount);
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i)
        helpers.emplace_back(worker);
    worker();
    for (std::thread &helper : helpers)
        helper.join();

    for (const std::exception_ptr &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}
