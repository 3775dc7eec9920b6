#pragma once

// The few Vulkan objects that the shader device tests build around the shader files the way the
// renderer does: set layouts, a descriptor pool with sets, and one-off command buffers. Failures
// throw std::runtime_error.

#include <cstdint>
#include <functional>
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
