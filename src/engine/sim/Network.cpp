// Reachability from the machine's network interfaces.
#include <ifaddrs.h>
#include <net/if.h>

#include "platform/net.h"

namespace tw {
namespace {

std::optional<NetworkReachability> g_override;

}  // namespace

NetworkReachability Network::reachability() {
  // A set override wins over the real interfaces; setting std::nullopt brings them back.
  if (g_override) return *g_override;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool connected = false;
  for (const ifaddrs* i = list; i && !connected; i = i->ifa_next) {
    const bool up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
    // The address may be null for an interface without one, so it is tested before its family is
    // read. Loopback is left out because it is up even on a machine with no network. One match
    // ends the loop; no remote host is contacted.
    connected = up && !(i->ifa_flags & IFF_LOOPBACK) && i->ifa_addr &&
                (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6);
  }
  freeifaddrs(list);
  return connected ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

void Network::SetReachabilityOverride(std::optional<NetworkReachability> value) { g_override = value; }

}  // namespace tw
