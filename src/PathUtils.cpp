#include "PathUtils.h"

#include <algorithm>

#include <unistd.h>

#include "Diagnostics.h"
#include "RegularFile.h"

namespace {

constexpr std::size_t EXECUTABLE_PATH_BUFFER_SIZE = 4096;
constexpr const char* SEARCH_STOP_MARKER = "CMakeLists.txt";

// A folder that carries the name (an empty name joins to the folder itself) is no hit, and one
// named "CMakeLists.txt" does not end the climb.
bool isReadable(const std::filesystem::path& file) { return opensAsRegularFile(file); }

void addHit(std::vector<std::string>& found, const std::string& hit) {
  // The same file reached twice (a folder spelt with a trailing slash) is one hit, not an ambiguity.
  if (std::find(found.begin(), found.end(), hit) == found.end()) {
    found.push_back(hit);
  }
}

}  // namespace

std::filesystem::path zorGetExecutableDir() {
  char buffer[EXECUTABLE_PATH_BUFFER_SIZE];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
  if (length == -1) {
    REPORT_FATAL("Error retrieving executable path on Unix-like OS!");
  }
  return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(length))).parent_path();
}

std::string zorFindFileInParentDir(std::filesystem::path dir, const std::string& name,
                                   std::vector<std::string>& found) {
  // An absolute name names one file whichever folder the climb is in.
  if (std::filesystem::path(name).is_absolute()) {
    if (!isReadable(name)) {
      return "";
    }
    addHit(found, name);
    return name;
  }

  const std::filesystem::path candidate = dir / name;
  if (isReadable(candidate)) {
    addHit(found, candidate.string());
  }
  if (!isReadable(dir / SEARCH_STOP_MARKER) && dir.parent_path() != dir) {
    return zorFindFileInParentDir(dir.parent_path(), name, found);
  }

  if (found.empty()) {
    return "";
  }
  if (found.size() == 1) {
    return found.front();
  }
  REPORT_WARNING("Ambiguous asset file path: '" + name + "'");
  REPORT_WARNING("Found this path at multiple locations. Don't know which one shall be used. Candidates are:");
  for (const std::string& hit : found) {
    REPORT_LOG("  - " + hit);
  }
  REPORT_FATAL("Remove all duplicates to fix this!");
}

namespace {

std::string findAsset(const std::string& name, const std::string& kind) {
  std::vector<std::string> found;
  const std::string hit = zorFindFileInParentDir(zorGetExecutableDir(), name, found);
  if (hit.empty()) {
    REPORT_FATAL("Could not find " + kind + " file: " + name);
  }
  return hit;
}

}  // namespace

std::string zorFindShaderFile(const std::string& name) { return findAsset(name, "shader"); }

std::string zorLoadShaderFilePath(const std::string& name) { return zorFindShaderFile(name); }

std::string zorFindTextureFile(const std::string& name) { return findAsset(name, "texture"); }
