#pragma once

// Who a request comes from, as the server counts students: an IPv4 address as it is, an IPv6
// address by its /64 network (one phone may take any address of its network's prefix), an
// IPv4-mapped IPv6 address as the IPv4 one. Rate limits, connection bounds and attempts are
// counted by this key.

#include <string>

namespace PeerAddress {

// The counting key of a numeric address as the socket gives it ("10.0.0.5", "fe80::1%eth0",
// "::ffff:10.0.0.5"); an unparsable text is its own key.
std::string Key(const std::string &AAddress);

// 127.0.0.0/8, ::1 and IPv4-mapped 127.x: the teacher's own computer.
bool IsLoopback(const std::string &AAddress);

} // namespace PeerAddress
