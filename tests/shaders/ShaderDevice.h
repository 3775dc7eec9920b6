#pragma once

// The few Vulkan objects that the shader device tests build around the shader files the way the
// renderer does: set layouts, a descriptor pool with sets, and one-off command buffers. Failures
// throw std::runtime_error.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DeviceFixture.h"

// Bindings 0, 1, ... of one descriptor type list each, one descriptor each.
struct SetLayoutBinding {
  VkDescriptorType type;
  VkShaderStageFlags stages;
};

std::vector<VkDescriptorSetLayoutBinding> layoutBindings(const std::vector<SetLayoutBinding>& bindings);
VkDescriptorSetLayout createSetLayout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings);

// A pool large enough for the tests' sets of every type.
VkDescriptorPool createDescriptorPool(VkDevice device);
VkDescriptorSet allocateSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout);

// One descriptor of a set: a whole buffer, or an image with its sampler.
struct DescriptorResource {
  VkDescriptorType type;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
};

// Writes resources[i] into binding i.
void writeSet(VkDevice device, VkDescriptorSet set, const std::vector<DescriptorResource>& resources);

// Records commands into a fresh command buffer, submits it and waits until the device is done;
// shader writes are made visible to the host afterwards.
void submitAndWait(const DeviceFixture& gpu, const std::function<void(VkCommandBuffer)>& record);

void requireVkSuccess(VkResult result, const char* what);

// A 2D image in device-local memory with a view of all its mip levels.
struct DeviceImage {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
};

DeviceImage createImage(const DeviceFixture& gpu, VkExtent2D extent, uint32_t mipLevels, VkFormat format,
                        VkImageUsageFlags usage, VkImageAspectFlags aspect);
void destroyImage(VkDevice device, DeviceImage& image);

// A block-compressed DDS file (DXT1 or DXT5, every mip level) as an sRGB texture, ready for sampling.
DeviceImage loadDdsTexture(DeviceFixture& gpu, const std::string& path);

// Linear filtering in all three, the same address mode on every axis.
VkSampler createSampler(VkDevice device, VkSamplerAddressMode addressMode, float maxLod);
