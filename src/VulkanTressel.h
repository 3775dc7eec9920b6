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

struct GLFWwindow;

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

// ---- Pipeline hot reload ---------------------------------------------------------------------

// Installs the framework's key callback on the window: releasing key with exactly mods held
// rebuilds every pipeline made through baxCreateGraphicsPipeline. Every key event is passed on to
// the callback that was installed before, with this window.
void baxEnablePipelineHotReloading(GLFWwindow* window, int key, int mods);
void pipelineHotReloadingCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
// A shader that no longer compiles leaves its pipeline as it was; a replaced pipeline is destroyed
// FRAMES_IN_FLIGHT frame ids later by the frame loop.
void baxHotReloadPipelines();
// Destroys the replaced pipelines that no queued frame can still bind.
void destroyOutdatedPipelines();

// ---- Device memory ---------------------------------------------------------------------------

// The memory type that memoryTypeBits allows, that has every bit of properties and that lies on
// the largest heap, the lowest index among equals; none when no type qualifies. Pure, so that the
// rule can be checked against memory layouts that no device here has.
std::optional<uint32_t> baxFindMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& memory,
                                               uint32_t memoryTypeBits, VkMemoryPropertyFlags properties);
// The type by that rule on the framework's physical device (none is fatal), and the larger of
// size and requirements.size.
VkMemoryAllocateInfo baxCreateMemoryAllocateInfo(VkDeviceSize size, VkMemoryRequirements requirements,
                                                 VkMemoryPropertyFlags properties);
// Memory of that allocate info on the framework's device; the caller frees it with vkFreeMemory.
VkDeviceMemory baxAllocateMemoryForGivenRequirements(VkDeviceSize size, VkMemoryRequirements requirements,
                                                     VkMemoryPropertyFlags properties);

// ---- Buffers and images that own their memory ------------------------------------------------
// The framework keeps the memory behind each of these and frees it when the buffer or image is
// destroyed through the matching call, which must happen before baxDestroyFramework.

VkBuffer baxCreateHostCoherentBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage);
// TRANSFER_DST is added to usage.
VkBuffer baxCreateHostCoherentBufferAndUploadData(const void* data, VkDeviceSize size, VkBufferUsageFlags usage);
VkBuffer baxCreateDeviceLocalBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage);
// Lands at once, without waiting for the device: keep it away from bytes that queued work reads.
void baxCopyDataIntoHostCoherentBuffer(VkBuffer buffer, VkDeviceSize offset, const void* data, VkDeviceSize size);
void baxCopyDataIntoHostCoherentBuffer(VkBuffer buffer, const void* data, VkDeviceSize size);
void baxDestroyHostCoherentBufferAndItsBackingMemory(VkBuffer buffer);
void baxDestroyDeviceLocalBufferAndItsBackingMemory(VkBuffer buffer);

// floor(log2(max(width, height))) + 1: the full chain down to 1 x 1.
uint32_t baxGetMipLevelCount(uint32_t width, uint32_t height);
// 2D, optimal tiling, the full mip chain, device-local memory. The forms with a device run before
// baxInitFramework too; the device must be the one the framework is initialised with.
VkImage baxCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage,
                                                   uint32_t arrayLayers, VkImageCreateFlags flags);
VkImage baxCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage);
VkImage baxCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage);
VkImage baxCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage, uint32_t arrayLayers,
                                                   VkImageCreateFlags flags);
void baxDestroyDeviceLocalImageAndItsBackingMemory(VkImage image);

// ---- DDS texture data ------------------------------------------------------------------------

// One mip level of a DDS file: the sRGB Vulkan format of its block family and the level's extent.
struct BaxDdsImageInfo {
  VkFormat format = VK_FORMAT_UNDEFINED;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Each call reads the whole file again; the queries need no initialised framework.
BaxDdsImageInfo baxGetDdsImageLevelInfo(const char* path, uint32_t level);
BaxDdsImageInfo baxGetDdsImageInfo(const char* path);
// A new host-coherent buffer (TRANSFER_SRC and TRANSFER_DST) holding the level's blocks as stored;
// the caller destroys it with baxDestroyHostCoherentBufferAndItsBackingMemory.
VkBuffer baxLoadDdsImageFaceLevelIntoHostCoherentBuffer(const char* path, uint32_t face, uint32_t level);
VkBuffer baxLoadDdsImageLevelIntoHostCoherentBuffer(const char* path, uint32_t level);
VkBuffer baxLoadDdsImageIntoHostCoherentBuffer(const char* path);

// ---- OBJ model data --------------------------------------------------------------------------

// A triangulated mesh: one position, normal and texture coordinate (v flipped) per vertex, where
// identical face corners of one shape share a vertex.
struct BaxGeometryData {
  std::vector<glm::vec3> positions;
  std::vector<uint32_t> indices;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> textureCoordinates;
};

BaxGeometryData baxLoadModelGeometry(const std::string& path);
std::string loadModelFromFile(const std::string& path);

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

// ---- The Vulkan-Hpp forms, declared where <vulkan/vulkan.hpp> is included before this header ----
#ifdef VULKAN_HPP
using BaxUniqueDeviceMemory = vk::UniqueHandle<vk::DeviceMemory, vk::DispatchLoaderStatic>;
vk::MemoryAllocateInfo baxCreateMemoryAllocateInfo(VkDeviceSize size, vk::MemoryRequirements requirements,
                                                   vk::Flags<vk::MemoryPropertyFlagBits> properties);
// Owned by the returned handle, which frees it on the framework's device.
BaxUniqueDeviceMemory baxAllocateMemoryForGivenRequirements(VkDeviceSize size, vk::MemoryRequirements requirements,
                                                            vk::Flags<vk::MemoryPropertyFlagBits> properties);
#endif
