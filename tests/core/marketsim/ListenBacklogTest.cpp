// market-sim keeps every connection a run opens at once: its listening
// socket's backlog is far above the library's 5, read back from the kernel
// (the sock_diag netlink family, as ss shows it).

#include "market-sim/MarketSim.h"

#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace {

// The most connections the IPv4 TCP listener on `port` lets wait for
// accept(); nothing when no such listener is found.
std::optional<unsigned> ListenBacklog(int port) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof(message);
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = 1u << 10;  // TCP_LISTEN
  std::optional<unsigned> found;
  if (::send(fd, &message, sizeof(message), 0) == static_cast<ssize_t>(sizeof(message))) {
    alignas(nlmsghdr) char buffer[32768];
    bool done = false;
    while (!done) {
      const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      int left = static_cast<int>(n);
      for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
          done = true;
          break;
        }
        const auto* socketInfo = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        // For a listener the kernel reports the backlog's size as its
        // write queue.
        if (ntohs(socketInfo->id.idiag_sport) == port) found = socketInfo->idiag_wqueue;
      }
    }
  }
  ::close(fd);
  return found;
}

}  // namespace

TEST(MarketSimListener, BacklogHoldsARunsConnections) {
  marketsim::SimOptions options;
  options.dataDir = VARNEL_SIM_DATA_DIR;
  marketsim::MarketSim sim(options);
  ASSERT_TRUE(sim.Start()) << sim.LastError();
  const std::optional<unsigned> backlog = ListenBacklog(sim.Port());
  ASSERT_TRUE(backlog.has_value()) << "no listener found on port " << sim.Port();
  // A copy run opens a few dozen connections at once (workers, picture
  // batches of 8 each); the library's own backlog was 5.
  EXPECT_GE(*backlog, 128u);
  sim.Stop();
}
