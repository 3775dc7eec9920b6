#include "Main.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Diagnostics.h"
#include "PathUtils.h"

namespace {

constexpr const char* WINDOW_SETTINGS_FILE = "assets/settings/window.ini";
constexpr const char* CAMERA_SETTINGS_FILE = "assets/settings/starting_camera.ini";
constexpr const char* RENDERER_SETTINGS_FILE = "assets/settings/renderer_standard.ini";

constexpr const char* WINDOW_SECTION = "window";
constexpr long DEFAULT_WINDOW_WIDTH = 800;
constexpr long DEFAULT_WINDOW_HEIGHT = 800;
constexpr bool DEFAULT_FULLSCREEN = false;
constexpr const char* WINDOW_TITLE = "ZOR 2025";

constexpr const char* CAMERA_SECTION = "camera";
constexpr double DEFAULT_FOV_DEGREES = 60.0;
constexpr double DEFAULT_NEAR = 0.1;
constexpr double DEFAULT_FAR = 100.0;
constexpr double DEFAULT_YAW = 0.0;
constexpr double DEFAULT_PITCH = 0.0;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

constexpr const char* RENDERER_SECTION = "renderer";
constexpr bool DEFAULT_WIREFRAME = false;
constexpr bool DEFAULT_BACKFACE_CULLING = false;
constexpr bool DEFAULT_DEPTHTEST = true;

constexpr float START_ZOOM = 10.0f;
constexpr float ZOOM_PER_SCROLL_STEP = 0.5f;

constexpr const char* APPLICATION_NAME = "ZOR_VK_Solution";
constexpr uint32_t APPLICATION_VERSION = VK_MAKE_VERSION(2023, 9, 19);
constexpr const char* ENGINE_NAME = "ZOR_VK_Library";
constexpr uint32_t ENGINE_VERSION = VK_MAKE_VERSION(2023, 9, 1);
// The packing keeps 32 bits, so the major number overflows into these values.
static_assert(APPLICATION_VERSION == 0xF9C09013u && ENGINE_VERSION == 0xF9C09001u);
constexpr const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";
constexpr const char* OPTIONAL_DEVICE_EXTENSIONS[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME,
                                                      VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME,
                                                      VK_KHR_CREATE_RENDERPASS_2_EXTENSION_NAME};
constexpr float QUEUE_PRIORITY = 1.0f;
constexpr uint32_t FRAMEWORK_QUEUE_FAMILY = 0;
constexpr VkFormat DEPTH_FORMAT = VK_FORMAT_D32_SFLOAT;
constexpr VkClearColorValue SWAPCHAIN_CLEAR_COLOR = {{0.0015f, 0.0052f, 0.0052f, 1.0f}};
constexpr VkClearDepthStencilValue SWAPCHAIN_CLEAR_DEPTH = {1.0f, 0};

constexpr double NANOSECONDS_PER_SECOND = 1e9;

// Count first, then the list; a failure of either call prints its error line and gives no list.
template <typename Property, typename Query>
std::vector<Property> enumerate(Query query) {
  uint32_t count = 0;
  VkResult result = query(&count, nullptr);
  REPORT_VK_ERROR(result);
  if (result < 0) {
    return {};
  }
  std::vector<Property> properties(count);
  result = query(&count, properties.data());
  REPORT_VK_ERROR(result);
  if (result < 0) {
    return {};
  }
  properties.resize(count);
  return properties;
}

// Appends the caller's pointer once when a property carries exactly that name.
template <typename Property, std::size_t N>
void addIfListed(const char* name, const std::vector<Property>& properties, char (Property::*field)[N],
                 std::vector<const char*>& list) {
  const bool listed = std::any_of(properties.begin(), properties.end(),
                                  [&](const Property& property) { return std::strcmp(property.*field, name) == 0; });
  if (listed) {
    list.push_back(name);
  }
}

std::vector<VkQueueFamilyProperties> queueFamilyProperties(VkPhysicalDevice device) {
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
  families.resize(count);
  return families;
}

std::vector<QueueFamilyCandidate> queryQueueFamilies(VkPhysicalDevice device, VkSurfaceKHR surface) {
  const std::vector<VkQueueFamilyProperties> properties = queueFamilyProperties(device);
  std::vector<QueueFamilyCandidate> families;
  for (uint32_t i = 0; i < properties.size(); ++i) {
    VkBool32 presents = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &presents);
    families.push_back({properties[i].queueFlags, presents == VK_TRUE});
  }
  return families;
}

VkInstance createInstance() {
  std::vector<const char*> extensions;
  uint32_t glfwCount = 0;
  const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
  for (uint32_t i = 0; i < glfwCount; ++i) {
    addInstanceExtensionToVectorIfSupported(glfwExtensions[i], extensions);
  }
  uint32_t frameworkCount = 0;
  const char* const* frameworkExtensions = baxGetRequiredInstanceExtensions(&frameworkCount);
  for (uint32_t i = 0; i < frameworkCount; ++i) {
    addInstanceExtensionToVectorIfSupported(frameworkExtensions[i], extensions);
  }
  std::vector<const char*> layers;
  addValidationLayerNameToVectorIfSupported(VALIDATION_LAYER, layers);

  VkApplicationInfo application{};
  application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  application.pApplicationName = APPLICATION_NAME;
  application.applicationVersion = APPLICATION_VERSION;
  application.pEngineName = ENGINE_NAME;
  application.engineVersion = ENGINE_VERSION;
  application.apiVersion = VK_API_VERSION_1_1;

  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &application;
  info.enabledLayerCount = static_cast<uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.data();
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();

  VkInstance instance = VK_NULL_HANDLE;
  REPORT_VK_RESULT(vkCreateInstance(&info, nullptr, &instance));
  if (instance == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkInstance created or handle not assigned.");
  }
  return instance;
}

VkSurfaceKHR createSurface(VkInstance instance, GLFWwindow* window) {
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  REPORT_VK_RESULT(glfwCreateWindowSurface(instance, window, nullptr, &surface));
  if (surface == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkSurfaceKHR created or handle not assigned.");
  }
  return surface;
}

VkPhysicalDevice choosePhysicalDevice(VkInstance instance, VkSurfaceKHR surface) {
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  if (count == 0) {
    REPORT_FATAL("Vulkan does not recognize any physical devices.");
  }
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  devices.resize(count);
  const VkPhysicalDevice device = devices[selectPhysicalDeviceIndex(devices, surface)];
  if (device == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkPhysicalDevice selected or handle not assigned.");
  }
  return device;
}

VkDevice createDevice(VkPhysicalDevice physicalDevice, uint32_t queueFamilyIndex) {
  std::vector<const char*> extensions;
  for (const char* name : OPTIONAL_DEVICE_EXTENSIONS) {
    addDeviceExtensionToVectorIfSupported(name, physicalDevice, extensions);
  }
  g_synchronization2_supported =
      std::any_of(extensions.begin(), extensions.end(),
                  [](const char* name) { return std::strcmp(name, VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME) == 0; });

  VkPhysicalDeviceFeatures offered{};
  vkGetPhysicalDeviceFeatures(physicalDevice, &offered);
  const VkPhysicalDeviceFeatures features = chooseDeviceFeatures(offered);

  VkPhysicalDeviceSynchronization2Features synchronization2{};
  synchronization2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES;
  synchronization2.synchronization2 = VK_TRUE;

  VkDeviceQueueCreateInfo queueInfo{};
  queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queueInfo.queueFamilyIndex = queueFamilyIndex;
  queueInfo.queueCount = 1;
  queueInfo.pQueuePriorities = &QUEUE_PRIORITY;

  VkDeviceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.pNext = g_synchronization2_supported ? &synchronization2 : nullptr;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queueInfo;
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  info.pEnabledFeatures = &features;

  VkDevice device = VK_NULL_HANDLE;
  REPORT_VK_RESULT(vkCreateDevice(physicalDevice, &info, nullptr, &device));
  if (device == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkDevice created or handle not assigned.");
  }

  if (g_synchronization2_supported) {
    g_vkCmdPipelineBarrier2KHR =
        reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(vkGetDeviceProcAddr(device, "vkCmdPipelineBarrier2KHR"));
    g_synchronization2_supported = g_vkCmdPipelineBarrier2KHR != nullptr;
  }
  return device;
}

void sleepFully(timespec duration) {
  // An interrupted sleep goes on for the time that remains.
  while (nanosleep(&duration, &duration) == -1 && errno == EINTR) {
  }
}

}  // namespace

float g_zoom = START_ZOOM;
bool g_dragging = false;
bool g_synchronization2_supported = false;
PFN_vkCmdPipelineBarrier2KHR g_vkCmdPipelineBarrier2KHR = nullptr;

// ---- Settings ----

SettingsFiles settingsFilesFor(const CMDLineArgs& args) {
  return {WINDOW_SETTINGS_FILE, args.hasInitCamera ? args.initCameraPath : CAMERA_SETTINGS_FILE,
          args.hasInitRenderer ? args.initRendererPath : RENDERER_SETTINGS_FILE};
}

INIReader readSettingsFile(const std::string& name) {
  std::vector<std::string> found;
  // A name that is not found becomes "", which the reader cannot open either.
  INIReader reader(zorFindFileInParentDir(zorGetExecutableDir(), name, found));
  if (reader.ParseError() < 0) {
    diagnostics::printLine("ERROR: Failed to load '" + name + "'. Using default values instead.");
  }
  return reader;
}

WindowSettings readWindowSettings(const INIReader& reader) {
  WindowSettings settings;
  settings.width = static_cast<int>(reader.GetInteger(WINDOW_SECTION, "width", DEFAULT_WINDOW_WIDTH));
  settings.height = static_cast<int>(reader.GetInteger(WINDOW_SECTION, "height", DEFAULT_WINDOW_HEIGHT));
  settings.fullscreen = reader.GetBoolean(WINDOW_SECTION, "fullscreen", DEFAULT_FULLSCREEN);
  // Get, not GetString: an empty title stays empty.
  settings.title = reader.Get(WINDOW_SECTION, "title", WINDOW_TITLE);
  return settings;
}

CameraSettings readCameraSettings(const INIReader& reader) {
  CameraSettings settings;
  settings.fov = reader.GetReal(CAMERA_SECTION, "fov", DEFAULT_FOV_DEGREES);
  settings.near = reader.GetReal(CAMERA_SECTION, "near", DEFAULT_NEAR);
  settings.far = reader.GetReal(CAMERA_SECTION, "far", DEFAULT_FAR);
  settings.yaw = reader.GetReal(CAMERA_SECTION, "yaw", DEFAULT_YAW);
  settings.pitch = reader.GetReal(CAMERA_SECTION, "pitch", DEFAULT_PITCH);
  return settings;
}

RendererSettings readRendererSettings(const INIReader& reader) {
  RendererSettings settings;
  settings.wireframe = reader.GetBoolean(RENDERER_SECTION, "wireframe", DEFAULT_WIREFRAME);
  settings.backfaceCulling = reader.GetBoolean(RENDERER_SECTION, "backface_culling", DEFAULT_BACKFACE_CULLING);
  settings.depthtest = reader.GetBoolean(RENDERER_SECTION, "depthtest", DEFAULT_DEPTHTEST);
  return settings;
}

Camera createCamera(const CameraSettings& settings, int width, int height) {
  const glm::mat4 projection = zorCreatePerspectiveProjectionMatrix(
      static_cast<float>(settings.fov) * DEGREES_TO_RADIANS, static_cast<float>(width) / static_cast<float>(height),
      static_cast<float>(settings.near), static_cast<float>(settings.far));
  Camera camera(projection);
  camera.setYaw(static_cast<float>(settings.yaw));
  camera.setPitch(static_cast<float>(settings.pitch));
  return camera;
}

// ---- Window and mouse input ----

void errorCallbackFromGlfw(int code, const char* description) {
  diagnostics::printLine("GLFW error " + std::to_string(code) + ": " + description);
}

void scrollCallbackFromGlfw(GLFWwindow*, double, double yoffset) {
  g_zoom -= static_cast<float>(yoffset) * ZOOM_PER_SCROLL_STEP;
}

void mouseButtonCallbackFromGlfw(GLFWwindow*, int button, int action, int) {
  if (button != GLFW_MOUSE_BUTTON_LEFT) {
    return;
  }
  if (action == GLFW_PRESS) {
    g_dragging = true;
  } else if (action == GLFW_RELEASE) {
    g_dragging = false;
  }
}

ShellWindow createWindow(const WindowSettings& settings) {
  glfwSetErrorCallback(errorCallbackFromGlfw);
  if (glfwInit() != GLFW_TRUE) {
    REPORT_FATAL("Failed to init GLFW");
  }
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);

  ShellWindow window{nullptr, settings.width, settings.height};
  GLFWmonitor* monitor = nullptr;
  if (settings.fullscreen) {
    monitor = glfwGetPrimaryMonitor();
    // GLFW asserts on a null monitor instead of failing.
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) {
      REPORT_FATAL("Failed to get the video mode of the primary monitor for a fullscreen window");
    }
    window.width = mode->width;
    window.height = mode->height;
  }

  // GLFW asserts on a negative size instead of reporting it (a size of 0 it reports).
  if (window.width < 0 || window.height < 0) {
    REPORT_FATAL("The window size " + std::to_string(window.width) + "x" + std::to_string(window.height) +
                 " is negative");
  }
  window.handle = glfwCreateWindow(window.width, window.height, settings.title.c_str(), monitor, nullptr);
  if (window.handle == nullptr) {
    REPORT_FATAL("Failed to create GLFW window");
  }
  glfwSetInputMode(window.handle, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
  return window;
}

void destroyWindow(const ShellWindow& window) {
  glfwDestroyWindow(window.handle);
  glfwTerminate();
}

// ---- Vulkan bootstrap: selection ----

std::optional<uint32_t> findPhysicalDeviceIndex(const std::vector<PhysicalDeviceCandidate>& devices) {
  for (uint32_t i = 0; i < devices.size(); ++i) {
    const std::vector<QueueFamilyCandidate>& families = devices[i].queueFamilies;
    const bool graphicsPresents = std::any_of(families.begin(), families.end(), [](const QueueFamilyCandidate& f) {
      return (f.flags & VK_QUEUE_GRAPHICS_BIT) != 0 && f.presents;
    });
    if (devices[i].fillModeNonSolid && graphicsPresents) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> findQueueFamilyIndex(const std::vector<QueueFamilyCandidate>& families) {
  const VkQueueFlags needed = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
  for (uint32_t i = 0; i < families.size(); ++i) {
    if ((families[i].flags & needed) == needed && families[i].presents) {
      return i;
    }
  }
  return std::nullopt;
}

VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
  if (formats.empty()) {
    REPORT_FATAL("Unable to find supported surface formats.");
  }
  const auto srgb = std::find_if(formats.begin(), formats.end(), [](const VkSurfaceFormatKHR& f) {
    return (f.format == VK_FORMAT_R8G8B8A8_SRGB || f.format == VK_FORMAT_B8G8R8A8_SRGB) &&
           f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  });
  return srgb != formats.end() ? *srgb : formats.front();
}

VkPhysicalDeviceFeatures chooseDeviceFeatures(const VkPhysicalDeviceFeatures& offered) {
  VkPhysicalDeviceFeatures features{};
  features.fillModeNonSolid = VK_TRUE;
  // Every texture is block-compressed; particles are drawn as large points.
  features.textureCompressionBC = offered.textureCompressionBC;
  features.largePoints = offered.largePoints;
  return features;
}

VkImageUsageFlags chooseSwapchainImageUsage(VkImageUsageFlags supported) {
  if ((supported & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0) {
    return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  }
  diagnostics::printLine(
      "Warning: Automatic Testing might fail, VK_IMAGE_USAGE_TRANSFER_SRC_BIT image usage is not supported");
  return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
}

void checkQueueFamilyIndex(uint32_t index, uint32_t familyCount) {
  if (index >= familyCount) {
    REPORT_FATAL("Invalid queue family index selected.");
  }
  if (index != FRAMEWORK_QUEUE_FAMILY) {
    REPORT_FATAL("The framework's command pool serves queue family 0 only, but queue family " +
                 std::to_string(index) + " was selected.");
  }
}

// ---- Vulkan bootstrap: queries ----

void addInstanceExtensionToVectorIfSupported(const char* name, std::vector<const char*>& list) {
  addIfListed(name, enumerate<VkExtensionProperties>([](uint32_t* count, VkExtensionProperties* properties) {
                return vkEnumerateInstanceExtensionProperties(nullptr, count, properties);
              }),
              &VkExtensionProperties::extensionName, list);
}

void addValidationLayerNameToVectorIfSupported(const char* name, std::vector<const char*>& list) {
  addIfListed(name, enumerate<VkLayerProperties>(vkEnumerateInstanceLayerProperties), &VkLayerProperties::layerName,
              list);
}

void addDeviceExtensionToVectorIfSupported(const char* name, VkPhysicalDevice device, std::vector<const char*>& list) {
  addIfListed(name, enumerate<VkExtensionProperties>([device](uint32_t* count, VkExtensionProperties* properties) {
                return vkEnumerateDeviceExtensionProperties(device, nullptr, count, properties);
              }),
              &VkExtensionProperties::extensionName, list);
}

uint32_t selectPhysicalDeviceIndex(const VkPhysicalDevice* devices, uint32_t count, VkSurfaceKHR surface) {
  std::vector<PhysicalDeviceCandidate> candidates;
  for (uint32_t i = 0; i < count; ++i) {
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(devices[i], &features);
    candidates.push_back({features.fillModeNonSolid == VK_TRUE, queryQueueFamilies(devices[i], surface)});
  }
  const std::optional<uint32_t> index = findPhysicalDeviceIndex(candidates);
  if (!index) {
    REPORT_FATAL("Unable to find a suitable physical device that supports graphics and presentation on the same queue.");
  }
  return *index;
}

uint32_t selectPhysicalDeviceIndex(const std::vector<VkPhysicalDevice>& devices, VkSurfaceKHR surface) {
  return selectPhysicalDeviceIndex(devices.data(), static_cast<uint32_t>(devices.size()), surface);
}

uint32_t selectQueueFamilyIndex(VkPhysicalDevice device, VkSurfaceKHR surface) {
  const std::optional<uint32_t> index = findQueueFamilyIndex(queryQueueFamilies(device, surface));
  if (!index) {
    REPORT_FATAL("Unable to find a suitable queue family that supports graphics and presentation on the same queue.");
  }
  return *index;
}

VkSurfaceFormatKHR getSurfaceImageFormat(VkPhysicalDevice device, VkSurfaceKHR surface) {
  return chooseSurfaceFormat(enumerate<VkSurfaceFormatKHR>([device, surface](uint32_t* count, VkSurfaceFormatKHR* formats) {
    return vkGetPhysicalDeviceSurfaceFormatsKHR(device, surface, count, formats);
  }));
}

VkSurfaceCapabilitiesKHR getPhysicalDeviceSurfaceCapabilities(VkPhysicalDevice device, VkSurfaceKHR surface) {
  VkSurfaceCapabilitiesKHR capabilities{};
  const VkResult result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device, surface, &capabilities);
  REPORT_VK_ERROR(result);
  // The capabilities are undefined after a failure; a swapchain cannot be made from them.
  if (result < 0) {
    REPORT_FATAL("Unable to query the surface capabilities.");
  }
  return capabilities;
}

VkImageViewCreateInfo imageViewCreateInfo(VkImage image, VkImageViewType type, VkFormat format,
                                          VkImageAspectFlagBits aspect, uint32_t mipLevels) {
  VkImageViewCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.image = image;
  info.viewType = type;
  info.format = format;
  info.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A};
  info.subresourceRange.aspectMask = aspect;
  info.subresourceRange.baseMipLevel = 0;
  info.subresourceRange.levelCount = mipLevels;
  info.subresourceRange.baseArrayLayer = 0;
  info.subresourceRange.layerCount = type == VK_IMAGE_VIEW_TYPE_CUBE ? 6 : 1;
  return info;
}

VkImageView createImageViewForImage(VkDevice device, VkImage image, VkImageViewType type, VkFormat format,
                                    VkImageAspectFlagBits aspect, uint32_t mipLevels) {
  const VkImageViewCreateInfo info = imageViewCreateInfo(image, type, format, aspect, mipLevels);
  VkImageView view = VK_NULL_HANDLE;
  REPORT_VK_RESULT(vkCreateImageView(device, &info, nullptr, &view));
  return view;
}

VkImageView createImageViewForImage(VkDevice device, VkImage image, VkImageViewType type, VkFormat format) {
  return createImageViewForImage(device, image, type, format, VK_IMAGE_ASPECT_COLOR_BIT, VK_REMAINING_MIP_LEVELS);
}

// ---- Vulkan bootstrap: creation ----

VulkanCore createVulkanCore(GLFWwindow* window) {
  VulkanCore vulkan;
  vulkan.instance = createInstance();
  vulkan.surface = createSurface(vulkan.instance, window);
  vulkan.physicalDevice = choosePhysicalDevice(vulkan.instance, vulkan.surface);
  vulkan.queueFamilyIndex = selectQueueFamilyIndex(vulkan.physicalDevice, vulkan.surface);
  checkQueueFamilyIndex(vulkan.queueFamilyIndex,
                        static_cast<uint32_t>(queueFamilyProperties(vulkan.physicalDevice).size()));
  vulkan.device = createDevice(vulkan.physicalDevice, vulkan.queueFamilyIndex);
  vkGetDeviceQueue(vulkan.device, vulkan.queueFamilyIndex, 0, &vulkan.queue);
  if (vulkan.queue == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkQueue selected or handle not assigned.");
  }
  return vulkan;
}

void destroyVulkanCore(const VulkanCore& vulkan) {
  vkDestroyDevice(vulkan.device, nullptr);
  vkDestroySurfaceKHR(vulkan.instance, vulkan.surface, nullptr);
  vkDestroyInstance(vulkan.instance, nullptr);
}

ShellSwapchain createSwapchain(const VulkanCore& vulkan, VkExtent2D extent) {
  ShellSwapchain swapchain;
  swapchain.format = getSurfaceImageFormat(vulkan.physicalDevice, vulkan.surface);
  const VkSurfaceCapabilitiesKHR capabilities =
      getPhysicalDeviceSurfaceCapabilities(vulkan.physicalDevice, vulkan.surface);
  swapchain.usage = chooseSwapchainImageUsage(capabilities.supportedUsageFlags);

  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = vulkan.surface;
  info.minImageCount = capabilities.minImageCount;
  info.imageFormat = swapchain.format.format;
  info.imageColorSpace = swapchain.format.colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = swapchain.usage;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.queueFamilyIndexCount = 1;
  info.pQueueFamilyIndices = &vulkan.queueFamilyIndex;
  info.preTransform = capabilities.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  info.clipped = VK_TRUE;
  info.oldSwapchain = VK_NULL_HANDLE;

  REPORT_VK_RESULT(vkCreateSwapchainKHR(vulkan.device, &info, nullptr, &swapchain.handle));
  if (swapchain.handle == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkSwapchainKHR created or handle not assigned.");
  }

  uint32_t count = 0;
  vkGetSwapchainImagesKHR(vulkan.device, swapchain.handle, &count, nullptr);
  swapchain.images.resize(count);
  vkGetSwapchainImagesKHR(vulkan.device, swapchain.handle, &count, swapchain.images.data());
  swapchain.images.resize(count);
  return swapchain;
}

BaxSwapchainConfig describeSwapchain(const ShellSwapchain& swapchain, VkExtent2D extent, VkImage depthImage,
                                     bool depthtest) {
  BaxSwapchainConfig config;
  config.swapchainHandle = swapchain.handle;
  config.imageExtent = extent;
  for (VkImage image : swapchain.images) {
    BaxSwapchainFramebufferComposition composition;
    composition.colorAttachmentImageDetails.imageHandle = image;
    composition.colorAttachmentImageDetails.imageFormat = swapchain.format.format;
    composition.colorAttachmentImageDetails.imageUsage = swapchain.usage;
    composition.colorAttachmentImageDetails.clearValue.color = SWAPCHAIN_CLEAR_COLOR;
    if (depthtest) {
      composition.depthAttachmentImageDetails.imageHandle = depthImage;
      composition.depthAttachmentImageDetails.imageFormat = DEPTH_FORMAT;
      composition.depthAttachmentImageDetails.imageUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
      composition.depthAttachmentImageDetails.clearValue.depthStencil = SWAPCHAIN_CLEAR_DEPTH;
    }
    config.swapchainImages.push_back(composition);
  }
  return config;
}

// ---- Frame clock ----

float frameTimeSeconds(std::chrono::nanoseconds elapsed) {
  const std::chrono::nanoseconds::rep nanoseconds = std::max<std::chrono::nanoseconds::rep>(elapsed.count(), 0);
  return static_cast<float>(static_cast<float>(nanoseconds) / NANOSECONDS_PER_SECOND);
}

std::optional<timespec> frameCapSleep(float frameTime) {
  if (!(frameTime < FRAME_TIME_CAP)) {
    return std::nullopt;
  }
  const float rest = FRAME_TIME_CAP - frameTime;
  const auto seconds = static_cast<time_t>(rest);
  const float fraction = rest - static_cast<float>(seconds);
  return timespec{seconds, static_cast<long>(static_cast<double>(fraction) * NANOSECONDS_PER_SECOND)};
}

float waitForFrameCap(std::chrono::steady_clock::time_point& previousFrameStart) {
  // Steady: a clock set back by the system would give negative frame times.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  float frameTime = frameTimeSeconds(now - previousFrameStart);
  if (const std::optional<timespec> sleep = frameCapSleep(frameTime)) {
    sleepFully(*sleep);
    now = std::chrono::steady_clock::now();
    frameTime = frameTimeSeconds(now - previousFrameStart);
  }
  previousFrameStart = now;
  return frameTime;
}

// ---- Program entry ----

#ifndef ZOR_SHELL_WITHOUT_MAIN
int main(int argc, char** argv) {
  CMDLineArgs args;
  zorParseArgs(args, argc, argv);

  const SettingsFiles files = settingsFilesFor(args);
  const INIReader windowReader = readSettingsFile(files.window);
  const WindowSettings windowSettings = readWindowSettings(windowReader);
  const INIReader cameraReader = readSettingsFile(files.camera);
  const CameraSettings cameraSettings = readCameraSettings(cameraReader);
  const INIReader rendererReader = readSettingsFile(files.renderer);

  const ShellWindow window = createWindow(windowSettings);
  const VulkanCore vulkan = createVulkanCore(window.handle);
  const VkExtent2D extent{static_cast<uint32_t>(window.width), static_cast<uint32_t>(window.height)};
  const ShellSwapchain swapchain = createSwapchain(vulkan, extent);

  const Camera camera = createCamera(cameraSettings, window.width, window.height);

  vkDeviceWaitIdle(vulkan.device);
  vkDestroySwapchainKHR(vulkan.device, swapchain.handle, nullptr);
  destroyVulkanCore(vulkan);
  destroyWindow(window);
  return 0;
}
#endif
