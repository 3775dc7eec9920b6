#pragma once

// DDS files as the framework takes them: one 2D block-compressed texture (BC1, BC2 or BC3) with
// its mip chain, under the legacy header or the DX10 one. A pure parser over the file's bytes: it
// reads nothing outside them and allocates nothing for their data, so a file whose header
// promises more than it holds is refused before anyone reads a level.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

enum class DdsStatus {
  Malformed,    // not a DDS file, or one whose header or length makes no sense
  Unsupported,  // a well-formed file of another format; extents and level count are known
  Accepted,
};

struct DdsLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  std::size_t offset = 0;  // into the file's bytes; offset and size are 0 unless accepted
  std::size_t size = 0;
};

struct DdsTexture {
  DdsStatus status = DdsStatus::Malformed;
  VkFormat format = VK_FORMAT_UNDEFINED;  // accepted files: the sRGB format of their block family
  std::vector<DdsLevel> levels;           // empty when malformed
};

inline constexpr uint32_t DDS_MAX_EXTENT = 16384;

DdsTexture parseDds(const uint8_t* bytes, std::size_t size);
