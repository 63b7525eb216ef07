// A real FTP server (Debian's python3-pyftpdlib) on the loopback address,
// serving one folder to the user "tester" with the password "s3cret", for
// the lifetime of the object.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

// A real FTP server on the loopback address, serving one folder to one
// user, for the lifetime of the object.
class FtpServer {
 public:
  explicit FtpServer(const std::filesystem::path& root) {
    const char* script =
        "import sys\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "import logging\n"
        "logging.disable(logging.CRITICAL)\n"
        "a = DummyAuthorizer()\n"
        "a.add_user('tester', 's3cret', sys.argv[1], perm='elradfmw')\n"
        "FTPHandler.authorizer = a\n"
        "FTPHandler.auth_failed_timeout = 0.05\n"
        "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
        "print(s.socket.getsockname()[1], flush=True)\n"
        "s.serve_forever()\n";
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execl("/usr/bin/python3", "python3", "-c", script, root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    int port = 0;
    if (f && std::fscanf(f, "%d", &port) == 1) port_ = port;
    if (f) std::fclose(f);
  }
  ~FtpServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

