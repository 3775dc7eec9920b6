// The screenshot's host side: the PPM file written from texel rows, and the memory-type rule.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FatalError.h"
#include "ScratchFolder.h"
#include "Utils.h"

namespace {

// Reads in binary so that header and texel bytes compare exactly. A file that cannot be opened
// gives "".
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each int becomes one char, so byte values such as 0xEE survive the trip into a std::string.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) {
    text.push_back(static_cast<char>(value));
  }
  return text;
}

}  // namespace

TEST(PpmFile, BlueFirstFormatsAreSwappedToRedFirstAndEveryOtherFormatIsWrittenAsStored) {
  const ScratchFolder folder;
  // The three colour bytes differ so a swap shows. The alpha byte 255 never reaches the file.
  const uint8_t texel[] = {10, 20, 30, 255};
  struct Case {
    VkFormat format;
    std::string rgb;
  };
  // Each of the three B8G8R8A8 formats expects 30, 20, 10, while R8G8B8A8 keeps 10, 20, 30.
  const Case cases[] = {
      {VK_FORMAT_B8G8R8A8_SRGB, bytes({30, 20, 10})},  {VK_FORMAT_B8G8R8A8_UNORM, bytes({30, 20, 10})},
      {VK_FORMAT_B8G8R8A8_SNORM, bytes({30, 20, 10})}, {VK_FORMAT_R8G8B8A8_SRGB, bytes({10, 20, 30})},
      {VK_FORMAT_R8G8B8A8_UNORM, bytes({10, 20, 30})},
  };
  for (const Case& c : cases) {
    // One texel with a 4-byte pitch; the same file is overwritten by each case.
    zorWritePpm("one.ppm", texel, 1, 1, 4, c.format);
    EXPECT_EQ(readFile("one.ppm"), "P6\n1\n1\n255\n" + c.rgb) << "format " << c.format;
  }
}

// Rows of three texels, 16 bytes apart: the four bytes after each row never reach the file.
TEST(PpmFile, RowsAreSteppedByTheirPitchAndAlphaIsDropped) {
  const ScratchFolder folder;
  // Three texels take 12 bytes of the 16-byte pitch, and PAD fills the other 4.
  constexpr uint8_t PAD = 0xEE;
  const uint8_t rows[] = {
      1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, PAD, PAD, PAD, PAD,  //
      13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, PAD, PAD, PAD, PAD,
  };
  zorWritePpm("rows.ppm", rows, 3, 2, 16, VK_FORMAT_R8G8B8A8_UNORM);
  // Row 0 gives 1,2,3 / 5,6,7 / 9,10,11. Row 1 starts 16 bytes in and gives 13,14,15 / 17,18,19 /
  // 21,22,23.
  EXPECT_EQ(readFile("rows.ppm"),
            "P6\n3\n2\n255\n" + bytes({1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23}));
}

// A file that cannot be opened, and one whose bytes do not all land, end the program.
TEST(PpmFile, AFileThatCannotBeWrittenWholeIsFatal) {
  const ScratchFolder folder;
  // /dev/full opens, but every write to it fails with no space left. This case therefore gets past
  // the open and fails at the write.
  std::filesystem::create_symlink("/dev/full", "full.ppm");
  // 64 by 64 texels of 4 bytes, with a pitch of 256 = 64 × 4, so the rows have no padding.
  const std::vector<uint8_t> texels(64 * 64 * 4, 7);
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& c : {Case{"missing/shot.ppm", "No such file or directory"},
                        Case{"full.ppm", "No space left on device"}}) {
    expectFatalError([&] { zorWritePpm(c.path, texels.data(), 64, 64, 256, VK_FORMAT_R8G8B8A8_UNORM); },
                     "Unable to write the screenshot file[" + c.path + "]: " + c.reason, "Utils.cpp");
  }
}

// Type 0 is device-local only and type 1 is visible and coherent but in the 256-byte heap. Type 2
// is visible only, and type 3 is visible, coherent and cached.
TEST(ScreenshotMemory, TheLowestAllowedTypeWithEveryPropertyWinsWhateverItsHeap) {
  constexpr VkMemoryPropertyFlags VISIBLE = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  constexpr VkMemoryPropertyFlags HOST = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  VkPhysicalDeviceMemoryProperties memory{};
  memory.memoryTypeCount = 4;
  memory.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 1};
  memory.memoryTypes[1] = {HOST, 0};
  memory.memoryTypes[2] = {VISIBLE, 1};
  memory.memoryTypes[3] = {HOST | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, 1};
  memory.memoryHeapCount = 2;
  memory.memoryHeaps[0] = {256, 0};
  memory.memoryHeaps[1] = {1u << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
  struct Case {
    uint32_t typeBits;
    VkMemoryPropertyFlags properties;
    uint32_t expected;
  };
  // 0b1100 allows types 2 and 3, and type 2 lacks coherence, so the answer is 3. 0b1111 with HOST
  // gives 1 despite its tiny heap. With VISIBLE, 0b0101 skips type 0 and picks 2. No wanted
  // properties pick the lowest allowed type, 0. In the fatal case the only type in range, 0, is
  // not host-visible.
  const Case cases[] = {{0b1100, HOST, 3}, {0b1111, HOST, 1}, {0b1111, VISIBLE, 1}, {0b0101, VISIBLE, 2},
                        {0b1111, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(findMemoryType(c.typeBits, memory, c.properties), c.expected) << c.typeBits << " " << c.properties;
  }
  // Bits past the type count name no type.
  expectFatalError([&] { findMemoryType(0b110001, memory, HOST); }, "ERROR: Couldn't find suitable memory.",
                   "Utils.cpp");
}
