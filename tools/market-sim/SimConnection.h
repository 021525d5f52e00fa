#pragma once
// One accepted connection, seen by the HTTP parser as a stream. It keeps the
// bytes of the current request head exactly as they arrived (for /echo), lets a
// route write raw bytes of its own (fault routes, header spellings the parser's
// response writer would normalise), and never blocks longer than a short slice
// without looking at the server's stop flag.

#include <httplib.h>

#include <atomic>
#include <string>
#include <string_view>

namespace marketsim {

class SimConnection final : public httplib::Stream {
public:
    SimConnection(int fd, const std::atomic<bool> &stopping);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    int socket() const override { return m_fd; }

    // Waits until a next request may be read: true when bytes are there.
    bool WaitForRequest(int timeoutMs);
    // Bytes handed to the parser since the last ClearRecord().
    const std::string &Record() const { return m_record; }
    void ClearRecord() { m_record.clear(); }
    // Writes bytes straight to the socket; false when the peer is gone.
    bool WriteRaw(std::string_view bytes);
    // After a route wrote its own answer (or chose to give none): the parser's
    // own response is swallowed and the connection is closed.
    void Hijack() { m_hijacked = true; }
    bool Hijacked() const { return m_hijacked; }
    // Blocks until the peer closes, the server stops or the limit passes.
    void WaitUntilPeerGone(int limitMs);

private:
    bool Fill();
    bool WaitFor(short events, int timeoutMs) const;

    int m_fd;
    const std::atomic<bool> &m_stopping;
    std::string m_buffer;
    size_t m_pos = 0;
    std::string m_record;
    bool m_hijacked = false;
};

// The connection whose request the current thread is serving (routes run on
// the connection's own thread).
SimConnection *CurrentConnection();
void SetCurrentConnection(SimConnection *connection);

}  // namespace marketsim
