#pragma once

// The framework utilities: command line, framework start and stop, screenshots.

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "VulkanTressel.h"

struct CMDLineArgs {
  bool runHeadless = false;
  bool hasInitCamera = false;
  bool hasInitRenderer = false;
  bool hasFilename = false;
  std::string filename;
  std::string initCameraPath;
  std::string initRendererPath;
};

// Sets the fields that the options name and leaves every other field as it is.
void zorParseArgs(CMDLineArgs& args, int argc, char** argv);

// ---- Framework start and stop with the teapot test mesh --------------------------------------

// baxInitFramework with these arguments, then the teapot's two buffers; returns the framework's result.
bool zorInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const BaxSwapchainConfig& swapchainConfig);
// Frees the teapot, then baxDestroyFramework.
void zorDestroyFramework();

// The teapot's positions are stored already multiplied by the model matrix; null and 0 outside
// zorInitFramework ... zorDestroyFramework.
VkBuffer zorGetTeapotPositionsBuffer();
VkBuffer zorGetTeapotIndicesBuffer();
uint32_t zorGetNumTeapotIndices();
glm::mat4 zorGetTeapotModelMatrix();

// Record the teapot into the framework's current command buffer, inside a render pass. The
// pipeline is bound through the framework, so a hot-reloaded replacement is drawn; its single vertex
// input must be a vec3 position at location 0, as in the basic pipeline that the last form uses.
void zorDrawTeapot(VkPipeline pipeline);
void zorDrawTeapot(VkPipeline pipeline, VkDescriptorSet descriptorSet);
void zorDrawTeapot();

std::string getVersion();

// ---- Screenshots -----------------------------------------------------------------------------

// Copies a presentable colour image of width x height texels of four bytes, in
// VK_IMAGE_LAYOUT_PRESENT_SRC_KHR and with transfer-source usage, into the file name + ".ppm", and
// hands it back in the presentation layout. Blocks until the copy is done. A failed step and a
// file that cannot be written whole are fatal.
void zorSaveScreenshot(std::string name, VkImage image, int width, int height, VkFormat format, VkDevice device,
                       VkPhysicalDevice physicalDevice, VkQueue queue, uint32_t queueFamilyIndex);

// The lowest memory type index that typeBits allows and whose flags hold every bit of properties;
// no such type is fatal. The second form is the rule alone, over given memory properties.
uint32_t findMemoryType(uint32_t typeBits, VkPhysicalDevice physicalDevice, uint32_t properties);
uint32_t findMemoryType(uint32_t typeBits, const VkPhysicalDeviceMemoryProperties& memory, uint32_t properties);

// Writes height rows of width texels of four bytes, rowPitch bytes apart, as a binary PPM file of
// 8-bit samples: red, green and blue of each texel (swapped from blue, green, red for the B8G8R8A8
// formats), alpha and row padding dropped.
void zorWritePpm(const std::string& path, const uint8_t* texels, int width, int height, VkDeviceSize rowPitch,
                 VkFormat format);
