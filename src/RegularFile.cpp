#include "RegularFile.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace {

bool isRegularFile(const std::filesystem::path& path) {
  std::error_code unreadable;
  return std::filesystem::is_regular_file(path, unreadable);
}

}  // namespace

bool opensAsRegularFile(const std::filesystem::path& path) {
  return isRegularFile(path) && std::ifstream(path).is_open();
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
  if (!isRegularFile(path)) {
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    return std::nullopt;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}
