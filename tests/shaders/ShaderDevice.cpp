/*
 * Helpers for the shader device tests that build Vulkan resources around a DeviceFixture: a result
 * check that throws, device-local 2D images with a view over all mip levels, a DDS loader that
 * uploads through a staging buffer, and teardown for images and compute pipelines. loadDdsTexture
 * reads the header, sizes each mip level and creates the image with createImage. It then records
 * the first layout change, the copy and the second layout change in one submission. The destroy
 * helpers reset their handles to null afterwards.
 */
#include "ShaderDevice.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// Any result other than VK_SUCCESS, positive status codes included, becomes a std::runtime_error
// naming the call and the result.
void requireVkSuccess(VkResult result, const char* what) {
  if (result != VK_SUCCESS) {
    throw std::runtime_error(std::string(what) + " failed: " + to_string(result));
  }
}

namespace {

// Returns the lowest index that typeBits allows and whose type is device-local; with typeBits
// 0b0110, only types 1 and 2 are candidates. Throws when none qualifies.
uint32_t deviceLocalMemoryType(const DeviceFixture& gpu, uint32_t typeBits) {
  VkPhysicalDeviceMemoryProperties properties;
  vkGetPhysicalDeviceMemoryProperties(gpu.physicalDevice, &properties);
  for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
    if ((typeBits & (1u << i)) != 0 &&
        (properties.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0) {
      return i;
    }
  }
  throw std::runtime_error("no device-local memory type for the image");
}

// Builds a little-endian word from the highest byte down, so bytes 00 02 00 00 give 512; at()
// throws std::out_of_range past the end.
uint32_t readWord(const std::string& bytes, std::size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  }
  return value;
}

}  // namespace

// Single layer, single sample, optimal tiling; the layout starts undefined, so the caller must
// transition it before use. Memory comes from the first allowed device-local type and is bound at
// offset 0.
DeviceImage createImage(const DeviceFixture& gpu, VkExtent2D extent, uint32_t mipLevels, VkFormat format,
                        VkImageUsageFlags usage, VkImageAspectFlags aspect) {
  DeviceImage result;
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {extent.width, extent.height, 1};
  info.mipLevels = mipLevels;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  requireVkSuccess(vkCreateImage(gpu.device, &info, nullptr, &result.image), "vkCreateImage");
  VkMemoryRequirements requirements;
  vkGetImageMemoryRequirements(gpu.device, result.image, &requirements);
  VkMemoryAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocation.allocationSize = requirements.size;
  allocation.memoryTypeIndex = deviceLocalMemoryType(gpu, requirements.memoryTypeBits);
  requireVkSuccess(vkAllocateMemory(gpu.device, &allocation, nullptr, &result.memory), "vkAllocateMemory");
  requireVkSuccess(vkBindImageMemory(gpu.device, result.image, result.memory, 0), "vkBindImageMemory");
  VkImageViewCreateInfo viewInfo{};
  viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  viewInfo.image = result.image;
  viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
  viewInfo.format = format;
  // The view covers mip levels 0 to mipLevels - 1 of the one layer, with the given aspect.
  viewInfo.subresourceRange = {aspect, 0, mipLevels, 0, 1};
  requireVkSuccess(vkCreateImageView(gpu.device, &viewInfo, nullptr, &result.view), "vkCreateImageView");
  return result;
}

// Resetting to null handles means a second call passes only null handles, which Vulkan's destroy
// and free calls accept.
void destroyImage(VkDevice device, DeviceImage& image) {
  vkDestroyImageView(device, image.view, nullptr);
  vkDestroyImage(device, image.image, nullptr);
  vkFreeMemory(device, image.memory, nullptr);
  image = DeviceImage{};
}

DeviceImage loadDdsTexture(DeviceFixture& gpu, const std::string& path) {
  constexpr std::size_t DATA_OFFSET = 128;
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // 128 bytes covers the magic and the header, which supplies the width at 16, the height at 12,
  // the mip count at 28 and the four-character code at 84.
  if (bytes.size() < DATA_OFFSET || bytes.compare(0, 4, "DDS ") != 0) {
    throw std::runtime_error("not a DDS file: " + path);
  }
  const VkExtent2D extent = {readWord(bytes, 16), readWord(bytes, 12)};
  // A stored count of zero is read as one level.
  const uint32_t mipLevels = std::max(readWord(bytes, 28), 1u);
  const std::string fourCC = bytes.substr(84, 4);
  if (fourCC != "DXT1" && fourCC != "DXT5") {
    throw std::runtime_error("neither DXT1 nor DXT5: " + path);
  }
  const VkFormat format = fourCC == "DXT1" ? VK_FORMAT_BC1_RGBA_SRGB_BLOCK : VK_FORMAT_BC3_SRGB_BLOCK;
  // DXT1 packs each 4x4 block into 8 bytes, DXT5 into 16.
  const VkDeviceSize blockBytes = fourCC == "DXT1" ? 8 : 16;

  std::vector<VkBufferImageCopy> regions;
  VkDeviceSize offset = 0;
  // Levels follow each other with no gaps, each region starting where the last ended. For a
  // 512x512 DXT1 file, level 0 takes 8*128*128 = 131072 bytes, so level 1 starts there; levels
  // below 4x4 still take one whole block.
  for (uint32_t level = 0; level < mipLevels; ++level) {
    const uint32_t width = std::max(extent.width >> level, 1u);
    const uint32_t height = std::max(extent.height >> level, 1u);
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    region.imageExtent = {width, height, 1};
    regions.push_back(region);
    offset += blockBytes * ((width + 3) / 4) * ((height + 3) / 4);
  }
  // After the loop, offset is the total payload; a shorter file is rejected before the staging
  // copy would read past the string.
  if (DATA_OFFSET + offset > bytes.size()) {
    throw std::runtime_error("truncated DDS file: " + path);
  }
  // The staging buffer holds only the payload after the header, so the region offsets are relative
  // to its start.
  HostBuffer staging = gpu.createHostBuffer(offset, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, bytes.data() + DATA_OFFSET);
  DeviceImage texture = createImage(gpu, extent, mipLevels, format,
                                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                    VK_IMAGE_ASPECT_COLOR_BIT);
  gpu.submitAndWait([&](VkCommandBuffer commandBuffer) {
    // The copy writes after the layout change; the shaders read after the copy.
    transitionImage(commandBuffer, texture.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
               VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
               mipLevels);
    vkCmdCopyBufferToImage(commandBuffer, staging.buffer, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<uint32_t>(regions.size()), regions.data());
    transitionImage(commandBuffer, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
               VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, mipLevels);
  });
  gpu.destroyHostBuffer(staging);
  return texture;
}

void destroyComputePipeline(VkDevice device, ComputePipeline& pipeline) {
  vkDestroyShaderModule(device, pipeline.module, nullptr);
  vkDestroyPipeline(device, pipeline.pipeline, nullptr);
  vkDestroyPipelineLayout(device, pipeline.layout, nullptr);
  pipeline = ComputePipeline{};
}

// Position and direction get w = 1, the colour is DUST_COLOR, fresh is 1 and the padding is zero.
CollisionRecord freshCollision(glm::vec3 impact, glm::vec3 back) {
  return {glm::vec4(impact, 1.0f), glm::vec4(back, 1.0f), DUST_COLOR, 1, {0, 0, 0}};
}
