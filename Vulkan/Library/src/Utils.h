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
