/*
 * Starts the child with its standard output on a pipe, gathers the bytes until the pipe ends, then
 * reaps the child and turns its exit status into a result code. Reading comes before waiting,
 * because a child that filled the pipe would block while the parent waited for it.
 */
#include "Host/Process/HostProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

HOST_PROCESS_RESULT host_RunCapture(const std::vector<std::string>& argv, std::vector<uint8_t>* out,
                                    std::string* error) {
  out->clear();
  if (argv.empty()) {
    *error = "no program given";
    return HOST_PROCESS_FAILED;
  }
  int pipeFds[2];
  // Both ends close on exec; the dup2 onto descriptor 1 gives the child a copy without that flag,
  // so only its standard output holds the pipe.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    *error = std::string("can't make a pipe: ") + std::strerror(errno);
    return HOST_PROCESS_FAILED;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the read loop, or read would never report the end.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    *error = argv[0] + ": " + std::strerror(spawned);
    // The spawn call returns its error number directly, so errno is not consulted.
    return spawned == ENOENT ? HOST_PROCESS_NOT_FOUND : HOST_PROCESS_FAILED;
  }
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) out->insert(out->end(), buffer, buffer + n);
    else if (n == 0 || errno != EINTR) break;
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return HOST_PROCESS_OK;
  // posix_spawnp may report a missing program only through the child's
  // exit status 127.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    *error = argv[0] + ": not found";
    return HOST_PROCESS_NOT_FOUND;
  }
  *error = argv[0] + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                         : std::string(" was stopped by a signal"));
  // Output gathered before the failure stays in *out.
  return HOST_PROCESS_FAILED;
}
