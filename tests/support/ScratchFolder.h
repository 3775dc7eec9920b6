#pragma once

// The game and the scene readers open their files relative to the working directory: a test that
// needs files of its own moves into a fresh folder for its lifetime and writes them there.

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/zor-test-XXXXXX";
    folder = mkdtemp(pattern);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  void write(const std::string& relativePath, const std::string& contents) const {
    const std::filesystem::path file = folder / relativePath;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
  }

  // Makes the path stand for the same path of the folder the test started in.
  void linkToStartFolder(const std::string& relativePath) const {
    const std::filesystem::path link = folder / relativePath;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_directory_symlink(previous / relativePath, link);
  }

 private:
  std::filesystem::path folder;
  std::filesystem::path previous;
};
