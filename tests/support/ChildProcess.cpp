#include "ChildProcess.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readAndRemove(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  return text.str();
}

std::string temporaryFile() {
  char name[] = "/tmp/zor-child-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  return name;
}

// noexcept: an error escaping the body ends the child as an uncaught one ends the program, instead
// of reaching the test framework's handler in the child.
[[noreturn]] void runBody(const std::function<void()>& body) noexcept {
  body();
  std::cout.flush();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

ChildResult runInChild(const std::function<void()>& body) {
  // Files rather than pipes: the child may print more than a pipe holds before anyone reads.
  const std::string outPath = temporaryFile();
  const std::string errPath = temporaryFile();
  std::cout.flush();
  std::fflush(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) {
      _exit(127);
    }
    // Reopening makes stderr buffered; the terminate handler's text must reach the file before abort.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    runBody(body);
  }

  int rawStatus = 0;
  waitpid(pid, &rawStatus, 0);
  ChildResult result;
  if (WIFEXITED(rawStatus)) {
    result.status = WEXITSTATUS(rawStatus);
  } else if (WIFSIGNALED(rawStatus)) {
    result.status = 128 + WTERMSIG(rawStatus);
  }
  result.out = readAndRemove(outPath);
  result.err = readAndRemove(errPath);
  return result;
}
