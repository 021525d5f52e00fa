#pragma once
// market-sim as a child process serving a data folder, so that neither its
// memory nor its work is counted as the measured program's.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace varnel::bench {

class SimProcess {
 public:
  SimProcess(const std::filesystem::path& data, int latencyMs = 0) {
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      const std::string program = std::string(VARNEL_BIN_DIR) + "/market-sim";
      const std::string latency = std::to_string(latencyMs);
      execl(program.c_str(), program.c_str(), "--data", data.c_str(), "--latency-ms", latency.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    // The first line market-sim prints is the port it serves on.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    m_port = std::atoi(line.c_str());
    m_pipe = out[0];
  }
  ~SimProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_pipe >= 0) close(m_pipe);
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  int Port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_pipe = -1;
  int m_port = 0;
};

}  // namespace varnel::bench
