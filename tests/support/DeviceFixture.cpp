#include "DeviceFixture.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "TempPath.h"

namespace {

// The layer is enabled only when it is installed, so the tests also run without it.
constexpr const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";
// The depth image and the config entries both use this format, so the two always agree.
constexpr VkFormat DEPTH_FORMAT = VK_FORMAT_D32_SFLOAT;

void require(bool condition, const std::string& what) {
  if (!condition) {
    throw std::runtime_error("device fixture: " + what);
  }
}

// The message names the call and the VkResult it returned.
void requireSuccess(VkResult result, const std::string& what) {
  require(result == VK_SUCCESS, what + " returned " + to_string(result));
}

// Uses the usual two calls: the first gets the count, the second fills the list.
bool layerInstalled(const char* name) {
  uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (const VkLayerProperties& layer : layers) {
    if (std::strcmp(layer.layerName, name) == 0) {
      return true;
    }
  }
  return false;
}

// Only warnings and errors of the validation type reach the callback; info, verbose, general and
// performance messages are dropped.
VkDebugUtilsMessengerCreateInfoEXT messengerInfo() {
  VkDebugUtilsMessengerCreateInfoEXT info{};
  info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
  info.pfnUserCallback = DebugUtilsMessengerCallback;
  return info;
}

// The loader unloads the driver and the layer when the instance goes; a leak inside them would
// then be reported from an unknown module, which no suppression in tests/lsan.supp can name.
void keepDriverAndLayerLoaded() {
  // Visits every loaded module. dlopen with RTLD_NOLOAD loads nothing new and only returns a
  // handle to a module that is already loaded, while RTLD_NODELETE keeps that module mapped after
  // its last dlclose. Returning 0 continues the walk.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        // A module can have a null name, which is treated like an empty one and matches neither
        // pattern.
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.find("libvulkan_") != std::string::npos || name.find("libVkLayer_") != std::string::npos) {
          dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

}  // namespace

// Each step needs the one before it: the window comes before the surface, the instance before the
// surface, the surface before the queue check in createDevice, and the device before the
// swapchain, the images and the config.
DeviceFixture::DeviceFixture(const DeviceOptions& givenOptions) : options(givenOptions) {
  require(glfwInit() == GLFW_TRUE, "glfwInit failed: no X display? Run the tests through the test script");
  // No client API, because the window is for Vulkan and not for OpenGL.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  window = glfwCreateWindow(static_cast<int>(options.width), static_cast<int>(options.height), "device test", nullptr,
                            nullptr);
  require(window != nullptr, "glfwCreateWindow failed");
  createInstance();
  requireSuccess(glfwCreateWindowSurface(instance, window, nullptr, &surface), "glfwCreateWindowSurface");
  createDevice();
  createSwapchain();
  if (options.depth) {
    createImage(DEPTH_FORMAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, depthImage, depthMemory);
  }
  standInImages.resize(options.standInImages);
  standInMemories.resize(options.standInImages);
  for (uint32_t i = 0; i < options.standInImages; ++i) {
    createImage(surfaceFormat.format, swapchainUsage, standInImages[i], standInMemories[i]);
  }
  buildConfig();
}

DeviceFixture::~DeviceFixture() {
  // Destruction runs in the reverse order of creation: the device goes idle, then the images and
  // their memory, the swapchain and the device are destroyed, then the surface, the messenger and
  // the instance, and glfwTerminate comes last. Destroying or freeing VK_NULL_HANDLE is a no-op,
  // so a fixture without depth passes through here unchanged.
  if (device != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(device);
    vkDestroyImage(device, depthImage, nullptr);
    vkFreeMemory(device, depthMemory, nullptr);
    for (std::size_t i = 0; i < standInImages.size(); ++i) {
      vkDestroyImage(device, standInImages[i], nullptr);
      vkFreeMemory(device, standInMemories[i], nullptr);
    }
    vkDestroySwapchainKHR(device, swapchain, nullptr);
    vkDestroyDevice(device, nullptr);
  }
  if (instance != VK_NULL_HANDLE) {
    vkDestroySurfaceKHR(instance, surface, nullptr);
    if (messenger != VK_NULL_HANDLE) {
      // The debug-utils functions are extension entry points, so they are fetched from the
      // instance.
      auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
          vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
      destroy(instance, messenger, nullptr);
    }
    vkDestroyInstance(instance, nullptr);
  }
  if (window != nullptr) {
    glfwDestroyWindow(window);
  }
  glfwTerminate();
}

void DeviceFixture::createInstance() {
  uint32_t glfwCount = 0;
  const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
  require(glfwExtensions != nullptr, "GLFW finds no Vulkan surface extensions");
  // GLFW's surface extensions come first, then the framework's required extensions are appended.
  std::vector<const char*> extensions(glfwExtensions, glfwExtensions + glfwCount);
  uint32_t frameworkCount = 0;
  const char* const* frameworkExtensions = baxGetRequiredInstanceExtensions(&frameworkCount);
  extensions.insert(extensions.end(), frameworkExtensions, frameworkExtensions + frameworkCount);

  std::vector<const char*> layers;
  // Records whether the layer was found, so that callers can tell if validation reports are
  // possible.
  validationLayerEnabled = layerInstalled(VALIDATION_LAYER);
  if (validationLayerEnabled) {
    layers.push_back(VALIDATION_LAYER);
  }

  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.apiVersion = VK_API_VERSION_1_1;
  // Covers instance creation and destruction, where no messenger object exists yet or any more.
  const VkDebugUtilsMessengerCreateInfoEXT reports = messengerInfo();
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  // Chaining the messenger info here reports messages from vkCreateInstance and vkDestroyInstance
  // as well.
  info.pNext = &reports;
  info.pApplicationInfo = &app;
  info.enabledLayerCount = static_cast<uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.data();
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  requireSuccess(vkCreateInstance(&info, nullptr, &instance), "vkCreateInstance");

  auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
      vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
  require(create != nullptr, "no vkCreateDebugUtilsMessengerEXT");
  // This messenger covers everything between instance creation and instance destruction.
  requireSuccess(create(instance, &reports, nullptr, &messenger), "vkCreateDebugUtilsMessengerEXT");
}

void DeviceFixture::createDevice() {
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  require(count > 0, "no physical device");
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  // The first device listed is always used; there is no ranking.
  physicalDevice = devices[0];

  VkBool32 presents = VK_FALSE;
  vkGetPhysicalDeviceSurfaceSupportKHR(physicalDevice, QUEUE_FAMILY, surface, &presents);
  // One queue family has to both render and present, because every submission and present below
  // uses the same queue.
  require(presents == VK_TRUE, "queue family 0 cannot present to the window");

  VkPhysicalDeviceFeatures offered{};
  vkGetPhysicalDeviceFeatures(physicalDevice, &offered);
  VkPhysicalDeviceFeatures features{};
  // Each of the three features is enabled only if the device offers it, so device creation does
  // not fail on a device that lacks one.
  features.fillModeNonSolid = offered.fillModeNonSolid;
  features.textureCompressionBC = offered.textureCompressionBC;
  features.largePoints = offered.largePoints;

  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queueInfo{};
  queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queueInfo.queueFamilyIndex = QUEUE_FAMILY;
  queueInfo.queueCount = 1;
  queueInfo.pQueuePriorities = &priority;
  const char* const extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  VkDeviceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queueInfo;
  info.enabledExtensionCount = 1;
  info.ppEnabledExtensionNames = extensions;
  info.pEnabledFeatures = &features;
  requireSuccess(vkCreateDevice(physicalDevice, &info, nullptr, &device), "vkCreateDevice");
  vkGetDeviceQueue(device, QUEUE_FAMILY, 0, &queue);
  // Runs after vkCreateDevice, once the driver module has been loaded.
  keepDriverAndLayerLoaded();
}

void DeviceFixture::createSwapchain() {
  uint32_t count = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, nullptr);
  require(count > 0, "the surface offers no formats (is the X screen 24-bit?)");
  std::vector<VkSurfaceFormatKHR> formats(count);
  vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, formats.data());
  // The first format is the fallback; any entry that is B8G8R8A8_SRGB with the sRGB nonlinear
  // colour space replaces it.
  surfaceFormat = formats[0];
  for (const VkSurfaceFormatKHR& format : formats) {
    if (format.format == VK_FORMAT_B8G8R8A8_SRGB && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
      surfaceFormat = format;
    }
  }

  VkSurfaceCapabilitiesKHR capabilities{};
  requireSuccess(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &capabilities),
                 "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
  // readBack copies swapchain images with vkCmdCopyImageToBuffer, which needs the transfer-source
  // usage.
  require((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0,
          "swapchain images cannot be transfer sources");
  swapchainUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = surface;
  info.minImageCount = capabilities.minImageCount;
  info.imageFormat = surfaceFormat.format;
  info.imageColorSpace = surfaceFormat.colorSpace;
  info.imageExtent = {options.width, options.height};
  info.imageArrayLayers = 1;
  info.imageUsage = swapchainUsage;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = capabilities.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // Vulkan requires every surface to support FIFO, so this present mode needs no check.
  info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  info.clipped = VK_TRUE;
  requireSuccess(vkCreateSwapchainKHR(device, &info, nullptr, &swapchain), "vkCreateSwapchainKHR");

  // The driver may create more images than minImageCount, so the actual count is queried again.
  vkGetSwapchainImagesKHR(device, swapchain, &count, nullptr);
  swapchainImages.resize(count);
  vkGetSwapchainImagesKHR(device, swapchain, &count, swapchainImages.data());
}

// Returns the first memory type that typeBits allows and whose flags include every requested
// property. For example, with typeBits 0b0110 only types 1 and 2 qualify; if type 1 lacks a
// requested flag, the result is 2. It throws when no type qualifies.
uint32_t DeviceFixture::memoryTypeFor(uint32_t typeBits, VkMemoryPropertyFlags properties) const {
  VkPhysicalDeviceMemoryProperties memory{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
  for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
    if ((typeBits & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & properties) == properties) {
      return i;
    }
  }
  throw std::runtime_error("device fixture: no suitable memory type");
}

// Makes a 2D, single-mip, single-layer image the size of the window with optimal tiling, backed by
// its own device-local allocation bound at offset 0.
void DeviceFixture::createImage(VkFormat format, VkImageUsageFlags usage, VkImage& image, VkDeviceMemory& memory) {
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {options.width, options.height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  requireSuccess(vkCreateImage(device, &info, nullptr, &image), "vkCreateImage");

  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(device, image, &requirements);
  VkMemoryAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocation.allocationSize = requirements.size;
  allocation.memoryTypeIndex = memoryTypeFor(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  requireSuccess(vkAllocateMemory(device, &allocation, nullptr, &memory), "vkAllocateMemory");
  requireSuccess(vkBindImageMemory(device, image, memory, 0), "vkBindImageMemory");
}

void DeviceFixture::buildConfig() {
  config.swapchainHandle = swapchain;
  config.imageExtent = {options.width, options.height};
  for (VkImage image : standInImages.empty() ? swapchainImages : standInImages) {
    BaxSwapchainFramebufferComposition entry;
    entry.colorAttachmentImageDetails = {image, surfaceFormat.format, swapchainUsage, options.colorClear};
    if (options.depth) {
      entry.depthAttachmentImageDetails = {depthImage, DEPTH_FORMAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                                           options.depthClear};
    }
    config.swapchainImages.push_back(entry);
  }
}

// Hands over the fixture's handles and the config built in the constructor, and returns the
// framework's result unchanged.
bool DeviceFixture::initFramework() {
  return baxInitFramework(instance, surface, physicalDevice, device, queue, config);
}

// The memory is host-visible and host-coherent and stays mapped until destroyHostBuffer, so writes
// through mapped need no flush. When data is given, size bytes are copied in.
HostBuffer DeviceFixture::createHostBuffer(VkDeviceSize size, VkBufferUsageFlags usage, const void* data) {
  HostBuffer result;
  result.size = size;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  requireSuccess(vkCreateBuffer(device, &info, nullptr, &result.buffer), "vkCreateBuffer");
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(device, result.buffer, &requirements);
  VkMemoryAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocation.allocationSize = requirements.size;
  allocation.memoryTypeIndex = memoryTypeFor(
      requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  requireSuccess(vkAllocateMemory(device, &allocation, nullptr, &result.memory), "vkAllocateMemory");
  requireSuccess(vkBindBufferMemory(device, result.buffer, result.memory, 0), "vkBindBufferMemory");
  requireSuccess(vkMapMemory(device, result.memory, 0, VK_WHOLE_SIZE, 0, &result.mapped), "vkMapMemory");
  if (data != nullptr) {
    std::memcpy(result.mapped, data, size);
  }
  return result;
}

void DeviceFixture::destroyHostBuffer(HostBuffer& buffer) {
  vkUnmapMemory(device, buffer.memory);
  vkDestroyBuffer(device, buffer.buffer, nullptr);
  vkFreeMemory(device, buffer.memory, nullptr);
  // Resets the caller's struct so that it no longer names the destroyed handles.
  buffer = HostBuffer{};
}

// Covers only the colour aspect, mips 0 to levelCount and layer 0, with no queue family transfer.
void transitionImage(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout from, VkImageLayout to,
                     VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                     VkPipelineStageFlags dstStage, uint32_t levelCount) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = srcAccess;
  barrier.dstAccessMask = dstAccess;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levelCount, 0, 1};
  vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// Each call makes its own pool and a one-time command buffer, records the caller's commands
// followed by a barrier to host reads, submits, and blocks on a fence with no timeout. Results are
// therefore readable through mapped memory as soon as it returns.
void DeviceFixture::submitAndWait(const std::function<void(VkCommandBuffer)>& record) const {
  VkCommandPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  poolInfo.queueFamilyIndex = QUEUE_FAMILY;
  VkCommandPool pool = VK_NULL_HANDLE;
  requireSuccess(vkCreateCommandPool(device, &poolInfo, nullptr, &pool), "vkCreateCommandPool");
  VkCommandBufferAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  allocation.commandPool = pool;
  allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocation.commandBufferCount = 1;
  VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
  requireSuccess(vkAllocateCommandBuffers(device, &allocation, &commandBuffer), "vkAllocateCommandBuffers");
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(commandBuffer, &begin);
  record(commandBuffer);
  // What the commands wrote becomes visible to the host that maps the buffers.
  VkMemoryBarrier toHost{};
  toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  toHost.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
  toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                       nullptr, 0, nullptr);
  vkEndCommandBuffer(commandBuffer);

  VkFenceCreateInfo fenceInfo{};
  fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  VkFence fence = VK_NULL_HANDLE;
  requireSuccess(vkCreateFence(device, &fenceInfo, nullptr, &fence), "vkCreateFence");
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commandBuffer;
  // The fence tells the host that the recorded work is complete.
  requireSuccess(vkQueueSubmit(queue, 1, &submit, fence), "vkQueueSubmit");
  requireSuccess(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
  vkDestroyFence(device, fence, nullptr);
  // Destroying the pool also frees the command buffer allocated from it.
  vkDestroyCommandPool(device, pool, nullptr);
}

namespace {

// Copies buffer.size bytes out of the mapping, so the copy stays valid after the buffer is
// destroyed.
std::vector<uint8_t> bytesOf(const HostBuffer& buffer) {
  const auto* bytes = static_cast<const uint8_t*>(buffer.mapped);
  return std::vector<uint8_t>(bytes, bytes + buffer.size);
}

}  // namespace

// Goes through a mapped staging buffer. The source needs transfer-source usage, and size must not
// exceed it.
std::vector<uint8_t> DeviceFixture::readBuffer(VkBuffer buffer, VkDeviceSize size) {
  HostBuffer target = createHostBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  submitAndWait([&](VkCommandBuffer commandBuffer) {
    // Host writes before the submission are visible to the device without a barrier.
    const VkBufferCopy region = {0, 0, size};
    vkCmdCopyBuffer(commandBuffer, buffer, target.buffer, 1, &region);
  });
  const std::vector<uint8_t> bytes = bytesOf(target);
  destroyHostBuffer(target);
  return bytes;
}

// The image is read in its presentation layout, so it must already have been presented. Waiting
// for idle first ensures no frame still writes to it.
std::vector<uint8_t> DeviceFixture::readBack(uint32_t imageIndex) {
  require(imageIndex < swapchainImages.size(), "no such swapchain image");
  requireSuccess(vkDeviceWaitIdle(device), "vkDeviceWaitIdle");
  // Four bytes per texel, tightly packed: 800 x 640 x 4 = 2,048,000 bytes; the channel order is
  // the surface format's, BGRA for B8G8R8A8.
  const VkDeviceSize size = VkDeviceSize(options.width) * options.height * 4;
  HostBuffer target = createHostBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);

  const VkImage image = swapchainImages[imageIndex];
  submitAndWait([&](VkCommandBuffer commandBuffer) {
    // The device is idle: nothing earlier to wait for; the copy reads after the layout change.
    transitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0,
               VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {options.width, options.height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target.buffer, 1, &region);
    // Back to the presentation layout once the copy has read the image.
    transitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
               VK_ACCESS_TRANSFER_READ_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
  });
  const std::vector<uint8_t> pixels = bytesOf(target);
  destroyHostBuffer(target);
  return pixels;
}
std::vector<uint8_t> DeviceFixture::texel(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) const {
  // The texel at (x, y) starts at (y * width + x) * 4; at a width of 800, (3, 2) starts at byte
  // 6412.
  const std::size_t at = (std::size_t(y) * options.width + x) * 4;
  return std::vector<uint8_t>(pixels.begin() + at, pixels.begin() + at + 4);
}

// Creates a uniform buffer holding the four floats, a layout from COLOUR_BINDING, and a pool sized
// for one set. It then points that set at the whole buffer; the write's binding and array element
// stay 0, as the zeroed struct leaves them.
ColourDescriptorSet::ColourDescriptorSet(DeviceFixture& gpu, const float (&colour)[4]) : gpu_(gpu) {
  buffer_ = gpu.createHostBuffer(sizeof(colour), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, colour);
  VkDescriptorSetLayoutCreateInfo layoutInfo{};
  layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  layoutInfo.bindingCount = 1;
  layoutInfo.pBindings = &COLOUR_BINDING;
  requireSuccess(vkCreateDescriptorSetLayout(gpu.device, &layoutInfo, nullptr, &layout_), "vkCreateDescriptorSetLayout");
  const VkDescriptorPoolSize size = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1};
  VkDescriptorPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  poolInfo.maxSets = 1;
  poolInfo.poolSizeCount = 1;
  poolInfo.pPoolSizes = &size;
  requireSuccess(vkCreateDescriptorPool(gpu.device, &poolInfo, nullptr, &pool_), "vkCreateDescriptorPool");
  VkDescriptorSetAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocation.descriptorPool = pool_;
  allocation.descriptorSetCount = 1;
  allocation.pSetLayouts = &layout_;
  requireSuccess(vkAllocateDescriptorSets(gpu.device, &allocation, &set), "vkAllocateDescriptorSets");
  const VkDescriptorBufferInfo bufferInfo = {buffer_.buffer, 0, VK_WHOLE_SIZE};
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = set;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  write.pBufferInfo = &bufferInfo;
  vkUpdateDescriptorSets(gpu.device, 1, &write, 0, nullptr);
}

ColourDescriptorSet::~ColourDescriptorSet() {
  // Destroying the pool frees the set, so only the pool, the layout and the buffer need releasing.
  vkDestroyDescriptorPool(gpu_.device, pool_, nullptr);
  vkDestroyDescriptorSetLayout(gpu_.device, layout_, nullptr);
  gpu_.destroyHostBuffer(buffer_);
}

std::string writeTempFile(const std::string& name, const std::string& text) {
  const std::string path = uniqueTempPath(name);
  // The temporary stream is flushed and closed at the end of this statement, before the path is
  // returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A difference of 1 per channel is allowed for rounding. The size ASSERT returns only from this
// helper, not from the calling test.
void expectTexelNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t c = 0; c < expected.size(); ++c) {
    EXPECT_NEAR(actual[c], expected[c], 1) << what << ", channel " << c;
  }
}

// The framework calls run in the order begin, acquire, clear, draw, end, present. An empty draw
// function gives a frame that holds only the clear colour.
void renderFrame(glm::vec3 clearColor, const std::function<void(VkCommandBuffer)>& draw) {
  baxBeginCommandBuffer();
  baxWaitForNextSwapchainImage();
  baxBeginRenderPass(clearColor);
  if (draw) {
    draw(baxGetCurrentCommandBuffer());
  }
  baxEndRenderPass();
  baxEndCommandBuffer();
  baxPresentCurrentSwapchainImage();
}

// ---- Validation reports ----------------------------------------------------------------------

ValidationCapture::ValidationCapture() { testing::internal::CaptureStdout(); }

// The destructor calls output(), so the captured text is echoed even if no test asked for it.
ValidationCapture::~ValidationCapture() { output(); }

// The first call stops the capture and prints the text again, so it still appears in the log.
// Later calls return the stored copy.
const std::string& ValidationCapture::output() {
  if (capturing_) {
    capturing_ = false;
    output_ = testing::internal::GetCapturedStdout();
    std::cout << output_ << std::flush;
  }
  return output_;
}

std::string ValidationCapture::reports() { return validationReportLines(output()); }

std::string validationReportLines(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string reports;
  while (std::getline(lines, line)) {
    // Keeps only lines that start with these prefixes. A line such as "ERROR:   Failed to create
    // GLFW window" is not counted as a report.
    if (line.rfind("ERROR:   messageIdNumber[", 0) == 0 || line.rfind("WARNING: messageIdNumber[", 0) == 0) {
      reports += line + "\n";
    }
  }
  return reports;
}

bool synchronizationValidationRequested() {
  // True only when VK_LAYER_ENABLES names the synchronization validation feature; an unset
  // variable gives false.
  const char* enables = std::getenv("VK_LAYER_ENABLES");
  return enables != nullptr &&
         std::strstr(enables, "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT") != nullptr;
}
