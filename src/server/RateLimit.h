#pragma once

// How often each student's address may ask: a token bucket per address, so a page reloaded in a
// loop or a script cannot starve the class. The clock is passed in, so tests need not wait.
// Memory stays bounded: an address whose bucket has filled up again is the same as an unknown
// one and is forgotten, and past MaxAddresses the longest-silent one goes.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

class TRateLimit
{
public:
    using TClock = std::chrono::steady_clock;

    static constexpr std::size_t DefaultMaxAddresses = 4096;

    // ARate requests a second on average, up to ABurst at once; a rate of 0 or less lets all pass.
    TRateLimit(double ARate, double ABurst, std::size_t AMaxAddresses = DefaultMaxAddresses);

    // Takes one request's token for AAddress; false when its bucket is empty.
    bool Allow(const std::string &AAddress, TClock::time_point ANow = TClock::now());

    // Addresses remembered now.
    std::size_t Size() const;

private:
    struct TBucket
    {
        double Tokens = 0;
        TClock::time_point Seen;
    };

    double Refilled(const TBucket &ABucket, TClock::time_point ANow) const;
    void Forget(TClock::time_point ANow);

    const double FRate;
    const double FBurst;
    const std::size_t FMaxAddresses;
    mutable std::mutex FLock;
    std::unordered_map<std::string, TBucket> FBuckets;
};
