/*
 * Wraps an accepted socket as the HTTP parser's stream. Reads come through a one-chunk buffer, and
 * every byte handed out is also appended to a record. Writes go out through WriteRaw unless the
 * connection is hijacked. Every wait polls in short slices, so the shared stop flag ends it early.
 * The current-connection pointer is kept per thread, so a route reaches the stream its own thread
 * is serving.
 */
#include "market-sim/SimConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace marketsim {

namespace {

// A blocked read or write looks at the stop flag this often.
constexpr int kSliceMs = 50;
// How long a request may take to arrive in full, and a write to drain.
constexpr int kIoLimitMs = 10000;

// Each thread sees only the pointer it set itself, so routes on different connection threads do
// not see each other's connection.
thread_local SimConnection *t_current = nullptr;

void AddressOf(const sockaddr_storage &addr, std::string &ip, int &port)
{
    // Zero-filled, so an address family other than IPv4 or IPv6 yields an empty ip and leaves port
    // as it was.
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

}  // namespace

SimConnection *CurrentConnection()
{
    return t_current;
}
void SetCurrentConnection(SimConnection *connection)
{
    t_current = connection;
}

SimConnection::SimConnection(int fd, const std::atomic<bool> &stopping) : m_fd(fd), m_stopping(stopping) {}

bool SimConnection::WaitFor(short events, int timeoutMs) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{m_fd, events, 0};
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // The remaining time is clamped to 0..50 ms, so a 10000 ms wait is at most about 200 short
        // polls, each followed by a stop-flag check; a timeout of 0 polls once without waiting.
        int slice = static_cast<int>(std::clamp<long long>(left, 0, kSliceMs));
        int r = ::poll(&p, 1, slice);
        if (r > 0) return true;  // ready, or an error the next call will report
        // An interrupted poll just loops; any other poll failure ends the wait as not ready.
        if (r < 0 && errno != EINTR) return false;
        if (m_stopping.load() || left <= 0) return false;
    }
}

bool SimConnection::is_readable() const
{
    // Unread buffered bytes count as readable; otherwise the socket is polled once with no wait.
    return m_pos < m_buffer.size() || WaitFor(POLLIN, 0);
}

bool SimConnection::is_writable() const
{
    // A hijacked connection reports itself unwritable so the parser does not try to send its own
    // response.
    return !m_hijacked && WaitFor(POLLOUT, kIoLimitMs);
}

bool SimConnection::Fill()
{
    if (!WaitFor(POLLIN, kIoLimitMs)) return false;
    char chunk[4096];
    ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    // The buffer is replaced, not appended to; read calls Fill only once every buffered byte is
    // consumed, and a recv of 0 (peer closed) or an error fails the read.
    m_buffer.assign(chunk, static_cast<size_t>(n));
    m_pos = 0;
    return true;
}

ssize_t SimConnection::read(char *ptr, size_t size)
{
    if (m_pos >= m_buffer.size() && !Fill()) return -1;
    size_t n = std::min(size, m_buffer.size() - m_pos);
    std::memcpy(ptr, m_buffer.data() + m_pos, n);
    // Only bytes actually given to the parser enter the record, so bytes of a following request
    // still sitting in the buffer stay out of it until read.
    m_record.append(m_buffer, m_pos, n);
    m_pos += n;
    return static_cast<ssize_t>(n);
}

ssize_t SimConnection::write(const char *ptr, size_t size)
{
    if (m_hijacked) return -1;
    return WriteRaw(std::string_view(ptr, size)) ? static_cast<ssize_t>(size) : -1;
}

bool SimConnection::WriteRaw(std::string_view bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(POLLOUT, kIoLimitMs)) return false;
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE;
        // partial sends loop until all bytes are out.
        ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool SimConnection::WaitForRequest(int timeoutMs)
{
    // Bytes already buffered from a pipelined request mean the next request is there without
    // polling.
    if (m_pos < m_buffer.size()) return true;
    return WaitFor(POLLIN, timeoutMs);
}

void SimConnection::WaitUntilPeerGone(int limitMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!m_stopping.load() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_fd, POLLIN | POLLRDHUP, 0};
        int r = ::poll(&p, 1, kSliceMs);
        if (r < 0 && errno != EINTR) return;
        if (r <= 0) continue;
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return;
        if (p.revents & POLLIN) {
            char c;
            // Peeking one byte tells an orderly close (recv returns 0) from real data without
            // consuming it.
            ssize_t n = ::recv(m_fd, &c, 1, MSG_PEEK);
            if (n <= 0) return;
            // The peer sent more (a pipelined request): drop it and keep silent.
            char sink[1024];
            ::recv(m_fd, sink, sizeof sink, 0);
        }
    }
}

void SimConnection::get_remote_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // When the lookup fails, ip and port keep the values the caller passed in.
    if (::getpeername(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0) AddressOf(addr, ip, port);
}

void SimConnection::get_local_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0) AddressOf(addr, ip, port);
}

}  // namespace marketsim
