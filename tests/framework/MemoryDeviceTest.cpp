// Buffers, images and DDS levels with framework-owned memory on a real device: copies read back
// where they were written, DDS levels go into an image and come back byte for byte, the guards
// and warnings speak word for word, and teardown frees what the application left.
//
// This executable defines vkAllocateMemory and vkGetPhysicalDeviceMemoryProperties, so the
// framework (linked in statically) calls these; they pass every call on to the loader unless a
// test asked for a failed allocation, for memory heaps of size 0 or for memory types without
// DEVICE_LOCAL (the CPU driver's one type has every property).

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DdsFile.h"
#include "DeviceFixture.h"
#include "FrameworkFatalError.h"

namespace {

// Result the vkAllocateMemory override below returns instead of calling the loader; VK_SUCCESS
// means every allocation passes through. A scenario sets it just before the allocation that should
// fail, and nothing in this file sets it back.
VkResult gAllocationResult = VK_SUCCESS;
// When true, the memory-properties override reports every heap with size 0, so each memory type
// still exists but sits on an empty heap, and the framework's rule finds no type for any request.
bool gHeapsOfSizeZero = false;
// When true, the override clears DEVICE_LOCAL from every type. Host-coherent requests still find a
// type, but device-local buffers and images find none.
bool gNoDeviceLocalMemory = false;

// Looks up the next definition of the symbol after this executable in the dynamic lookup order,
// which is the loader's entry point, so the overrides can forward to it. The lookup runs again on
// each call.
template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// Defined with C linkage and the exact Vulkan signature so that the framework's calls, linked into
// this executable, resolve here. A non-success result returns at once and leaves *memory
// untouched.
VKAPI_ATTR VkResult VKAPI_CALL vkAllocateMemory(VkDevice device, const VkMemoryAllocateInfo* info,
                                                const VkAllocationCallbacks* allocator, VkDeviceMemory* memory) {
  if (gAllocationResult != VK_SUCCESS) {
    return gAllocationResult;
  }
  return real<PFN_vkAllocateMemory>("vkAllocateMemory")(device, info, allocator, memory);
}

VKAPI_ATTR void VKAPI_CALL vkGetPhysicalDeviceMemoryProperties(VkPhysicalDevice physicalDevice,
                                                               VkPhysicalDeviceMemoryProperties* memory) {
  // The real query runs first and its output is then rewritten in place. The flags sit in the loop
  // conditions, so with both false the loops end at once and the properties pass through
  // unchanged.
  real<PFN_vkGetPhysicalDeviceMemoryProperties>("vkGetPhysicalDeviceMemoryProperties")(physicalDevice, memory);
  for (uint32_t heap = 0; gHeapsOfSizeZero && heap < memory->memoryHeapCount; ++heap) {
    // Only the sizes change; memoryHeapCount and every type's heapIndex stay as the driver
    // reported them.
    memory->memoryHeaps[heap].size = 0;
  }
  for (uint32_t type = 0; gNoDeviceLocalMemory && type < memory->memoryTypeCount; ++type) {
    // Only the DEVICE_LOCAL bit is cleared. On the CPU driver, whose one type has every property,
    // that type still qualifies for HOST_COHERENT requests.
    memory->memoryTypes[type].propertyFlags &= ~VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  }
}

}  // extern "C"

namespace {

constexpr VkMemoryPropertyFlags HOST_COHERENT =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkBufferUsageFlags TRANSFER_BOTH = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
// Matches the "[64] bytes" in outOfBounds and the offsets 63 and 64 in the copy table below.
constexpr VkDeviceSize BUFFER_SIZE = 64;
constexpr VkFormat IMAGE_FORMAT = VK_FORMAT_R8G8B8A8_UNORM;

// Builds first, first+3, first+6, ..., wrapping modulo 256 through the uint8_t cast; for example
// sequence(4, 1) is {1, 4, 7, 10} and sequence(3, 250) is {250, 253, 0}. A different first gives a
// different pattern, so a copy that lands in the wrong place shows up.
std::vector<uint8_t> sequence(std::size_t count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(first + 3 * i);
  }
  return bytes;
}

// Records one region from offset 0 to offset 0 and waits for it through the fixture. The source
// needs TRANSFER_SRC, the destination TRANSFER_DST, and both need at least size bytes.
void copyOnDevice(DeviceFixture& gpu, VkBuffer from, VkBuffer to, VkDeviceSize size) {
  gpu.submitAndWait([&](VkCommandBuffer commandBuffer) {
    const VkBufferCopy region = {0, 0, size};
    vkCmdCopyBuffer(commandBuffer, from, to, 1, &region);
  });
}

// A 2D, optimal-tiling, sampled image with one layer and one sample; the zeroed fields leave the
// initial layout UNDEFINED and sharing EXCLUSIVE. It makes images outside the framework and asks
// the driver for image requirements.
VkImageCreateInfo imageInfo(uint32_t width, uint32_t height, uint32_t levels) {
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = IMAGE_FORMAT;
  info.extent = {width, height, 1};
  info.mipLevels = levels;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
  return info;
}

std::string withTail(const std::string& prefix, const std::string& message) {
  // Expected lines are built with the same prefix and FRAMEWORK_FILE that reportLine takes; tests
  // comparing them pass the captured output through withoutLineNumbers first.
  return reportLine(prefix, message, FRAMEWORK_FILE);
}

std::string missingMemoryWarning(const char* kind, const char* createOperation) {
  // The noun is "image" only when kind is "VkImage", otherwise "buffer"; for example ("VkBuffer",
  // "baxCreateDeviceLocalBufferWithBackingMemory") asks whether "this buffer" was created with
  // that call and whether "this VkBuffer" was already destroyed.
  return withTail("WARNING: ", std::string("VkDeviceMemory for the given ") + kind +
                                   " not found. Are you sure that you have created this " +
                                   (std::strcmp(kind, "VkImage") == 0 ? "image" : "buffer") + " with " +
                                   createOperation + "(...)? Are you sure that you haven't already destroyed this " +
                                   kind + "?");
}

std::string leftoverWarning(const char* kind, const char* destroyOperation) {
  // One such line is expected per object that baxDestroyFramework has to free; destroyOperation
  // names the call the application should have used for that object.
  return withTail("WARNING: ", std::string("Freeing the backing memory of a ") + kind +
                                   " that was not destroyed through " + destroyOperation +
                                   "(...) before baxDestroyFramework");
}

}  // namespace

TEST(FrameworkBuffers, CopiesLandWhereTheyWereWrittenAndTheRunReportsNothing) {
  // Declared outside the inner block so that it outlives the fixture; the output is compared only
  // after the block closes, so anything printed during the fixture's teardown is counted too.
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    // expected mirrors the buffer's contents and is updated after each copy below.
    std::vector<uint8_t> expected = sequence(BUFFER_SIZE, 1);
    const VkBuffer buffer =
        baxCreateHostCoherentBufferAndUploadData(expected.data(), BUFFER_SIZE, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    EXPECT_EQ(gpu.readBuffer(buffer, BUFFER_SIZE), expected);

    struct Copy {
      const char* name;
      VkDeviceSize offset;
      VkDeviceSize size;
      bool withOffset;
    };
    // Zero-size copies at offset 8 and at offset 64, the very end, must be accepted and change
    // nothing; offset 63 with size 1 touches only the last byte; the two cases without an offset
    // use the overload that writes from offset 0.
    const Copy copies[] = {
        {"bytes 16 to 31", 16, 16, true},  {"the offset-0 form", 0, 4, false}, {"the last byte", 63, 1, true},
        {"nothing at 8", 8, 0, true},      {"nothing at the end", 64, 0, true}, {"all of it", 0, 64, false},
    };
    // first is a uint8_t, so "first += 50" gives each copy its own start byte: 150, 200, 250, then
    // 44 (300 mod 256), 94 and 144.
    uint8_t first = 100;
    for (const Copy& c : copies) {
      const std::vector<uint8_t> data = sequence(static_cast<std::size_t>(c.size), first += 50);
      if (c.withOffset) {
        baxCopyDataIntoHostCoherentBuffer(buffer, c.offset, data.data(), c.size);
      } else {
        baxCopyDataIntoHostCoherentBuffer(buffer, data.data(), c.size);
      }
      // For size 0 the data is empty and nothing is copied; offset 64 gives expected.begin() + 64,
      // which is end() and still a valid iterator.
      std::copy(data.begin(), data.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
      EXPECT_EQ(gpu.readBuffer(buffer, BUFFER_SIZE), expected) << c.name;
    }

    // The upload added TRANSFER_DST: the device may copy into the buffer, and into a device-local one.
    HostBuffer source = gpu.createHostBuffer(BUFFER_SIZE, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, sequence(64, 7).data());
    // Overwrites all 64 bytes of the framework's buffer, which works only because that buffer has
    // TRANSFER_DST.
    copyOnDevice(gpu, source.buffer, buffer, BUFFER_SIZE);
    EXPECT_EQ(gpu.readBuffer(buffer, BUFFER_SIZE), sequence(64, 7));
    // Both transfer bits are requested so the buffer can be the copy's destination and also a
    // transfer source.
    const VkBuffer deviceLocal = baxCreateDeviceLocalBufferWithBackingMemory(BUFFER_SIZE, TRANSFER_BOTH);
    copyOnDevice(gpu, source.buffer, deviceLocal, BUFFER_SIZE);
    EXPECT_EQ(gpu.readBuffer(deviceLocal, BUFFER_SIZE), sequence(64, 7));
    // This buffer belongs to the fixture, not the framework, so the fixture frees it.
    gpu.destroyHostBuffer(source);

    // Each framework object goes through its matching destroy call before baxDestroyFramework, so
    // teardown has nothing left to free or warn about, unlike the teardown test further down.
    baxDestroyDeviceLocalBufferAndItsBackingMemory(deviceLocal);
    baxDestroyHostCoherentBufferAndItsBackingMemory(buffer);
    baxDestroyFramework();
  }
  // Empty means neither a validation message nor any framework line was printed.
  EXPECT_EQ(capture.output(), "");
}

TEST(FrameworkMemory, AllocatesTheLargerOfTheSizeAndTheRequirementsOnTheRulesType) {
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    VkPhysicalDeviceMemoryProperties memory{};
    // This call reaches the override defined in this file, which passes the driver's properties
    // through unchanged while both flags are false.
    vkGetPhysicalDeviceMemoryProperties(gpu.physicalDevice, &memory);
    // ~0u allows every type, so expectedType is whatever the framework's rule picks for
    // host-coherent memory on this device; value() throws if it picks none.
    const uint32_t expectedType = baxFindMemoryTypeIndex(memory, ~0u, HOST_COHERENT).value();
    struct Case {
      VkDeviceSize size;
      VkDeviceSize required;
      VkDeviceSize allocated;
    };
    // allocationSize must be the larger of the asked size and the required size: 100 against 256
    // gives 256, 1000 against 256 gives 1000, and 4 against 4 gives 4.
    for (const Case& c : {Case{100, 256, 256}, Case{1000, 256, 1000}, Case{4, 4, 4}}) {
      // Fields are size, alignment and memoryTypeBits in that order: the required size, an
      // alignment of 64 and every type allowed.
      const VkMemoryRequirements requirements = {c.required, 64, ~0u};
      const VkMemoryAllocateInfo info = baxCreateMemoryAllocateInfo(c.size, requirements, HOST_COHERENT);
      EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
      EXPECT_EQ(info.pNext, nullptr);
      EXPECT_EQ(info.allocationSize, c.allocated) << c.size << " and " << c.required;
      EXPECT_EQ(info.memoryTypeIndex, expectedType);
    }

    // The plain form hands the memory to the caller, who maps and frees it.
    const VkDeviceMemory owned = baxAllocateMemoryForGivenRequirements(100, {256, 64, ~0u}, HOST_COHERENT);
    void* mapped = nullptr;
    // Mapping 256 bytes is valid only if the allocation holds at least 256 bytes, so together with
    // the empty capture it checks that the required 256 won over the 100 asked.
    EXPECT_EQ(vkMapMemory(gpu.device, owned, 0, 256, 0, &mapped), VK_SUCCESS);
    vkUnmapMemory(gpu.device, owned);
    // The memory is freed by the test itself, as the caller who received it.
    vkFreeMemory(gpu.device, owned, nullptr);
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.output(), "");
}

// The parameter is a file name under tests/fixtures/dds/.
class DdsUpload : public testing::TestWithParam<const char*> {};

// Every level through its own staging buffer into the image, then every level back out.
TEST_P(DdsUpload, PutsEveryLevelIntoAnImageThatReadsBackByteForByte) {
  const std::string path = std::string("tests/fixtures/dds/") + GetParam();
  // Collects the expected output: one LOG line for each level that is loaded.
  std::string logs;
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    const BaxDdsImageInfo top = baxGetDdsImageInfo(path.c_str());
    // The level count comes from the top level's size as the full chain of the larger side: 13x7
    // gives 4 levels (13, 6, 3, 1) and 100x60 gives 7 (100, 50, 25, 12, 6, 3, 1).
    const uint32_t levels = baxGetMipLevelCount(top.width, top.height);
    // The last two arguments are one array layer and no create flags. No level count is passed;
    // the copies below reach every level of the full chain.
    const VkImage image = baxCreateDeviceLocalImageWithBackingMemory(
        top.width, top.height, top.format,
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, 1, 0);

    std::vector<uint8_t> file;
    {
      std::ifstream in(path, std::ios::binary);
      // The whole file is read in binary, so parseDds can give each level's offset and size inside
      // it as the reference bytes.
      file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const DdsTexture texture = parseDds(file.data(), file.size());
    // A file holding a different number of levels stops the test here, before texture.levels is
    // indexed per level.
    ASSERT_EQ(texture.levels.size(), levels);
    std::vector<VkBuffer> staging;
    std::vector<VkBufferImageCopy> regions;
    VkDeviceSize total = 0;
    for (uint32_t level = 0; level < levels; ++level) {
      // Each level goes into its own host-coherent buffer, and each load prints one LOG line,
      // appended to logs in the same order.
      staging.push_back(baxLoadDdsImageLevelIntoHostCoherentBuffer(path.c_str(), level));
      logs += withTail("LOG:     ", "Loading DDS image file from path[" + path + "]...");
      const BaxDdsImageInfo info = baxGetDdsImageLevelInfo(path.c_str(), level);
      EXPECT_EQ(info.format, top.format);
      VkBufferImageCopy region{};
      // Levels are packed back to back in readBack: each offset is the sum of the sizes of the
      // levels before it in the file. bufferRowLength and bufferImageHeight stay 0, so each
      // level's data is packed tightly by its extent.
      region.bufferOffset = total;
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
      // Each level's own extent, not rounded up to whole blocks; for the 13x7 file level 1 is 6x3.
      region.imageExtent = {info.width, info.height, 1};
      regions.push_back(region);
      total += texture.levels[level].size;
    }
    // Holds every level back to back; it is the destination of the image-to-buffer copy.
    const VkBuffer readBack = baxCreateHostCoherentBufferWithBackingMemory(total, TRANSFER_BOTH);

    gpu.submitAndWait([&](VkCommandBuffer commandBuffer) {
      // Nothing has touched the image: the copies in write after the layout change.
      transitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                      VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      levels);
      for (uint32_t level = 0; level < levels; ++level) {
        // Same subresource and extent as the read-back region, but offset 0, because each staging
        // buffer holds only its own level.
        VkBufferImageCopy in = regions[level];
        in.bufferOffset = 0;
        vkCmdCopyBufferToImage(commandBuffer, staging[level], image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &in);
      }
      // The copies out read what the copies in wrote.
      transitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, levels);
      // One command copies every level out, each to its packed offset in readBack.
      vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readBack, levels,
                             regions.data());
    });
    const std::vector<uint8_t> bytes = gpu.readBuffer(readBack, total);
    for (uint32_t level = 0; level < levels; ++level) {
      const DdsLevel& stored = texture.levels[level];
      // Each level read back is compared with that level's bytes in the file at stored.offset.
      const auto from = file.begin() + static_cast<std::ptrdiff_t>(stored.offset);
      const auto back = bytes.begin() + static_cast<std::ptrdiff_t>(regions[level].bufferOffset);
      EXPECT_EQ(std::vector<uint8_t>(back, back + static_cast<std::ptrdiff_t>(stored.size)),
                std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(stored.size)))
          << "level " << level;
    }

    // Every framework object is destroyed with its matching call, so teardown adds nothing to the
    // expected logs.
    for (VkBuffer buffer : staging) {
      baxDestroyHostCoherentBufferAndItsBackingMemory(buffer);
    }
    baxDestroyHostCoherentBufferAndItsBackingMemory(readBack);
    baxDestroyDeviceLocalImageAndItsBackingMemory(image);
    baxDestroyFramework();
  }
  // Only the LOG lines from the loads are expected; line numbers are stripped from the capture
  // first.
  EXPECT_EQ(withoutLineNumbers(capture.output()), logs);
}

INSTANTIATE_TEST_SUITE_P(BlockFormats, DdsUpload, testing::Values("bc1_rgb_13x7.dds", "bc3_dxt5_100x60.dds"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // Test names become "bc1" and "bc3"; the full file names contain '.',
                           // which is not allowed in a generated test name.
                           return std::string(info.param).substr(0, 3);
                         });

TEST(FrameworkImages, AllFormsMakeImagesWithTheirMemoryAndCubeCompatibleLayers) {
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    // Before initialisation, as the shell makes its attachments.
    const VkImage early =
        baxCreateDeviceLocalImageWithBackingMemory(gpu.physicalDevice, gpu.device, 800, 600, VK_FORMAT_D32_SFLOAT,
                                                   VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    ASSERT_TRUE(gpu.initFramework());
    // An odd, non-square size: 13x7.
    const VkImage plain = baxCreateDeviceLocalImageWithBackingMemory(13, 7, IMAGE_FORMAT, VK_IMAGE_USAGE_SAMPLED_BIT);
    const VkImage cube = baxCreateDeviceLocalImageWithBackingMemory(
        16, 16, IMAGE_FORMAT, VK_IMAGE_USAGE_SAMPLED_BIT, 6, VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT);
    const VkImage layered = baxCreateDeviceLocalImageWithBackingMemory(
        gpu.physicalDevice, gpu.device, 4, 4, IMAGE_FORMAT, VK_IMAGE_USAGE_SAMPLED_BIT, 2, 0);

    // A view of the last mip level of the last cube face exists only when the image has them all.
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = cube;
    view.viewType = VK_IMAGE_VIEW_TYPE_CUBE;
    view.format = IMAGE_FORMAT;
    // The fields are aspect, base mip level 4, level count 1, base layer 0 and layer count 6. A
    // 16x16 image has a 5-level chain (16, 8, 4, 2, 1), so level 4 is the 1x1 level, and the view
    // is valid only if the image has five levels and six layers.
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 4, 1, 0, 6};
    VkImageView cubeView = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateImageView(gpu.device, &view, nullptr, &cubeView), VK_SUCCESS);
    vkDestroyImageView(gpu.device, cubeView, nullptr);

    for (VkImage image : {early, plain, cube, layered}) {
      // The early image, made before initialisation, is also destroyed with the framework's call
      // and adds no warning.
      baxDestroyDeviceLocalImageAndItsBackingMemory(image);
    }
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.output(), "");
}

TEST(FrameworkMemory, DestroyCallsWarnForWhatTheyDoNotKnowAndTeardownFreesWhatWasLeft) {
  std::string expected;
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    // The wrong kind: the buffer goes, its memory stays recorded until teardown.
    baxDestroyDeviceLocalBufferAndItsBackingMemory(
        baxCreateHostCoherentBufferWithBackingMemory(16, VK_BUFFER_USAGE_TRANSFER_SRC_BIT));
    // A host-coherent buffer destroyed through the device-local call: the warning names the
    // device-local create call, and the buffer's memory stays recorded.
    expected += missingMemoryWarning("VkBuffer", "baxCreateDeviceLocalBufferWithBackingMemory");

    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 16;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer foreignBuffer = VK_NULL_HANDLE;
    // Made directly through Vulkan without memory, so the framework has no record of it.
    ASSERT_EQ(vkCreateBuffer(gpu.device, &bufferInfo, nullptr, &foreignBuffer), VK_SUCCESS);
    baxDestroyHostCoherentBufferAndItsBackingMemory(foreignBuffer);
    expected += missingMemoryWarning("VkBuffer", "baxCreateHostCoherentBufferWithBackingMemory");

    const VkImageCreateInfo info = imageInfo(8, 8, 1);
    VkImage foreignImage = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateImage(gpu.device, &info, nullptr, &foreignImage), VK_SUCCESS);
    baxDestroyDeviceLocalImageAndItsBackingMemory(foreignImage);
    expected += missingMemoryWarning("VkImage", "baxCreateDeviceLocalImageWithBackingMemory");

    // Left undestroyed so teardown has to free their memory.
    const VkBuffer leftBuffer = baxCreateDeviceLocalBufferWithBackingMemory(16, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    const VkImage leftImage = baxCreateDeviceLocalImageWithBackingMemory(8, 8, IMAGE_FORMAT, VK_IMAGE_USAGE_SAMPLED_BIT);
    // Teardown warns three times, in this order: the memory left by the wrong-kind destroy above,
    // then the device-local buffer, then the image.
    baxDestroyFramework();
    expected += leftoverWarning("VkBuffer", "baxDestroyHostCoherentBufferAndItsBackingMemory");
    expected += leftoverWarning("VkBuffer", "baxDestroyDeviceLocalBufferAndItsBackingMemory");
    expected += leftoverWarning("VkImage", "baxDestroyDeviceLocalImageAndItsBackingMemory");
    // The handles are still the application's to destroy.
    vkDestroyBuffer(gpu.device, leftBuffer, nullptr);
    // Destroyed while the fixture's device is still alive, before the block closes.
    vkDestroyImage(gpu.device, leftImage, nullptr);
  }
  // Only the warnings are expected, compared without line numbers.
  EXPECT_EQ(withoutLineNumbers(capture.output()), expected);
}

namespace {

// scenario runs in the code that must end with a fatal error. message is worked out beforehand
// from a separate fixture, because some messages name the driver's requirements. printedBefore is
// output expected before the message, such as a teardown warning.
struct MemoryFatalCase {
  const char* name;
  std::function<void(DeviceFixture&)> scenario;
  std::function<std::string(DeviceFixture&)> message;
  std::string printedBefore = "";
};

// Lets gtest print a case by its name.
void PrintTo(const MemoryFatalCase& c, std::ostream* out) { *out << c.name; }

// Wraps a fixed message in the form that some cases need to ask the device.
std::function<std::string(DeviceFixture&)> fixed(const std::string& message) {
  return [message](DeviceFixture&) { return message; };
}

VkBuffer hostCoherentBuffer() {
  return baxCreateHostCoherentBufferWithBackingMemory(BUFFER_SIZE, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
}

// The result of initFramework is not checked here.
void initialised(DeviceFixture& gpu) { gpu.initFramework(); }

// Without device-local memory, host-coherent buffers still work.
void initialisedWithoutDeviceLocalMemory(DeviceFixture& gpu) {
  // The flag is set only after initialisation, so initialisation sees the real memory properties.
  gpu.initFramework();
  gNoDeviceLocalMemory = true;
  // Makes and writes a host-coherent buffer while DEVICE_LOCAL is cleared, so a host-coherent
  // request still succeeds before the device-local one in the scenario fails.
  baxCopyDataIntoHostCoherentBuffer(hostCoherentBuffer(), "data", 4);
}

void tornDown(DeviceFixture& gpu) {
  // Initialises and then tears down, so later calls meet a framework that is already gone.
  gpu.initFramework();
  baxDestroyFramework();
}

std::string outOfBounds(VkDeviceSize size, VkDeviceSize offset) {
  // Size and offset are printed in decimal; an offset of ~0 prints as 18446744073709551615.
  return "Copy of [" + std::to_string(size) + "] bytes at offset [" + std::to_string(offset) +
         "] passed to baxCopyDataIntoHostCoherentBuffer(...) does not fit into the buffer of [64] bytes";
}

std::string emptyBuffer(const char* operation) {
  return std::string("Invalid size 0 passed to ") + operation + "(...): a buffer holds at least one byte";
}

// The warning teardown prints for the buffer a scenario created but never destroyed.
const std::string LEFT_BUFFER_FREED =
    leftoverWarning("VkBuffer", "baxDestroyHostCoherentBufferAndItsBackingMemory");

std::string listed(const VkMemoryRequirements& requirements) {
  // Listed as alignment, memoryTypeBits, size, unlike the struct's order size, alignment,
  // memoryTypeBits; {65536, 256, 3} prints as "[256, 3, 65536]".
  return "requirements[" + std::to_string(requirements.alignment) + ", " +
         std::to_string(requirements.memoryTypeBits) + ", " + std::to_string(requirements.size) + "]";
}

// What the driver asks of the full chain of an 8 x 8 image.
std::string imageRequirements(DeviceFixture& gpu) {
  // Four levels are the full chain of 8x8 (8, 4, 2, 1).
  const VkImageCreateInfo info = imageInfo(8, 8, 4);
  VkImage image = VK_NULL_HANDLE;
  vkCreateImage(gpu.device, &info, nullptr, &image);
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(gpu.device, image, &requirements);
  vkDestroyImage(gpu.device, image, nullptr);
  return listed(requirements);
}

std::string bufferRequirements(DeviceFixture& gpu, VkDeviceSize size) {
  // Same usage, TRANSFER_SRC, that the scenarios pass when they create their buffers.
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  VkBuffer buffer = VK_NULL_HANDLE;
  vkCreateBuffer(gpu.device, &info, nullptr, &buffer);
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(gpu.device, buffer, &requirements);
  vkDestroyBuffer(gpu.device, buffer, nullptr);
  return listed(requirements);
}

// The messages of a buffer or an image that no memory type suits; they name the device's requirements.
std::function<std::string(DeviceFixture&)> noMemoryForBuffer(VkDeviceSize size) {
  // Captures size and queries the requirements only when called with the probe fixture.
  return [size](DeviceFixture& gpu) {
    return "ERROR: Couldn't find suitable memory of size[" + std::to_string(size) + "] and " +
           bufferRequirements(gpu, size);
  };
}

std::string noMemoryForImage(DeviceFixture& gpu) {
  return "ERROR: Couldn't find suitable memory for image, " + imageRequirements(gpu);
}

}  // namespace

class MemoryFatal : public testing::TestWithParam<MemoryFatalCase> {};

TEST_P(MemoryFatal, EndsTheProgramWithItsMessage) {
  const MemoryFatalCase& c = GetParam();
  std::string message;
  {
    // A separate fixture, destroyed before the scenario runs, so the expected message is known
    // before anything ends.
    DeviceFixture probe;
    message = c.message(probe);
  }
  expectFrameworkFatal(
      [&] {
        // Never destroyed: the framework's objects are still alive when the fatal error ends it.
        auto* gpu = new DeviceFixture();
        // The fixture is never deleted, as the comment above says.
        c.scenario(*gpu);
      },
      message, c.printedBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, MemoryFatal,
    testing::Values(
        MemoryFatalCase{"CopyIntoANullBuffer",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          // A null handle is rejected before any lookup.
                          baxCopyDataIntoHostCoherentBuffer(VK_NULL_HANDLE, "data", 4);
                        },
                        fixed("Invalid buffer handle passed to baxCopyDataIntoHostCoherentBuffer(...)")},
        MemoryFatalCase{"CopyIntoADeviceLocalBuffer",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          baxCopyDataIntoHostCoherentBuffer(
                              baxCreateDeviceLocalBufferWithBackingMemory(64, VK_BUFFER_USAGE_TRANSFER_SRC_BIT), "d", 1);
                        },
                        fixed("Couldn't find backing memory for the given VkBuffer => Can't copy data. Have you "
                              "created the buffer via baxCreateHostCoherentBufferWithBackingMemory(...)?")},
        MemoryFatalCase{"CopyPastTheEnd",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          // 60 + 8 = 68 bytes, past the end of the 64-byte buffer.
                          baxCopyDataIntoHostCoherentBuffer(hostCoherentBuffer(), 60, "12345678", 8);
                        },
                        fixed(outOfBounds(8, 60))},
        MemoryFatalCase{"CopyWhoseEndWrapsAround",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          // Offset ~0 plus size 2 wraps around to 1, and the copy is still
                          // rejected as out of bounds.
                          baxCopyDataIntoHostCoherentBuffer(hostCoherentBuffer(), ~VkDeviceSize(0), "12", 2);
                        },
                        fixed(outOfBounds(2, ~VkDeviceSize(0)))},
        MemoryFatalCase{"EmptyHostCoherentBuffer",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          // Size 0, with usage 0.
                          baxCreateHostCoherentBufferWithBackingMemory(0, 0);
                        },
                        fixed(emptyBuffer("baxCreateHostCoherentBufferWithBackingMemory"))},
        MemoryFatalCase{"EmptyUpload",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          // An empty upload reports the name of the create call it goes through,
                          // not its own.
                          baxCreateHostCoherentBufferAndUploadData(nullptr, 0, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
                        },
                        fixed(emptyBuffer("baxCreateHostCoherentBufferWithBackingMemory"))},
        MemoryFatalCase{"EmptyDeviceLocalBuffer",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          baxCreateDeviceLocalBufferWithBackingMemory(0, 0);
                        },
                        fixed(emptyBuffer("baxCreateDeviceLocalBufferWithBackingMemory"))},
        MemoryFatalCase{"DestroyANullHostCoherentBuffer",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          // Each destroy call names itself when given a null handle.
                          baxDestroyHostCoherentBufferAndItsBackingMemory(VK_NULL_HANDLE);
                        },
                        fixed("Invalid buffer handle passed to baxDestroyHostCoherentBufferAndItsBackingMemory(...)")},
        MemoryFatalCase{"DestroyANullDeviceLocalBuffer",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          baxDestroyDeviceLocalBufferAndItsBackingMemory(VK_NULL_HANDLE);
                        },
                        fixed("Invalid buffer handle passed to baxDestroyDeviceLocalBufferAndItsBackingMemory(...)")},
        MemoryFatalCase{"DestroyANullImage",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          baxDestroyDeviceLocalImageAndItsBackingMemory(VK_NULL_HANDLE);
                        },
                        fixed("Invalid image handle passed to baxDestroyDeviceLocalImageAndItsBackingMemory(...)")},
        MemoryFatalCase{"ImageOfWidthZero",
                        [](DeviceFixture& gpu) {
                          // Runs without initFramework; the extent is printed as width x height,
                          // here "0x8".
                          baxCreateDeviceLocalImageWithBackingMemory(gpu.physicalDevice, gpu.device, 0, 8, IMAGE_FORMAT,
                                                                     VK_IMAGE_USAGE_SAMPLED_BIT);
                        },
                        fixed("Invalid image extent[0x8] passed to baxCreateDeviceLocalImageWithBackingMemory(...)")},
        MemoryFatalCase{"CreateAfterTeardown",
                        [](DeviceFixture& gpu) {
                          tornDown(gpu);
                          // Creating after teardown gives the same message as never initialising.
                          hostCoherentBuffer();
                        },
                        fixed(NOT_INITIALIZED)},
        MemoryFatalCase{"CopyAfterTeardown",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          const VkBuffer buffer = hostCoherentBuffer();
                          // Teardown frees the buffer first and prints LEFT_BUFFER_FREED; the copy
                          // afterwards reports NOT_INITIALIZED.
                          baxDestroyFramework();
                          baxCopyDataIntoHostCoherentBuffer(buffer, "data", 4);
                        },
                        fixed(NOT_INITIALIZED), LEFT_BUFFER_FREED},
        MemoryFatalCase{"DestroyAfterTeardown",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          const VkBuffer buffer = hostCoherentBuffer();
                          baxDestroyFramework();
                          // A destroy after teardown reports TORN_DOWN rather than
                          // NOT_INITIALIZED.
                          baxDestroyHostCoherentBufferAndItsBackingMemory(buffer);
                        },
                        fixed(TORN_DOWN), LEFT_BUFFER_FREED},
        MemoryFatalCase{"ImageAfterTeardown",
                        [](DeviceFixture& gpu) {
                          tornDown(gpu);
                          baxCreateDeviceLocalImageWithBackingMemory(8, 8, IMAGE_FORMAT, VK_IMAGE_USAGE_SAMPLED_BIT);
                        },
                        fixed(NOT_INITIALIZED)},
        MemoryFatalCase{"NoMemoryTypeHasTheProperty",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          // Size 64000 with requirements size 65536, alignment 256 and type bits 3
                          // (types 0 and 1); the message prints them as "[256, 3, 65536]".
                          baxAllocateMemoryForGivenRequirements(64000, {65536, 256, 3},
                                                                VK_MEMORY_PROPERTY_PROTECTED_BIT);
                        },
                        fixed("ERROR: Couldn't find suitable memory of size[64000] and requirements[256, 3, 65536]")},
        MemoryFatalCase{"EveryHeapOfSizeZeroForAnImage",
                        [](DeviceFixture& gpu) {
                          // Set before the explicit-device form, without initialisation, so its
                          // own memory query already sees empty heaps.
                          gHeapsOfSizeZero = true;
                          baxCreateDeviceLocalImageWithBackingMemory(gpu.physicalDevice, gpu.device, 8, 8, IMAGE_FORMAT,
                                                                     VK_IMAGE_USAGE_SAMPLED_BIT);
                        },
                        noMemoryForImage},
        MemoryFatalCase{"EveryHeapOfSizeZeroForABuffer",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          // Set after initialisation, so only the buffer's allocation sees empty
                          // heaps.
                          gHeapsOfSizeZero = true;
                          baxCreateHostCoherentBufferWithBackingMemory(100, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
                        },
                        noMemoryForBuffer(100)},
        MemoryFatalCase{"DeviceLocalBufferWithoutDeviceLocalMemory",
                        [](DeviceFixture& gpu) {
                          initialisedWithoutDeviceLocalMemory(gpu);
                          baxCreateDeviceLocalBufferWithBackingMemory(100, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
                        },
                        noMemoryForBuffer(100)},
        MemoryFatalCase{"ImageWithoutDeviceLocalMemory",
                        [](DeviceFixture& gpu) {
                          initialisedWithoutDeviceLocalMemory(gpu);
                          baxCreateDeviceLocalImageWithBackingMemory(8, 8, IMAGE_FORMAT, VK_IMAGE_USAGE_SAMPLED_BIT);
                        },
                        noMemoryForImage},
        MemoryFatalCase{"PlainAllocationFails",
                        [](DeviceFixture& gpu) {
                          initialised(gpu);
                          gAllocationResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
                          // The plain form reports the failed allocation itself, with the error
                          // code's name on a second line; ~0u type bits print as 4294967295.
                          baxAllocateMemoryForGivenRequirements(64, {128, 16, ~0u}, HOST_COHERENT);
                        },
                        fixed("Error allocating memory of size [64] and requirements[16, 4294967295, 128]\n"
                              "    Error Code: VK_ERROR_OUT_OF_DEVICE_MEMORY")}),
    [](const testing::TestParamInfo<MemoryFatalCase>& info) { return info.param.name; });

// The buffer creators allocate through Vulkan-Hpp, whose exception names the call and prints nothing.
TEST(FrameworkMemory, AFailedAllocationBehindABufferThrowsTheVulkanHppException) {
  const ChildResult child = runInChild([] {
    auto* gpu = new DeviceFixture();
    gpu->initFramework();
    // Set after initialisation, so only the buffer's allocation fails.
    gAllocationResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    baxCreateHostCoherentBufferWithBackingMemory(64, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  });
  // The Vulkan-Hpp exception is not caught, so the C++ runtime terminates the child, which ends
  // aborted.
  EXPECT_EQ(child.status, STATUS_ABORTED);
  EXPECT_EQ(child.out, "");
  // The "what():" text comes from the C++ runtime's terminate handler, which writes it to stderr.
  EXPECT_NE(child.err.find("what():  vk::Device::allocateMemoryUnique: ErrorOutOfDeviceMemory\n"), std::string::npos)
      << child.err;
}
