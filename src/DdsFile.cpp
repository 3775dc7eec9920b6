/*
 * Turns the raw bytes of a DDS file into a status, a Vulkan format and a list of mip levels with
 * offsets into those bytes. parseDds checks the magic, the header sizes, the extents and the level
 * count against a full mip chain, and refuses cube or volume textures. It then picks a block
 * family from the DX10 extension or the legacy FourCC. Last, it lays the levels end to end after
 * the header and refuses a file they would run past.
 */
#include "DdsFile.h"

#include <cstring>

namespace {

// File layout: the magic, the 124-byte header (with its 32-byte pixel format at byte 76 of the
// file) and, for FourCC "DX10", a 20-byte extension; the levels follow, largest first.
constexpr std::size_t MAGIC_SIZE = 4;
constexpr uint32_t HEADER_SIZE = 124;
constexpr uint32_t PIXEL_FORMAT_SIZE = 32;
constexpr std::size_t DX10_HEADER_SIZE = 20;
constexpr std::size_t LEGACY_DATA_OFFSET = MAGIC_SIZE + HEADER_SIZE;
constexpr std::size_t DX10_DATA_OFFSET = LEGACY_DATA_OFFSET + DX10_HEADER_SIZE;

constexpr std::size_t AT_HEADER_SIZE = 4;
constexpr std::size_t AT_FLAGS = 8;
constexpr std::size_t AT_HEIGHT = 12;
constexpr std::size_t AT_WIDTH = 16;
constexpr std::size_t AT_DEPTH = 24;
constexpr std::size_t AT_MIP_MAP_COUNT = 28;
constexpr std::size_t AT_PIXEL_FORMAT_SIZE = 76;
constexpr std::size_t AT_PIXEL_FORMAT_FLAGS = 80;
constexpr std::size_t AT_FOURCC = 84;
constexpr std::size_t AT_CAPS2 = 112;
constexpr std::size_t AT_DXGI_FORMAT = 128;
constexpr std::size_t AT_RESOURCE_DIMENSION = 132;
constexpr std::size_t AT_MISC_FLAG = 136;
constexpr std::size_t AT_ARRAY_SIZE = 140;

constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;
constexpr uint32_t DDS_DIMENSION_TEXTURE2D = 3;
constexpr uint32_t DDS_RESOURCE_MISC_TEXTURECUBE = 0x4;

constexpr uint32_t BC1_BLOCK_BYTES = 8;
constexpr uint32_t BC2_BC3_BLOCK_BYTES = 16;

struct BlockFormat {
  VkFormat format = VK_FORMAT_UNDEFINED;  // undefined: not one the framework takes
  uint32_t blockBytes = 0;
};

constexpr BlockFormat BC1_RGB = {VK_FORMAT_BC1_RGB_SRGB_BLOCK, BC1_BLOCK_BYTES};
constexpr BlockFormat BC1_RGBA = {VK_FORMAT_BC1_RGBA_SRGB_BLOCK, BC1_BLOCK_BYTES};
constexpr BlockFormat BC2 = {VK_FORMAT_BC2_SRGB_BLOCK, BC2_BC3_BLOCK_BYTES};
constexpr BlockFormat BC3 = {VK_FORMAT_BC3_SRGB_BLOCK, BC2_BC3_BLOCK_BYTES};

// Little-endian whatever the host. The caller must know that at+4 lies inside the buffer, which
// the size checks in parseDds settle before each read.
uint32_t readU32(const uint8_t* bytes, std::size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

bool fourCcIs(const uint8_t* bytes, const char* code) { return std::memcmp(bytes + AT_FOURCC, code, 4) == 0; }

BlockFormat legacyFormat(const uint8_t* bytes, uint32_t pixelFormatFlags) {
  if (fourCcIs(bytes, "DXT1")) {
    // The alpha-pixels flag alone picks between the opaque and the one-bit-alpha BC1 variant.
    return (pixelFormatFlags & DDPF_ALPHAPIXELS) != 0 ? BC1_RGBA : BC1_RGB;
  }
  if (fourCcIs(bytes, "DXT2") || fourCcIs(bytes, "DXT3")) {
    return BC2;
  }
  if (fourCcIs(bytes, "DXT4") || fourCcIs(bytes, "DXT5")) {
    return BC3;
  }
  return {};
}

// DXGI's BC1 always has one bit of alpha; UNORM and sRGB alike read as sRGB.
BlockFormat dxgiFormat(uint32_t dxgi) {
  // Each pair of codes maps to one block family. Any other code yields an undefined format, which
  // parseDds reports as Unsupported.
  switch (dxgi) {
    case 71:
    case 72: return BC1_RGBA;
    case 74:
    case 75: return BC2;
    case 77:
    case 78: return BC3;
    default: return {};
  }
}

// Counts the halvings of the longer side down to 1, plus one: 256 by 64 gives 256, 128, 64, 32,
// 16, 8, 4, 2, 1, that is 9 levels.
uint32_t fullChainLength(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  for (uint32_t side = width > height ? width : height; side > 1; side >>= 1) {
    ++levels;
  }
  return levels;
}

uint64_t levelSize(uint32_t width, uint32_t height, uint32_t blockBytes) {
  // Rounds each extent up to whole 4x4 blocks: a 10 by 6 BC1 level is 3 by 2 blocks of 8 bytes, 48
  // bytes, and a 1 by 1 level still takes one block.
  return uint64_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
}

}  // namespace

DdsTexture parseDds(const uint8_t* bytes, std::size_t size) {
  DdsTexture texture;
  if (size < LEGACY_DATA_OFFSET || std::memcmp(bytes, "DDS ", MAGIC_SIZE) != 0 ||
      readU32(bytes, AT_HEADER_SIZE) != HEADER_SIZE || readU32(bytes, AT_PIXEL_FORMAT_SIZE) != PIXEL_FORMAT_SIZE) {
    return texture;
  }
  const uint32_t flags = readU32(bytes, AT_FLAGS);
  const uint32_t width = readU32(bytes, AT_WIDTH);
  const uint32_t height = readU32(bytes, AT_HEIGHT);
  // The extent cap also bounds each level's byte count, so the 64-bit running total below cannot
  // overflow.
  if (width == 0 || height == 0 || width > DDS_MAX_EXTENT || height > DDS_MAX_EXTENT) {
    return texture;
  }
  // Single-level writers often leave the count at 0, or set it without the flag.
  const uint32_t mipMapCount = readU32(bytes, AT_MIP_MAP_COUNT);
  const uint32_t levelCount = (flags & DDSD_MIPMAPCOUNT) != 0 && mipMapCount > 0 ? mipMapCount : 1;
  if (levelCount > fullChainLength(width, height)) {
    return texture;
  }
  const uint32_t caps2 = readU32(bytes, AT_CAPS2);
  // A depth above 1 marks a volume only when the depth flag says the field is valid.
  const bool volume = (caps2 & DDSCAPS2_VOLUME) != 0 || ((flags & DDSD_DEPTH) != 0 && readU32(bytes, AT_DEPTH) > 1);
  if ((caps2 & DDSCAPS2_CUBEMAP) != 0 || volume) {
    return texture;
  }

  const uint32_t pixelFormatFlags = readU32(bytes, AT_PIXEL_FORMAT_FLAGS);
  const bool fourCc = (pixelFormatFlags & DDPF_FOURCC) != 0;
  // Without the FourCC flag the format stays undefined, so an uncompressed file parses as
  // Unsupported.
  BlockFormat format;
  std::size_t dataOffset = LEGACY_DATA_OFFSET;
  if (fourCc && fourCcIs(bytes, "DX10")) {
    // The size test comes first, so the extension fields at bytes 128 to 143 are read only when
    // the file holds them. Non-2D resources, cube flags and arrays are refused.
    if (size < DX10_DATA_OFFSET || readU32(bytes, AT_RESOURCE_DIMENSION) != DDS_DIMENSION_TEXTURE2D ||
        (readU32(bytes, AT_MISC_FLAG) & DDS_RESOURCE_MISC_TEXTURECUBE) != 0 || readU32(bytes, AT_ARRAY_SIZE) != 1) {
      return texture;
    }
    format = dxgiFormat(readU32(bytes, AT_DXGI_FORMAT));
    dataOffset = DX10_DATA_OFFSET;
  } else if (fourCc) {
    format = legacyFormat(bytes, pixelFormatFlags);
  }

  std::vector<DdsLevel> levels(levelCount);
  uint64_t end = dataOffset;
  for (uint32_t level = 0; level < levelCount; ++level) {
    DdsLevel& entry = levels[level];
    // Each level halves the extents, clamped at 1: level 7 of a 256 by 64 texture is 2 by 1.
    entry.width = width >> level > 0 ? width >> level : 1;
    entry.height = height >> level > 0 ? height >> level : 1;
    // An unsupported format has no known block size, so its levels keep offset and size 0 and the
    // total stays at the data offset.
    if (format.format != VK_FORMAT_UNDEFINED) {
      const uint64_t bytesOfLevel = levelSize(entry.width, entry.height, format.blockBytes);
      entry.offset = static_cast<std::size_t>(end);
      entry.size = static_cast<std::size_t>(bytesOfLevel);
      end += bytesOfLevel;
    }
  }
  // The levels are packed back to back from the data offset, so this one comparison proves every
  // level lies inside the buffer. A file short by even one byte comes back Malformed with no
  // levels.
  if (end > size) {
    return texture;
  }
  texture.status = format.format != VK_FORMAT_UNDEFINED ? DdsStatus::Accepted : DdsStatus::Unsupported;
  texture.format = format.format;
  texture.levels = std::move(levels);
  return texture;
}
