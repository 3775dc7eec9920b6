#include "RegularFile.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t READ_CHUNK_BYTES = 64 * 1024;

bool isRegularFile(const std::filesystem::path& path) {
  std::error_code unreadable;
  return std::filesystem::is_regular_file(path, unreadable);
}

// A stream takes a read that fails for the end of the file; here only read() == 0 ends it, and a
// failed read gives nothing, since the bytes before it are no whole file.
std::optional<std::string> readToEnd(int descriptor) {
  std::string contents;
  char chunk[READ_CHUNK_BYTES];
  for (;;) {
    const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
    if (got == 0) {
      return contents;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    contents.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

bool opensAsRegularFile(const std::filesystem::path& path) {
  return isRegularFile(path) && std::ifstream(path).is_open();
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
  if (!isRegularFile(path)) {
    return std::nullopt;
  }
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return std::nullopt;
  }
  std::optional<std::string> contents = readToEnd(descriptor);
  ::close(descriptor);
  return contents;
}
