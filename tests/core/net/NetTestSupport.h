#pragma once
// The in-process market-sim shared by the network tests, a cookie store of
// each test's own, and a reader for the /echo route's answer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <thread>

#include <chrono>
#include <string>
#include <vector>

#include "SimSuite.h"
#include "core/net/CookieJar.h"
#include "core/text/TextRoutines.h"

namespace varnel::net::testing {

class SimTest : public support::SimSuite {
 protected:
  void SetUp() override {
    static int counter = 0;
    m_jarFile =
        ::testing::TempDir() + "varnel-cookies-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".txt";
    unlink(m_jarFile.c_str());
    m_jar = std::make_unique<CookieJar>(m_jarFile);
    s_sim->ClearRequestLog();
  }
  void TearDown() override {
    m_jar.reset();
    unlink(m_jarFile.c_str());
  }
  // The test's own cookie store, kept in m_jarFile.
  CookieJar& Jar() { return *m_jar; }
  std::string m_jarFile;
  std::unique_ptr<CookieJar> m_jar;
};

// The request as the /echo route saw it.
struct EchoedRequest {
  std::string requestLine;
  std::vector<std::string> headerLines;  // in wire order, without CR LF
  std::string body;

  // The values of every header called `name` (letter case ignored).
  std::vector<std::string> Values(const std::string& name) const {
    std::vector<std::string> values;
    for (const std::string& line : headerLines) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      if (text::AsciiLower(line.substr(0, colon)) != text::AsciiLower(name)) continue;
      size_t start = line.find_first_not_of(' ', colon + 1);
      values.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    return values;
  }
  // The names of the header lines, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const std::string& line : headerLines) names.push_back(line.substr(0, line.find(':')));
    return names;
  }
};

inline EchoedRequest ReadEcho(const std::string& answer) {
  EchoedRequest echo;
  size_t headEnd = answer.find("\r\n\r\n");
  std::string head = answer.substr(0, headEnd);
  echo.body = headEnd == std::string::npos ? std::string() : answer.substr(headEnd + 4);
  size_t start = 0;
  bool first = true;
  while (start <= head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    if (first) {
      echo.requestLine = line;
      first = false;
    } else if (!line.empty()) {
      echo.headerLines.push_back(line);
    }
    start = end + 2;
  }
  return echo;
}

// A one-shot server on 127.0.0.1 for what the simulator cannot show: it
// answers each connection with a fixed reply and keeps the request heads.
class RawServer {
 public:
  explicit RawServer(std::string reply) : m_reply(std::move(reply)) {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    listen(m_socket, 4);  // listening before the constructor returns: ready
    m_thread = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    shutdown(m_socket, SHUT_RDWR);
    close(m_socket);
    m_thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  std::vector<std::string> Heads() {
    std::lock_guard lock(m_mutex);
    return m_heads;
  }

 private:
  void Serve() {
    while (true) {
      int connection = accept(m_socket, nullptr, nullptr);
      if (connection < 0) return;
      std::string head;
      char buffer[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
      }
      {
        std::lock_guard lock(m_mutex);
        m_heads.push_back(head);
      }
      send(connection, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
      close(connection);
    }
  }

  std::string m_reply;
  int m_socket = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::vector<std::string> m_heads;
  std::thread m_thread;
};

// How many file descriptors the process holds open.
inline int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace varnel::net::testing
