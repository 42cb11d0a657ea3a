/*
 * Keeps one token bucket per address. Allow first refills a bucket for the time since it was last
 * seen, then spends one token. Forget makes room only when a new address meets a full table. One
 * mutex guards the table in every call.
 */
#include "server/RateLimit.h"

#include <algorithm>

TRateLimit::TRateLimit(double ARate, double ABurst, std::size_t AMaxAddresses)
    : FRate(ARate), FBurst(std::max(1.0, ABurst)), FMaxAddresses(std::max<std::size_t>(1, AMaxAddresses))
{
}

bool TRateLimit::Allow(const std::string &AAddress, TClock::time_point ANow)
{
    if (FRate <= 0)
        return true;
    const std::lock_guard lock(FLock);
    auto found = FBuckets.find(AAddress);
    if (found == FBuckets.end()) {
        if (FBuckets.size() >= FMaxAddresses)
            Forget(ANow);
        found = FBuckets.emplace(AAddress, TBucket{FBurst, ANow}).first;
    }
    TBucket &bucket = found->second;
    bucket.Tokens = Refilled(bucket, ANow);
    bucket.Seen = ANow;
    if (bucket.Tokens < 1)
        return false;
    bucket.Tokens -= 1;
    return true;
}

std::size_t TRateLimit::Size() const
{
    const std::lock_guard lock(FLock);
    return FBuckets.size();
}

double TRateLimit::Refilled(const TBucket &ABucket, TClock::time_point ANow) const
{
    const double seconds = std::chrono::duration<double>(ANow - ABucket.Seen).count();
    // Example: rate 30, burst 120, 10 tokens left and 2 s of silence give min(120, 10 + 60) = 70.
    // A clock that goes back adds nothing.
    return std::min(FBurst, ABucket.Tokens + std::max(0.0, seconds) * FRate);
}

// Called with the lock held when the table is full: drops every full bucket, and when none is
// full, the address silent for the longest.
void TRateLimit::Forget(TClock::time_point ANow)
{
    std::erase_if(FBuckets, [&](const auto &AEntry) { return Refilled(AEntry.second, ANow) >= FBurst; });
    if (FBuckets.size() < FMaxAddresses)
        return;
    const auto oldest = std::min_element(FBuckets.begin(), FBuckets.end(), [](const auto &A, const auto &B) {
        return A.second.Seen < B.second.Seen;
    });
    FBuckets.erase(oldest);
}
