#pragma once

// The framework: one instance per process over a device and a swapchain that the application made.

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

#include <glm/glm.hpp>

inline constexpr int FRAMES_IN_FLIGHT = 7;

// One attachment image of a swapchain framebuffer; a null handle means the attachment is absent.
struct BaxSwapchainImageDetails {
  VkImage imageHandle = VK_NULL_HANDLE;
  VkFormat imageFormat = VK_FORMAT_UNDEFINED;
  VkImageUsageFlags imageUsage = 0;
  VkClearValue clearValue = {};
};

struct BaxSwapchainFramebufferComposition {
  BaxSwapchainImageDetails colorAttachmentImageDetails;
  BaxSwapchainImageDetails depthAttachmentImageDetails;
};

struct BaxSwapchainConfig {
  VkSwapchainKHR swapchainHandle = VK_NULL_HANDLE;
  VkExtent2D imageExtent = {0, 0};
  std::vector<BaxSwapchainFramebufferComposition> swapchainImages;
};

// State getters: plain reads, callable at any time.
bool baxFrameworkInitialized();
VkDevice baxGetDevice();
VkPipeline baxGetBasicPipeline();
VkRenderPass baxGetRenderpass();
unsigned baxGetNumFramebuffers();
uint32_t baxGetNumClearValues();
uint32_t baxGetCurrentSwapChainImageIndex();

// The instance extensions that the framework needs on the instance it is given.
const char* const* baxGetRequiredInstanceExtensions(uint32_t* count);

// The name of a result code, or its decimal text (valid until the next unnamed code is formatted).
const char* to_string(VkResult result);

VKAPI_ATTR VkBool32 VKAPI_CALL DebugUtilsMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                           VkDebugUtilsMessageTypeFlagsEXT types,
                                                           const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                           void* userData);

// Right-handed, y-up view space to Vulkan clip space (y down, depth 0 at near to 1 at far).
glm::mat4 baxCreatePerspectiveProjectionMatrix(float fovyRadians, float aspect, float near, float far);
