// The students' request rate: burst, refill, addresses apart, and a table that forgets.

#include "server/RateLimit.h"

#include <QTest>

using namespace std::chrono_literals;

// Each slot gets a fresh TRateLimit and passes explicit time points to Allow, so every case runs
// without the real clock.
class TestRateLimit : public QObject
{
    Q_OBJECT

private slots:
    void Bucket_data();
    void Bucket();
    void AddressesApart();
    void ForgetsIdleAddresses();
    void KeepsAtMostMaxAddresses();
    void NoRateLetsAllPass();
};

// Each row spends requestsAtOnce tokens at one instant, waits waitMs, then counts how many of
// requestsAfter pass. At 30 per second, 334 ms refills 30 × 0.334 = 10.02 tokens, so 10 of 20
// pass. Sixty seconds would give 1800, but the count caps at the burst, so 120 of 200 pass. At 1
// per second, 999 ms gives 0.999 of a token, so none passes, while 1000 ms gives exactly one.
void TestRateLimit::Bucket_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("burst");
    QTest::addColumn<int>("requestsAtOnce");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("requestsAfter");
    QTest::addColumn<int>("allowedAfter");

    QTest::newRow("burst passes, the next waits") << 30.0 << 120.0 << 120 << 0 << 1 << 0;
    QTest::newRow("a third of a second refills ten") << 30.0 << 120.0 << 120 << 334 << 20 << 10;
    QTest::newRow("refill stops at the burst") << 30.0 << 120.0 << 120 << 60000 << 200 << 120;
    QTest::newRow("under the burst nothing is refused") << 30.0 << 120.0 << 50 << 0 << 70 << 70;
    QTest::newRow("slow rate") << 1.0 << 2.0 << 2 << 999 << 1 << 0;
    QTest::newRow("slow rate, a second later") << 1.0 << 2.0 << 2 << 1000 << 2 << 1;
}

void TestRateLimit::Bucket()
{
    QFETCH(double, rate);
    QFETCH(double, burst);
    QFETCH(int, requestsAtOnce);
    QFETCH(int, waitMs);
    QFETCH(int, requestsAfter);
    QFETCH(int, allowedAfter);

    TRateLimit limit(rate, burst);
    // A default time_point is the clock's epoch; one hour past it gives a fixed start that the
    // test controls.
    const auto start = TRateLimit::TClock::time_point() + 1h;
    for (int i = 0; i < requestsAtOnce; ++i)
        QVERIFY2(limit.Allow("10.0.0.5", start), qPrintable(QString::number(i)));
    const auto later = start + std::chrono::milliseconds(waitMs);
    int allowed = 0;
    for (int i = 0; i < requestsAfter; ++i)
        allowed += limit.Allow("10.0.0.5", later) ? 1 : 0;
    QCOMPARE(allowed, allowedAfter);
}

void TestRateLimit::AddressesApart()
{
    TRateLimit limit(1, 3);
    const auto now = TRateLimit::TClock::time_point() + 1h;
    for (int i = 0; i < 3; ++i)
        QVERIFY(limit.Allow("10.0.0.1", now));
    QVERIFY(!limit.Allow("10.0.0.1", now));
    QVERIFY(limit.Allow("10.0.0.2", now));
    QVERIFY(limit.Allow("fe80::2", now));
}

void TestRateLimit::ForgetsIdleAddresses()
{
    TRateLimit limit(10, 20, 100);
    const auto start = TRateLimit::TClock::time_point() + 1h;
    for (int i = 0; i < 100; ++i)
        QVERIFY(limit.Allow("10.1.0." + std::to_string(i), start));
    // Each of the 100 addresses spent one of its 20 tokens; at 10 per second, two seconds refill
    // it to 20.
    QCOMPARE(limit.Size(), std::size_t(100));
    // Two seconds on, every bucket is full again: the next address finds them all forgotten.
    QVERIFY(limit.Allow("10.2.0.1", start + 2s));
    QCOMPARE(limit.Size(), std::size_t(1));
}

void TestRateLimit::KeepsAtMostMaxAddresses()
{
    // Steps of 1 ms at 1 token per second refill only 0.001 each, so no bucket is back at its
    // burst of 5 and none counts as idle.
    TRateLimit limit(1, 5, 10);
    auto now = TRateLimit::TClock::time_point() + 1h;
    // Busy addresses (their buckets not full) still cannot grow the table past its size.
    for (int i = 0; i < 1000; ++i) {
        now += 1ms;
        QVERIFY(limit.Allow("10.3." + std::to_string(i), now));
        QVERIFY(limit.Size() <= 10);
    }
    // The longest silent went first; the newest is still remembered with its spent token.
    for (int i = 0; i < 4; ++i)
        QVERIFY(limit.Allow("10.3.999", now));
    // 10.3.999 spent one of its 5 tokens on its first request, so four more pass and the fifth is
    // refused.
    QVERIFY(!limit.Allow("10.3.999", now));
}

void TestRateLimit::NoRateLetsAllPass()
{
    // Calls here pass no time point, and Size stays 0 because a zero rate keeps no bucket per
    // address.
    TRateLimit limit(0, 1);
    for (int i = 0; i < 1000; ++i)
        QVERIFY(limit.Allow("10.0.0.9"));
    QCOMPARE(limit.Size(), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestRateLimit)
#include "tst_ratelimit.moc"
