#pragma once

// What the shader device tests build around the shader files besides the renderer's own objects
// (Main.h): images and textures, and the game's collision records. Failures throw
// std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "DeviceFixture.h"
#include "Main.h"
#include "ParticleManager.h"
#include "RenderRecords.h"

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

// ---- The particle simulation ----------------------------------------------------------------

// The game's collision record, as the renderer copies it into the collision buffer.
struct CollisionRecord {
  glm::vec4 position;
  glm::vec4 direction;
  glm::vec4 color;
  int32_t fresh;
  int32_t padding[3];
};
// A stand-in that tests can build freely; it must stay byte for byte the game's record.
static_assert(sizeof(CollisionRecord) == sizeof(Collision));
static_assert(offsetof(CollisionRecord, position) == offsetof(Collision, position));
static_assert(offsetof(CollisionRecord, direction) == offsetof(Collision, direction));
static_assert(offsetof(CollisionRecord, color) == offsetof(Collision, params));
static_assert(offsetof(CollisionRecord, fresh) == offsetof(Collision, active));

// The colour that the game gives every record.
inline const glm::vec4 DUST_COLOR(0.018f, 0.045f, 0.045f, 1.0f);

// A record that the compute shader has not turned into a burst yet: the point of impact and the
// direction back against the slide.
CollisionRecord freshCollision(glm::vec3 impact, glm::vec3 back);

void destroyComputePipeline(VkDevice device, ComputePipeline& pipeline);
