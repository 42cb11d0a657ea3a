#pragma once

// This computer's addresses in the classroom network, for the takers' link: the IPv4 addresses of
// the interfaces that are up and running, loopback aside, the private ranges (10/8, 172.16/12,
// 192.168/16: a school's network) first, in the interfaces' order otherwise.

#include <QHostAddress>
#include <QList>
#include <QStringList>

#include <optional>

namespace NetworkAddresses {

// The candidates among AAddresses (those of active interfaces, in their order), best first.
QStringList Order(const QList<QHostAddress> &AAddresses);
// AChosen while it is still a candidate, else the first candidate; empty when there is none.
QString Choose(const QString &AChosen, const QStringList &ACandidates);
bool IsPrivate(const QHostAddress &AAddress);

// The candidates of this computer's interfaces now, or the list a test put in their place.
QStringList Candidates();
// A test's stand-in for the machine's interfaces; nullopt gives them back.
void SetCandidatesForTest(const std::optional<QStringList> &ACandidates);

} // namespace NetworkAddresses
