/*
 * Turns a socket's numeric address into the key by which a student is counted, and recognises the
 * teacher's own computer by its loopback text.
 */
#include "server/PeerAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

namespace PeerAddress {

std::string Key(const std::string &AAddress)
{
    std::string text = AAddress;
    // The zone suffix is dropped before parsing, so "fe80::1%eth0" gives "fe80:0:0:0::/64".
    if (const auto zone = text.find('%'); zone != std::string::npos)
        text.resize(zone);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return text;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return AAddress;
    const unsigned char *b = v6.s6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        char mapped[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, b + 12, mapped, sizeof(mapped));
        return mapped;
    }
    char prefix[40];
    std::snprintf(prefix, sizeof(prefix), "%x:%x:%x:%x::/64", (b[0] << 8) | b[1], (b[2] << 8) | b[3],
                  (b[4] << 8) | b[5], (b[6] << 8) | b[7]);
    return prefix;
}

bool IsLoopback(const std::string &AAddress)
{
    return AAddress.starts_with("127.") || AAddress == "::1" || AAddress.starts_with("::ffff:127.");
}

} // namespace PeerAddress
