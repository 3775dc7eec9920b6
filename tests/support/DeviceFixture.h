#pragma once

// A real device for device tests: a non-resizable GLFW window (under the X server of the test
// script), an instance (API 1.1) with GLFW's extensions, VK_EXT_debug_utils and the validation layer
// when it is installed, a device on queue family 0, a swapchain with colour and transfer-source usage,
// an optional depth image shared by every swapchain image, optional colour images that stand in for
// the swapchain's, and the BaxSwapchainConfig built from them.
//
//   ValidationCapture capture;                       // before the fixture: sees instance creation too
//   {
//     DeviceFixture gpu(DeviceOptions{});            // or options.depth = true, other sizes
//     ASSERT_TRUE(gpu.initFramework());
//     ... frames ...
//     baxDestroyFramework();
//     const std::vector<uint8_t> pixels = gpu.readBack(baxGetCurrentSwapChainImageIndex());
//   }                                                // swapchain, device, instance, window, GLFW go
//   EXPECT_EQ(capture.reports(), "");                // no "ERROR:   messageIdNumber[" or WARNING line
//
// The fixture keeps a messenger of its own for the instance's whole life, so reports that come
// after baxDestroyFramework (objects left at vkDestroyDevice) are caught as well. Failures of the
// set-up throw std::runtime_error, which the test framework reports as a failed test.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include "VulkanTressel.h"

struct DeviceOptions {
  uint32_t width = 256;
  uint32_t height = 256;
  bool depth = false;                      // a D32_SFLOAT depth attachment in every framebuffer
  // When not 0: the framebuffers are over this many colour images of the fixture's own instead of
  // the swapchain's, for a probe that stands in for the presentation engine.
  uint32_t standInImages = 0;
  VkClearValue colorClear = {{{0.0f, 0.0f, 0.0f, 1.0f}}};
  VkClearValue depthClear = {{{1.0f, 0.0f, 0.0f, 0.0f}}};  // depth 1, stencil 0
};

// A buffer in host-visible, host-coherent memory, mapped for its whole life.
struct HostBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  void* mapped = nullptr;
  VkDeviceSize size = 0;
};

class DeviceFixture {
 public:
  explicit DeviceFixture(const DeviceOptions& options = DeviceOptions{});
  ~DeviceFixture();
  DeviceFixture(const DeviceFixture&) = delete;
  DeviceFixture& operator=(const DeviceFixture&) = delete;

  // baxInitFramework with the fixture's handles and config.
  bool initFramework();

  HostBuffer createHostBuffer(VkDeviceSize size, VkBufferUsageFlags usage, const void* data = nullptr);
  void destroyHostBuffer(HostBuffer& buffer);

  // Records one command buffer on a pool of its own, submits it and waits until the device ran it;
  // what the commands wrote is visible to the host afterwards.
  void submitAndWait(const std::function<void(VkCommandBuffer)>& record) const;
  // The first size bytes of a buffer (with TRANSFER_SRC usage) as the device reads them.
  std::vector<uint8_t> readBuffer(VkBuffer buffer, VkDeviceSize size);

  // Waits until the device is idle and copies a presented swapchain image into host memory:
  // width * height texels of four bytes in the swapchain's format (B, G, R, A for BGRA formats).
  std::vector<uint8_t> readBack(uint32_t imageIndex);
  // The four bytes of one texel of a read-back image.
  std::vector<uint8_t> texel(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) const;

  DeviceOptions options;
  GLFWwindow* window = nullptr;
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  bool validationLayerEnabled = false;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  static constexpr uint32_t QUEUE_FAMILY = 0;  // the framework's command pool is made for family 0
  VkSurfaceFormatKHR surfaceFormat = {};
  VkImageUsageFlags swapchainUsage = 0;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  std::vector<VkImage> swapchainImages;
  VkImage depthImage = VK_NULL_HANDLE;
  VkDeviceMemory depthMemory = VK_NULL_HANDLE;
  std::vector<VkImage> standInImages;
  std::vector<VkDeviceMemory> standInMemories;
  BaxSwapchainConfig config;

 private:
  void createInstance();
  void createDevice();
  void createSwapchain();
  // A 2D image of the window's size with one level and layer, in device-local memory of its own.
  void createImage(VkFormat format, VkImageUsageFlags usage, VkImage& image, VkDeviceMemory& memory);
  void buildConfig();
  uint32_t memoryTypeFor(uint32_t typeBits, VkMemoryPropertyFlags properties) const;
};

// One barrier over the first levelCount mip levels of layer 0 of a colour image.
void transitionImage(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout from, VkImageLayout to,
                     VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                     VkPipelineStageFlags dstStage, uint32_t levelCount = 1);

// A triangle larger than the screen, so that every texel is drawn; no vertex input.
inline constexpr const char* FULL_SCREEN_VERTEX_SHADER =
    "#version 450\n"
    "void main() {\n"
    "    vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);\n"
    "    gl_Position = vec4(corner * 2.0 - 1.0, 0.5, 1.0);\n"
    "}\n";

// Every fragment in the colour of a uniform block at set 0, binding 0.
inline constexpr const char* UNIFORM_COLOUR_FRAGMENT_SHADER =
    "#version 450\n"
    "layout(set = 0, binding = 0) uniform Colour { vec4 colour; };\n"
    "layout(location = 0) out vec4 result;\n"
    "void main() { result = colour; }\n";

inline constexpr VkDescriptorSetLayoutBinding COLOUR_BINDING = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                                                VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};

// The application's side of the colour's descriptor set: a layout like the pipeline's, a pool and
// one set pointing at a uniform buffer that holds the colour.
class ColourDescriptorSet {
 public:
  ColourDescriptorSet(DeviceFixture& gpu, const float (&colour)[4]);
  ~ColourDescriptorSet();
  ColourDescriptorSet(const ColourDescriptorSet&) = delete;
  ColourDescriptorSet& operator=(const ColourDescriptorSet&) = delete;

  VkDescriptorSet set = VK_NULL_HANDLE;

 private:
  DeviceFixture& gpu_;
  HostBuffer buffer_;
  VkDescriptorSetLayout layout_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
};

// Writes text to a file of the temporary folder whose name holds this process's id, so that tests
// running side by side never share one, and returns its path.
std::string writeTempFile(const std::string& name, const std::string& text);

// Texels compared channel by channel within 1 (sRGB encoding rounds either way).
void expectTexelNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, const char* what);

// One frame in the program's order: begin the command buffer, wait for an image, the render pass
// cleared to clearColor with what draw records, end and submit, present.
void renderFrame(glm::vec3 clearColor, const std::function<void(VkCommandBuffer)>& draw = {});

// Collects standard output from its construction on, where the framework's messenger prints.
class ValidationCapture {
 public:
  ValidationCapture();
  ~ValidationCapture();
  ValidationCapture(const ValidationCapture&) = delete;
  ValidationCapture& operator=(const ValidationCapture&) = delete;

  // Ends the capture (once), echoes what was printed, and returns it.
  const std::string& output();
  // The validation report lines of the output ("ERROR:   messageIdNumber[..." and "WARNING: ..."),
  // one per line; empty when there were none.
  std::string reports();

 private:
  bool capturing_ = true;
  std::string output_;
};

// The report lines of a text, as ValidationCapture::reports gives them.
std::string validationReportLines(const std::string& text);

// Whether VK_LAYER_ENABLES asks for synchronization validation in this process.
bool synchronizationValidationRequested();
