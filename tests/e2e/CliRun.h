#pragma once
// Runs varnel-cli as a child process with extra environment variables and
// gives back its exit status and standard output; or starts it with both of
// its outputs on one descriptor, under a file-size limit if asked, for the
// tests that run several at once or make its writes fail.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace varnel::e2e {

struct CliResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;  // standard output (with standard error for RunMerged)
};

inline CliResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  CliResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  close(fds[0]);
  return result;
}

inline CliResult RunCli(const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& env = {}) {
  return RunProgram(std::string(VARNEL_BIN_DIR) + "/varnel-cli", args, env);
}

// Starts the program `args` names first, with standard output and error on
// `outputFd` (or nowhere when it is below 0). With `fileSizeLimit`, no file
// it writes grows past that many bytes: the write that would fails (SIGXFSZ
// ignored), as writes fail on a full disk.
inline pid_t SpawnMerged(const std::vector<std::string>& args, int outputFd, rlim_t fileSizeLimit = RLIM_INFINITY) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = outputFd >= 0 ? outputFd : ::open("/dev/null", O_WRONLY);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (fileSizeLimit != RLIM_INFINITY) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of `pid`; -1 when it did not exit normally.
inline int WaitForExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `args` to its end and gives back its standard output and error
// together, read through a pipe (which no file-size limit cuts).
inline CliResult RunMerged(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
  CliResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  const pid_t pid = SpawnMerged(args, fds[1], fileSizeLimit);
  ::close(fds[1]);
  char buffer[65536];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  result.status = WaitForExit(pid);
  return result;
}

}  // namespace varnel::e2e
