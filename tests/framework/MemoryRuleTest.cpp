// The memory-type rule over memory layouts that no device here has (the CPU driver has one type),
// and the mip-chain length of framework images.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VulkanTressel.h"

namespace {

constexpr VkDeviceSize GIB = 1024ull * 1024 * 1024;
constexpr VkMemoryPropertyFlags DEVICE_LOCAL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HOST_COHERENT =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags HOST_CACHED = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
// Every bit set allows each of the 32 possible types.
constexpr uint32_t ALL_TYPES = ~0u;

struct Type {
  VkMemoryPropertyFlags flags;
  uint32_t heap;
};

// Fills only the listed types and heaps; everything after them stays zero, and every heap's flags
// are 0.
VkPhysicalDeviceMemoryProperties layout(const std::vector<Type>& types, const std::vector<VkDeviceSize>& heaps) {
  VkPhysicalDeviceMemoryProperties memory{};
  memory.memoryTypeCount = static_cast<uint32_t>(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    memory.memoryTypes[i] = {types[i].flags, types[i].heap};
  }
  memory.memoryHeapCount = static_cast<uint32_t>(heaps.size());
  for (std::size_t i = 0; i < heaps.size(); ++i) {
    memory.memoryHeaps[i] = {heaps[i], 0};
  }
  return memory;
}

// Types 0 and 2 on heap 0, type 1 on heap 1.
const std::vector<Type> THREE_TYPES = {{DEVICE_LOCAL, 0}, {HOST_COHERENT, 1}, {DEVICE_LOCAL | HOST_COHERENT, 0}};
// The two layouts differ only in which heap is larger: here heap 1 (16 GiB) is larger than heap 0
// (8 GiB).
const VkPhysicalDeviceMemoryProperties HOST_HEAP_LARGER = layout(THREE_TYPES, {8 * GIB, 16 * GIB});
const VkPhysicalDeviceMemoryProperties DEVICE_HEAP_LARGER = layout(THREE_TYPES, {16 * GIB, 8 * GIB});

// Type 1 would win, but the count says there is one type.
VkPhysicalDeviceMemoryProperties oneCountedType() {
  // Type 1 sits on the 8 GiB heap and type 0 on a heap of size 0; with the count set to 1, only
  // type 0 is seen, so no type qualifies.
  VkPhysicalDeviceMemoryProperties memory = layout({{DEVICE_LOCAL, 0}, {DEVICE_LOCAL, 1}}, {0, 8 * GIB});
  memory.memoryTypeCount = 1;
  return memory;
}
const VkPhysicalDeviceMemoryProperties ONE_COUNTED_TYPE = oneCountedType();

}  // namespace

TEST(MemoryTypeRule, ChoosesTheQualifyingTypeOnTheLargestHeapAndTheLowestIndexAmongEquals) {
  struct Case {
    const char* name;
    VkPhysicalDeviceMemoryProperties memory;
    uint32_t typeBits;
    VkMemoryPropertyFlags properties;
    std::optional<uint32_t> expected;
  };
  // Worked example: in HOST_HEAP_LARGER, types 1 (16 GiB heap) and 2 (8 GiB heap) have both
  // host-coherent bits, so type 1 wins; in DEVICE_HEAP_LARGER type 2 is the one on the 16 GiB heap
  // and wins. A type qualifies only if it has every requested bit, so HOST_CACHED without COHERENT
  // never does.
  const Case cases[] = {
      {"host-coherent on the larger host heap", HOST_HEAP_LARGER, ALL_TYPES, HOST_COHERENT, 1},
      {"device-local types share heap 0", HOST_HEAP_LARGER, ALL_TYPES, DEVICE_LOCAL, 0},
      {"host-coherent on the larger device heap", DEVICE_HEAP_LARGER, ALL_TYPES, HOST_COHERENT, 2},
      {"the larger heap's type is not allowed", DEVICE_HEAP_LARGER, 0b010, HOST_COHERENT, 1},
      {"only type 2 allowed", HOST_HEAP_LARGER, 0b100, DEVICE_LOCAL, 2},
      {"no property bits: first allowed type on the largest heap", HOST_HEAP_LARGER, ALL_TYPES, 0, 1},
      {"no property bits, heap 0 larger", DEVICE_HEAP_LARGER, 0b110, 0, 2},
      {"no allowed type", HOST_HEAP_LARGER, 0, 0, std::nullopt},
      {"a bit no type has", HOST_HEAP_LARGER, ALL_TYPES, VK_MEMORY_PROPERTY_PROTECTED_BIT, std::nullopt},
      {"cached without coherent never qualifies",
       layout({{HOST_CACHED, 0}, {HOST_COHERENT, 1}}, {64 * GIB, 1 * GIB}), ALL_TYPES, HOST_COHERENT, 1},
      {"cached alone", layout({{HOST_CACHED, 0}}, {64 * GIB}), ALL_TYPES, HOST_COHERENT, std::nullopt},
      {"a later type on a strictly larger heap wins",
       layout({{DEVICE_LOCAL, 0}, {DEVICE_LOCAL, 1}, {DEVICE_LOCAL, 2}}, {1 * GIB, 4 * GIB, 2 * GIB}), ALL_TYPES,
       DEVICE_LOCAL, 1},
      {"equal heaps: the lower index", layout({{DEVICE_LOCAL, 1}, {DEVICE_LOCAL, 0}}, {4 * GIB, 4 * GIB}), ALL_TYPES,
       DEVICE_LOCAL, 0},
      {"a heap of size 0 is never chosen", layout({{DEVICE_LOCAL, 0}}, {0}), ALL_TYPES, DEVICE_LOCAL, std::nullopt},
      {"types beyond the count are not looked at", ONE_COUNTED_TYPE, ALL_TYPES, DEVICE_LOCAL, std::nullopt},
      {"the driver here: one type with everything",
       layout({{DEVICE_LOCAL | HOST_COHERENT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, 0}}, {2 * GIB}), ALL_TYPES,
       HOST_COHERENT, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(baxFindMemoryTypeIndex(c.memory, c.typeBits, c.properties), c.expected) << c.name;
  }
}

TEST(MemoryTypeRule, AlsoHoldsForAllThirtyTwoTypes) {
  std::vector<Type> types;
  for (uint32_t i = 0; i < VK_MAX_MEMORY_TYPES; ++i) {
    // Even types sit on heap 0 (1 GiB) and odd types on heap 1 (2 GiB).
    types.push_back({DEVICE_LOCAL, i % 2});
  }
  const VkPhysicalDeviceMemoryProperties memory = layout(types, {1 * GIB, 2 * GIB});
  // Type 1 is the first type on the larger heap; bit 31 alone allows only type 31, which is odd
  // and on heap 1; 0x55555555 allows only even types, all on heap 0, so type 0 wins.
  EXPECT_EQ(baxFindMemoryTypeIndex(memory, ALL_TYPES, DEVICE_LOCAL), 1u);
  EXPECT_EQ(baxFindMemoryTypeIndex(memory, 1u << 31, DEVICE_LOCAL), 31u);
  EXPECT_EQ(baxFindMemoryTypeIndex(memory, 0x55555555, DEVICE_LOCAL), 0u);
}

TEST(MipLevelCount, IsTheFullChainOfTheLargerSide) {
  struct Case {
    uint32_t width;
    uint32_t height;
    uint32_t levels;
  };
  // The count is floor(log2(max(width, height))) + 1: 800 gives 10, 1023 gives 10, 3 gives 2, and
  // 16384 gives 15.
  const Case cases[] = {{800, 800, 10}, {800, 600, 10}, {1024, 1024, 11}, {1024, 512, 11}, {1023, 1, 10},
                        {3, 3, 2},      {1, 1, 1},      {1, 1024, 11},    {2, 1, 2},       {16384, 16384, 15}};
  for (const Case& c : cases) {
    EXPECT_EQ(baxGetMipLevelCount(c.width, c.height), c.levels) << c.width << " x " << c.height;
  }
}
