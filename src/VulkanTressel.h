#pragma once

// The framework: one instance per process over a device and a swapchain that the application made.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vulkan/vulkan.h>

#include <glslang/Include/glslang_c_interface.h>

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

// ---- Initialisation and teardown -------------------------------------------------------------

// Keeps the application's handles and builds everything the framework owns on them. The queue must
// belong to family 0 and the instance must have the extensions of baxGetRequiredInstanceExtensions.
// Every failure is fatal or a Vulkan-Hpp exception, so it returns true whenever it returns.
bool baxInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const BaxSwapchainConfig& swapchainConfig);

// Waits until the device is idle and destroys what the framework made, before the application
// destroys its swapchain, device, surface and instance.
void baxDestroyFramework();

// ---- Frames in flight ------------------------------------------------------------------------

// Frame counters and which slot last presented each swapchain image. Plain arithmetic, kept apart
// from the Vulkan calls of the frame loop.
struct BaxFrameSlots {
  int64_t frameId = 0;
  int32_t frameInFlightIndex = 0;
  std::vector<int32_t> imagesInFlightFenceIndices;  // per swapchain image: the slot, -1 for none
};

// One entry per image, all -1; both counters -1, so that the first frame is frame 0 in slot 0.
void baxResetFrameSlots(BaxFrameSlots& slots, std::size_t imageCount);
// Moves to the next frame and returns its slot; the image entry that still names that slot is
// cleared, because only this frame's presentation will signal the slot's fence again.
int32_t baxAdvanceFrameSlot(BaxFrameSlots& slots);
// The slot whose frame presented this image last and may still read it, or -1.
int32_t baxSlotLastPresentingImage(const BaxFrameSlots& slots, uint32_t imageIndex);
void baxRecordPresentation(BaxFrameSlots& slots, uint32_t imageIndex);

// Starts a frame: waits for its slot, acquires the next swapchain image and queues a wait for it.
void baxWaitForNextSwapchainImage();
// Ends the frame: queues the slot's signals and presents the acquired image.
void baxPresentCurrentSwapchainImage();

// ---- Single-use command buffers and the framework render pass --------------------------------

void baxBeginCommandBuffer();
VkCommandBuffer baxGetCurrentCommandBuffer();
void baxEndCommandBuffer();
void baxBeginRenderPass(glm::vec3 clearColor);
void baxBeginRenderPass();
void baxEndRenderPass();
VkFramebuffer baxGetFramebuffer(uint32_t imageIndex);
VkFramebuffer baxGetCurrentFramebuffer();

// ---- GLSL to SPIR-V --------------------------------------------------------------------------

// SPIR-V words, or none when preprocessing, parsing or linking fails (reported on standard output).
std::vector<uint32_t> compileShaderSourceToSpirv(const std::string& source, const std::string& name,
                                                 glslang_stage_t stage);
std::string to_string(glslang_stage_t stage);
glslang_resource_t get_default_resource();

// The loaders return the stage description and its module; both are empty (null module) when the
// shader does not compile. The module belongs to the caller.
using BaxShaderStageAndModule = std::pair<VkPipelineShaderStageCreateInfo, VkShaderModule>;
BaxShaderStageAndModule loadShaderFromSpirvAndCreateShaderModuleAndStageInfo(const uint32_t* code,
                                                                             std::size_t codeSizeInBytes,
                                                                             VkShaderStageFlagBits stage);
BaxShaderStageAndModule loadShaderFromMemoryAndCreateShaderModuleAndStageInfo(const std::string& source,
                                                                              const std::string& name,
                                                                              VkShaderStageFlagBits stage);
BaxShaderStageAndModule loadShaderFromFileAndCreateShaderModuleAndStageInfo(const std::string& path,
                                                                            VkShaderStageFlagBits stage);

// ---- Graphics pipelines ----------------------------------------------------------------------

// Two shaders (file paths, or GLSL source when built from memory) and the little state that varies;
// everything else is fixed by the framework.
struct BaxGraphicsPipelineConfig {
  const char* vertexShader = nullptr;
  const char* fragmentShader = nullptr;
  std::vector<VkVertexInputBindingDescription> vertexBindings;
  std::vector<VkVertexInputAttributeDescription> vertexAttributes;
  VkPolygonMode polygonMode = VK_POLYGON_MODE_FILL;
  VkCullModeFlags cullMode = VK_CULL_MODE_NONE;
  std::vector<VkDescriptorSetLayoutBinding> descriptorBindings;
  bool alphaBlending = false;
  std::optional<VkRenderPass> customRenderPass;
  VkPrimitiveTopology primitiveTopology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
};

// A null handle when a shader gives no module.
VkPipeline createGraphicsPipelineInternal(const BaxGraphicsPipelineConfig& config, bool fromMemory);
// Never null: a shader that does not compile is fatal here.
VkPipeline baxCreateGraphicsPipeline(const BaxGraphicsPipelineConfig& config, bool fromMemory);
VkPipeline getGraphicsPipelineOrItsSurrogate(VkPipeline pipeline);
void baxCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint, VkPipeline pipeline);
void baxBindDescriptorSetToPipeline(VkDescriptorSet set, VkPipeline pipeline);
VkPipelineLayout baxGetLayoutForPipeline(VkPipeline pipeline);
void destroyGraphicsPipelineInternal(VkPipeline pipeline);
void baxDestroyGraphicsPipeline(VkPipeline pipeline);

// ---- State getters: plain reads, callable at any time ----------------------------------------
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
