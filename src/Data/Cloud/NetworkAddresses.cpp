/*
 * Finds the IPv4 addresses a student's device may use to reach this computer. Candidates gathers
 * the addresses of interfaces that are up and running and passes them to Order. Order drops
 * loopback and duplicates and moves private addresses to the front, keeping their relative order.
 * Choose keeps the teacher's address while it is still a candidate. SetCandidatesForTest replaces
 * the lookup with a fixed list.
 */
#include "Data/Cloud/NetworkAddresses.h"

#include <QNetworkInterface>

#include <algorithm>

namespace {
std::optional<QStringList> &TestCandidates()
{
    static std::optional<QStringList> candidates;
    return candidates;
}
} // namespace

namespace NetworkAddresses {

bool IsPrivate(const QHostAddress &AAddress)
{
    // These are the three private IPv4 ranges: 10/8, 172.16/12 and 192.168/16.
    return AAddress.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8) ||
           AAddress.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12) ||
           AAddress.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16);
}

QStringList Order(const QList<QHostAddress> &AAddresses)
{
    QList<QHostAddress> kept;
    for (const QHostAddress &address : AAddresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
            !kept.contains(address))
            kept << address;
    std::stable_partition(kept.begin(), kept.end(), IsPrivate);
    QStringList names;
    for (const QHostAddress &address : kept)
        names << address.toString();
    return names;
}

QString Choose(const QString &AChosen, const QStringList &ACandidates)
{
    if (!AChosen.isEmpty() && ACandidates.contains(AChosen))
        return AChosen;
    // With no candidates, value(0) gives an empty string.
    return ACandidates.value(0);
}

QStringList Candidates()
{
    // A set override wins even when its list is empty, which lets a test stand for a computer
    // without a network.
    if (TestCandidates())
        return *TestCandidates();
    QList<QHostAddress> addresses;
    for (const QNetworkInterface &face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry &entry : face.addressEntries())
            addresses << entry.ip();
    }
    return Order(addresses);
}

void SetCandidatesForTest(const std::optional<QStringList> &ACandidates)
{
    // nullopt brings back the real interface lookup.
    TestCandidates() = ACandidates;
}

} // namespace NetworkAddresses
