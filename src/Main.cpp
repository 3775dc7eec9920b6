/*
 * Runs the game's window and Vulkan renderer. main reads three INI settings files, opens a GLFW
 * window, and builds the instance, surface, device and queue. It then builds a swapchain that it
 * hands to the bax framework, an offscreen colour-and-depth pass, and the render resources, and
 * loops frame by frame until the window closes. Each frame waits out the frame-time cap, moves the
 * camera from mouse state that the GLFW callbacks keep in globals, and updates the game;
 * renderFrame then writes the uniform buffers, records a particle compute dispatch, an offscreen
 * pass and an onscreen pass, and presents. Scene objects reach per-object render slots through
 * their id; a RenderDataUpdater grows these slots, loads each texture and mesh once by name, and
 * swaps descriptor sets when an object's texture changes. Globals hold the synchronization2 flag
 * and function pointer that createDevice sets and the texture upload reads, and a count of
 * descriptor sets held per pool.
 */
#include "Main.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "Diagnostics.h"
#include "ObjectLoader.h"
#include "PathUtils.h"

namespace {

// These names are searched for upward from the executable's folder by readSettingsFile; the
// command line can replace the camera and renderer files but not the window file.
constexpr const char* WINDOW_SETTINGS_FILE = "assets/settings/window.ini";
constexpr const char* CAMERA_SETTINGS_FILE = "assets/settings/starting_camera.ini";
constexpr const char* RENDERER_SETTINGS_FILE = "assets/settings/renderer_standard.ini";

constexpr const char* WINDOW_SECTION = "window";
// Each default applies to its own key alone, whether the key is missing or the whole file failed
// to load.
constexpr long DEFAULT_WINDOW_WIDTH = 800;
constexpr long DEFAULT_WINDOW_HEIGHT = 800;
constexpr bool DEFAULT_FULLSCREEN = false;
constexpr const char* WINDOW_TITLE = "ZOR 2025";

constexpr const char* CAMERA_SECTION = "camera";
// In degrees; createCamera converts it to radians before building the projection.
constexpr double DEFAULT_FOV_DEGREES = 60.0;
constexpr double DEFAULT_NEAR = 0.1;
constexpr double DEFAULT_FAR = 100.0;
constexpr double DEFAULT_YAW = 0.0;
constexpr double DEFAULT_PITCH = 0.0;
// pi/180, so the default 60 degrees becomes about 1.047 radians.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

constexpr const char* RENDERER_SECTION = "renderer";
constexpr bool DEFAULT_WIREFRAME = false;
constexpr bool DEFAULT_BACKFACE_CULLING = false;
constexpr bool DEFAULT_DEPTHTEST = true;

// Starting value of g_zoom; each scroll step moves it by ZOOM_PER_SCROLL_STEP, so four steps up
// from 10 give 8.
constexpr float START_ZOOM = 10.0f;
constexpr float ZOOM_PER_SCROLL_STEP = 0.5f;

constexpr const char* APPLICATION_NAME = "ZOR_VK_Solution";
constexpr uint32_t APPLICATION_VERSION = VK_MAKE_VERSION(2023, 9, 19);
constexpr const char* ENGINE_NAME = "ZOR_VK_Library";
constexpr uint32_t ENGINE_VERSION = VK_MAKE_VERSION(2023, 9, 1);
// The packing keeps 32 bits, so the major number overflows into these values.
static_assert(APPLICATION_VERSION == 0xF9C09013u && ENGINE_VERSION == 0xF9C09001u);
// Enabled only when the loader lists this layer, so a system without it runs with validation off
// and prints nothing about it.
constexpr const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";
// Each name is enabled only if the chosen device lists it, and the presence of synchronization2
// also decides g_synchronization2_supported.
constexpr const char* OPTIONAL_DEVICE_EXTENSIONS[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME,
                                                      VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME,
                                                      VK_KHR_CREATE_RENDERPASS_2_EXTENSION_NAME};
constexpr float QUEUE_PRIORITY = 1.0f;
// The only queue family that checkQueueFamilyIndex accepts.
constexpr uint32_t FRAMEWORK_QUEUE_FAMILY = 0;
// Shared by the swapchain's depth image and the offscreen depth attachment, so both passes use the
// same depth format.
constexpr VkFormat DEPTH_FORMAT = VK_FORMAT_D32_SFLOAT;
constexpr VkClearColorValue SWAPCHAIN_CLEAR_COLOR = {{0.0015f, 0.0052f, 0.0052f, 1.0f}};
// Depth is cleared to 1.0, the far end of the 0 to 1 depth range that the viewports use.
constexpr VkClearDepthStencilValue SWAPCHAIN_CLEAR_DEPTH = {1.0f, 0};

constexpr double NANOSECONDS_PER_SECOND = 1e9;

// Count first, then the list; a failure of either call prints its error line and gives no list.
template <typename Property, typename Query>
std::vector<Property> enumerate(Query query) {
  // The first call passes a null array and only fills in count; the second call fills a vector of
  // that size.
  uint32_t count = 0;
  VkResult result = query(&count, nullptr);
  REPORT_VK_ERROR(result);
  // Negative VkResult values are errors; VK_INCOMPLETE is positive and passes, leaving the partial
  // list that resize keeps.
  if (result < 0) {
    return {};
  }
  std::vector<Property> properties(count);
  result = query(&count, properties.data());
  REPORT_VK_ERROR(result);
  if (result < 0) {
    return {};
  }
  // The second call may write fewer entries than it counted first, so the vector is trimmed to the
  // count that it returned.
  properties.resize(count);
  return properties;
}

// Appends the caller's pointer once when a property carries exactly that name.
template <typename Property, std::size_t N>
void addIfListed(const char* name, const std::vector<Property>& properties, char (Property::*field)[N],
                 std::vector<const char*>& list) {
  // Compares the fixed-size name array in each property with strcmp; a name listed several times
  // still adds the pointer once.
  const bool listed = std::any_of(properties.begin(), properties.end(),
                                  [&](const Property& property) { return std::strcmp(property.*field, name) == 0; });
  if (listed) {
    // The caller's pointer is stored, not the property's array, so the list stays valid after the
    // temporary property vector is gone.
    list.push_back(name);
  }
}

// This query has no VkResult, so unlike enumerate it has no failure path and an empty vector means
// no families.
std::vector<VkQueueFamilyProperties> queueFamilyProperties(VkPhysicalDevice device) {
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
  families.resize(count);
  return families;
}

// Candidate i describes family i, so an index that findQueueFamilyIndex returns is a Vulkan queue
// family index.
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

// Takes GLFW's required extensions and then the framework's; each one is added only if the loader
// lists it, and any that is not listed is dropped without a message.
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
  // Asks for Vulkan 1.1, so synchronization2 is reached through its KHR extension and a function
  // pointer loaded in createDevice.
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
  // Stops the program when creation left the handle unset, whatever REPORT_VK_RESULT did with the
  // result.
  if (instance == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkInstance created or handle not assigned.");
  }
  return instance;
}

VkSurfaceKHR createSurface(VkInstance instance, GLFWwindow* window) {
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  // GLFW creates the platform's surface for the window; this needs the surface extensions that
  // createInstance took from GLFW.
  REPORT_VK_RESULT(glfwCreateWindowSurface(instance, window, nullptr, &surface));
  if (surface == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkSurfaceKHR created or handle not assigned.");
  }
  return surface;
}

VkPhysicalDevice choosePhysicalDevice(VkInstance instance, VkSurfaceKHR surface) {
  uint32_t count = 0;
  // The usual two-call query: the count first, then the handles.
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  if (count == 0) {
    REPORT_FATAL("Vulkan does not recognize any physical devices.");
  }
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  devices.resize(count);
  // selectPhysicalDeviceIndex stops the program when no device fits, so the index that it returns
  // is always within devices.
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
  // Derived from the extensions that were actually enabled, not from the list that was asked for.
  g_synchronization2_supported =
      std::any_of(extensions.begin(), extensions.end(),
                  [](const char* name) { return std::strcmp(name, VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME) == 0; });

  VkPhysicalDeviceFeatures offered{};
  vkGetPhysicalDeviceFeatures(physicalDevice, &offered);
  // Starts from what the device offers so that optional features are requested only where they are
  // present.
  const VkPhysicalDeviceFeatures features = chooseDeviceFeatures(offered);

  VkPhysicalDeviceSynchronization2Features synchronization2{};
  synchronization2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES;
  // Chained into pNext only when the extension is enabled, so a device without it is never asked
  // for the feature.
  synchronization2.synchronization2 = VK_TRUE;

  VkDeviceQueueCreateInfo queueInfo{};
  queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queueInfo.queueFamilyIndex = queueFamilyIndex;
  // One queue with priority 1.0; createVulkanCore fetches queue 0 of this family.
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

  // Even with the extension enabled, a null function pointer clears the flag, so recordMipBarrier
  // falls back to vkCmdPipelineBarrier.
  if (g_synchronization2_supported) {
    g_vkCmdPipelineBarrier2KHR =
        reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(vkGetDeviceProcAddr(device, "vkCmdPipelineBarrier2KHR"));
    g_synchronization2_supported = g_vkCmdPipelineBarrier2KHR != nullptr;
  }
  return device;
}

// nanosleep writes the unslept remainder back into duration, and that remainder is what the next
// pass sleeps; any error other than EINTR ends the loop.
void sleepFully(timespec duration) {
  // An interrupted sleep goes on for the time that remains.
  while (nanosleep(&duration, &duration) == -1 && errno == EINTR) {
  }
}

}  // namespace

// Lowered by scrolling up and raised by scrolling down in scrollCallbackFromGlfw, read by
// camera.update each frame; nothing in this file bounds it.
float g_zoom = START_ZOOM;
// True from a left button press until its release, as set by mouseButtonCallbackFromGlfw.
bool g_dragging = false;
// Written once by createDevice; recordMipBarrier reads it to choose between the two barrier calls.
bool g_synchronization2_supported = false;
// Loaded from the device in createDevice; it is called only while g_synchronization2_supported is
// true.
PFN_vkCmdPipelineBarrier2KHR g_vkCmdPipelineBarrier2KHR = nullptr;

// ---- Settings ----

SettingsFiles settingsFilesFor(const CMDLineArgs& args) {
  // The window file is always the fixed one; camera and renderer take the command-line paths when
  // the flags say they were given.
  return {WINDOW_SETTINGS_FILE, args.hasInitCamera ? args.initCameraPath : CAMERA_SETTINGS_FILE,
          args.hasInitRenderer ? args.initRendererPath : RENDERER_SETTINGS_FILE};
}

INIReader readSettingsFile(const std::string& name) {
  std::vector<std::string> found;
  // A name that is not found becomes "", which the reader cannot open either.
  INIReader reader(zorFindFileInParentDir(zorGetExecutableDir(), name, found));
  // INIReader reports -1 when the file cannot be opened and a positive line number for a syntax
  // error; only the first case prints, and a syntax error keeps whatever was parsed.
  if (reader.ParseError() < 0) {
    diagnostics::printLine("ERROR: Failed to load '" + name + "'. Using default values instead.");
  }
  // Returned even after a failure, and then every lookup on it yields its default.
  return reader;
}

WindowSettings readWindowSettings(const INIReader& reader) {
  WindowSettings settings;
  // GetInteger returns a long, narrowed here to the int that WindowSettings holds.
  settings.width = static_cast<int>(reader.GetInteger(WINDOW_SECTION, "width", DEFAULT_WINDOW_WIDTH));
  settings.height = static_cast<int>(reader.GetInteger(WINDOW_SECTION, "height", DEFAULT_WINDOW_HEIGHT));
  settings.fullscreen = reader.GetBoolean(WINDOW_SECTION, "fullscreen", DEFAULT_FULLSCREEN);
  // Get, not GetString: an empty title stays empty.
  settings.title = reader.Get(WINDOW_SECTION, "title", WINDOW_TITLE);
  return settings;
}

CameraSettings readCameraSettings(const INIReader& reader) {
  CameraSettings settings;
  // All five values are read as reals; fov is in degrees, and near and far are passed to the
  // projection as read.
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

// The aspect ratio is width over height: an 800x800 window gives 1.0 and 1600x900 gives about
// 1.778.
Camera createCamera(const CameraSettings& settings, int width, int height) {
  const glm::mat4 projection = zorCreatePerspectiveProjectionMatrix(
      static_cast<float>(settings.fov) * DEGREES_TO_RADIANS, static_cast<float>(width) / static_cast<float>(height),
      static_cast<float>(settings.near), static_cast<float>(settings.far));
  Camera camera(projection);
  // Yaw and pitch are passed through without the degree-to-radian conversion that fov gets.
  camera.setYaw(static_cast<float>(settings.yaw));
  camera.setPitch(static_cast<float>(settings.pitch));
  return camera;
}

// ---- Window and mouse input ----

void errorCallbackFromGlfw(int code, const char* description) {
  // Installed before glfwInit, so errors during initialisation are printed too.
  diagnostics::printLine("GLFW error " + std::to_string(code) + ": " + description);
}

void scrollCallbackFromGlfw(GLFWwindow*, double, double yoffset) {
  // A positive yoffset (scrolling up) lowers zoom: one step up from 10 gives 9.5, one step down
  // gives 10.5.
  g_zoom -= static_cast<float>(yoffset) * ZOOM_PER_SCROLL_STEP;
}

void mouseButtonCallbackFromGlfw(GLFWwindow*, int button, int action, int) {
  // Only the left button drives dragging; other buttons are ignored entirely.
  if (button != GLFW_MOUSE_BUTTON_LEFT) {
    return;
  }
  // Any action other than press or release leaves g_dragging as it was.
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
  // No client API, so GLFW makes no OpenGL context; the surface comes from Vulkan instead.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  // Not resizable: the swapchain, the offscreen images and the aspect ratio are all built once
  // from this size.
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);

  // Starts with the size from the settings; a fullscreen window replaces it with the monitor's
  // mode.
  ShellWindow window{nullptr, settings.width, settings.height};
  GLFWmonitor* monitor = nullptr;
  if (settings.fullscreen) {
    monitor = glfwGetPrimaryMonitor();
    // GLFW asserts on a null monitor instead of failing.
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) {
      REPORT_FATAL("Failed to get the video mode of the primary monitor for a fullscreen window");
    }
    // Fullscreen takes the current video mode of the primary monitor, and the width and height
    // settings are then not used.
    window.width = mode->width;
    window.height = mode->height;
  }

  // GLFW asserts on a negative size instead of reporting it (a size of 0 it reports).
  if (window.width < 0 || window.height < 0) {
    REPORT_FATAL("The window size " + std::to_string(window.width) + "x" + std::to_string(window.height) +
                 " is negative");
  }
  // A non-null monitor makes the window fullscreen on that monitor; null gives a windowed one.
  window.handle = glfwCreateWindow(window.width, window.height, settings.title.c_str(), monitor, nullptr);
  if (window.handle == nullptr) {
    REPORT_FATAL("Failed to create GLFW window");
  }
  // Hides and locks the cursor, so the positions that camera.update reads are unbounded, not
  // clipped to the window.
  glfwSetInputMode(window.handle, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
  return window;
}

void destroyWindow(const ShellWindow& window) {
  // The window goes before glfwTerminate; no GLFW call is valid after termination.
  glfwDestroyWindow(window.handle);
  glfwTerminate();
}

// ---- Vulkan bootstrap: selection ----

std::optional<uint32_t> findPhysicalDeviceIndex(const std::vector<PhysicalDeviceCandidate>& devices) {
  // Returns the first device in enumeration order that fits, without ranking devices that come
  // later.
  for (uint32_t i = 0; i < devices.size(); ++i) {
    const std::vector<QueueFamilyCandidate>& families = devices[i].queueFamilies;
    const bool graphicsPresents = std::any_of(families.begin(), families.end(), [](const QueueFamilyCandidate& f) {
      return (f.flags & VK_QUEUE_GRAPHICS_BIT) != 0 && f.presents;
    });
    // A device fits when it offers fillModeNonSolid and one family that both draws graphics and
    // presents to the surface.
    if (devices[i].fillModeNonSolid && graphicsPresents) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> findQueueFamilyIndex(const std::vector<QueueFamilyCandidate>& families) {
  // Graphics and compute are needed in one family because the particle dispatch and the draws are
  // recorded into one command buffer on one queue; a family with GRAPHICS and TRANSFER but no
  // COMPUTE is skipped.
  const VkQueueFlags needed = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
  for (uint32_t i = 0; i < families.size(); ++i) {
    if ((families[i].flags & needed) == needed && families[i].presents) {
      return i;
    }
  }
  return std::nullopt;
}

VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
  // enumerate also returns an empty list when the query fails, so this case covers failed queries
  // too.
  if (formats.empty()) {
    REPORT_FATAL("Unable to find supported surface formats.");
  }
  // Prefers an 8-bit RGBA or BGRA sRGB format in the nonlinear sRGB colour space, otherwise takes
  // the first format listed.
  const auto srgb = std::find_if(formats.begin(), formats.end(), [](const VkSurfaceFormatKHR& f) {
    return (f.format == VK_FORMAT_R8G8B8A8_SRGB || f.format == VK_FORMAT_B8G8R8A8_SRGB) &&
           f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  });
  return srgb != formats.end() ? *srgb : formats.front();
}

VkPhysicalDeviceFeatures chooseDeviceFeatures(const VkPhysicalDeviceFeatures& offered) {
  VkPhysicalDeviceFeatures features{};
  // Requested without looking at offered, since findPhysicalDeviceIndex picks only devices that
  // offer it.
  features.fillModeNonSolid = VK_TRUE;
  // Every texture is block-compressed; particles are drawn as large points.
  features.textureCompressionBC = offered.textureCompressionBC;
  features.largePoints = offered.largePoints;
  return features;
}

VkImageUsageFlags chooseSwapchainImageUsage(VkImageUsageFlags supported) {
  // With transfer source usage the swapchain images can be copied from; without it only colour
  // attachment usage is requested and the warning is printed.
  if ((supported & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0) {
    return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  }
  diagnostics::printLine(
      "Warning: Automatic Testing might fail, VK_IMAGE_USAGE_TRANSFER_SRC_BIT image usage is not supported");
  return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
}

void checkQueueFamilyIndex(uint32_t index, uint32_t familyCount) {
  // The index must lie below the family count and must be family 0; either failure stops the
  // program.
  if (index >= familyCount) {
    REPORT_FATAL("Invalid queue family index selected.");
  }
  if (index != FRAMEWORK_QUEUE_FAMILY) {
    REPORT_FATAL("The framework's command pool serves queue family 0 only, but queue family " +
                 std::to_string(index) + " was selected.");
  }
}

void checkWindowExtent(VkPhysicalDevice device, VkExtent2D extent) {
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(device, &properties);
  const VkPhysicalDeviceLimits& limits = properties.limits;
  // The offscreen images, their framebuffer and the swapchain's all take the window's size.
  const VkExtent2D largest{std::min(limits.maxImageDimension2D, limits.maxFramebufferWidth),
                           std::min(limits.maxImageDimension2D, limits.maxFramebufferHeight)};
  if (extent.width > largest.width || extent.height > largest.height) {
    REPORT_FATAL("The window size " + std::to_string(extent.width) + "x" + std::to_string(extent.height) +
                 " exceeds the largest that the device renders, " + std::to_string(largest.width) + "x" +
                 std::to_string(largest.height));
  }
}

// ---- Vulkan bootstrap: queries ----

void addInstanceExtensionToVectorIfSupported(const char* name, std::vector<const char*>& list) {
  // Asks the loader afresh for every name, through enumerate's two-call query.
  addIfListed(name, enumerate<VkExtensionProperties>([](uint32_t* count, VkExtensionProperties* properties) {
                return vkEnumerateInstanceExtensionProperties(nullptr, count, properties);
              }),
              &VkExtensionProperties::extensionName, list);
}

void addValidationLayerNameToVectorIfSupported(const char* name, std::vector<const char*>& list) {
  // vkEnumerateInstanceLayerProperties already has the count-and-array shape that enumerate
  // expects, so it is passed in directly.
  addIfListed(name, enumerate<VkLayerProperties>(vkEnumerateInstanceLayerProperties), &VkLayerProperties::layerName,
              list);
}

void addDeviceExtensionToVectorIfSupported(const char* name, VkPhysicalDevice device, std::vector<const char*>& list) {
  // Device extensions are queried per device, so the device is captured by the lambda.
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
    // Candidate i belongs to devices[i], so the index found indexes the caller's array.
    candidates.push_back({features.fillModeNonSolid == VK_TRUE, queryQueueFamilies(devices[i], surface)});
  }
  const std::optional<uint32_t> index = findPhysicalDeviceIndex(candidates);
  if (!index) {
    REPORT_FATAL("Unable to find a suitable physical device that supports graphics and presentation on the same queue.");
  }
  return *index;
}

uint32_t selectPhysicalDeviceIndex(const std::vector<VkPhysicalDevice>& devices, VkSurfaceKHR surface) {
  // Forwards the vector's data and size to the pointer-and-count overload.
  return selectPhysicalDeviceIndex(devices.data(), static_cast<uint32_t>(devices.size()), surface);
}

uint32_t selectQueueFamilyIndex(VkPhysicalDevice device, VkSurfaceKHR surface) {
  // Queries the families of the chosen device again; the result is one of its family indices.
  const std::optional<uint32_t> index = findQueueFamilyIndex(queryQueueFamilies(device, surface));
  if (!index) {
    REPORT_FATAL("Unable to find a suitable queue family that supports graphics and presentation on the same queue.");
  }
  return *index;
}

VkSurfaceFormatKHR getSurfaceImageFormat(VkPhysicalDevice device, VkSurfaceKHR surface) {
  // The surface formats go through enumerate, so a failed query prints its error and
  // chooseSurfaceFormat then stops on the empty list.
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
  // Identity swizzle: every channel reads as itself.
  info.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A};
  info.subresourceRange.aspectMask = aspect;
  info.subresourceRange.baseMipLevel = 0;
  info.subresourceRange.levelCount = mipLevels;
  info.subresourceRange.baseArrayLayer = 0;
  // A cube view spans the six faces; every other type spans one layer.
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
  // Colour aspect over every mip level the image has, through VK_REMAINING_MIP_LEVELS.
  return createImageViewForImage(device, image, type, format, VK_IMAGE_ASPECT_COLOR_BIT, VK_REMAINING_MIP_LEVELS);
}

// ---- Vulkan bootstrap: creation ----

VulkanCore createVulkanCore(GLFWwindow* window) {
  VulkanCore vulkan;
  // The order matters: the surface needs the instance and window, device choice needs the surface
  // for present support, and the family and device follow from the chosen physical device.
  vulkan.instance = createInstance();
  vulkan.surface = createSurface(vulkan.instance, window);
  vulkan.physicalDevice = choosePhysicalDevice(vulkan.instance, vulkan.surface);
  vulkan.queueFamilyIndex = selectQueueFamilyIndex(vulkan.physicalDevice, vulkan.surface);
  // Stops the program unless the selected family is family 0 and lies within the device's family
  // count.
  checkQueueFamilyIndex(vulkan.queueFamilyIndex,
                        static_cast<uint32_t>(queueFamilyProperties(vulkan.physicalDevice).size()));
  vulkan.device = createDevice(vulkan.physicalDevice, vulkan.queueFamilyIndex);
  // Queue 0 of the family, the only queue that createDevice created.
  vkGetDeviceQueue(vulkan.device, vulkan.queueFamilyIndex, 0, &vulkan.queue);
  if (vulkan.queue == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkQueue selected or handle not assigned.");
  }
  return vulkan;
}

void destroyVulkanCore(const VulkanCore& vulkan) {
  // The device goes first, then the surface, and the instance that owns both goes last.
  vkDestroyDevice(vulkan.device, nullptr);
  vkDestroySurfaceKHR(vulkan.instance, vulkan.surface, nullptr);
  vkDestroyInstance(vulkan.instance, nullptr);
}

ShellSwapchain createSwapchain(const VulkanCore& vulkan, VkExtent2D extent) {
  ShellSwapchain swapchain;
  // The format is stored in the swapchain so that describeSwapchain and the screenshot use the
  // same one.
  swapchain.format = getSurfaceImageFormat(vulkan.physicalDevice, vulkan.surface);
  const VkSurfaceCapabilitiesKHR capabilities =
      getPhysicalDeviceSurfaceCapabilities(vulkan.physicalDevice, vulkan.surface);
  swapchain.usage = chooseSwapchainImageUsage(capabilities.supportedUsageFlags);

  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = vulkan.surface;
  // Asks for the fewest images the surface allows.
  info.minImageCount = capabilities.minImageCount;
  info.imageFormat = swapchain.format.format;
  info.imageColorSpace = swapchain.format.colorSpace;
  // Uses the window's size rather than capabilities.currentExtent; the window cannot be resized.
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = swapchain.usage;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.queueFamilyIndexCount = 1;
  info.pQueueFamilyIndices = &vulkan.queueFamilyIndex;
  info.preTransform = capabilities.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // FIFO is the one present mode that every surface must support, and it waits for the vertical
  // blank.
  info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  info.clipped = VK_TRUE;
  info.oldSwapchain = VK_NULL_HANDLE;

  REPORT_VK_RESULT(vkCreateSwapchainKHR(vulkan.device, &info, nullptr, &swapchain.handle));
  if (swapchain.handle == VK_NULL_HANDLE) {
    REPORT_FATAL("No VkSwapchainKHR created or handle not assigned.");
  }

  uint32_t count = 0;
  // Two-call query; the final resize keeps the count that the second call wrote.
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
  // One framebuffer composition per swapchain image, each with its own colour image and its clear
  // colour.
  for (VkImage image : swapchain.images) {
    BaxSwapchainFramebufferComposition composition;
    composition.colorAttachmentImageDetails.imageHandle = image;
    composition.colorAttachmentImageDetails.imageFormat = swapchain.format.format;
    composition.colorAttachmentImageDetails.imageUsage = swapchain.usage;
    composition.colorAttachmentImageDetails.clearValue.color = SWAPCHAIN_CLEAR_COLOR;
    // With depth testing every composition shares the one depthImage; without it no depth
    // attachment is described at all.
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
  // Negative durations clamp to zero; 16,666,667 ns gives about 0.0167 s.
  const std::chrono::nanoseconds::rep nanoseconds = std::max<std::chrono::nanoseconds::rep>(elapsed.count(), 0);
  // The division happens in double and the result is narrowed to float.
  return static_cast<float>(static_cast<float>(nanoseconds) / NANOSECONDS_PER_SECOND);
}

std::optional<timespec> frameCapSleep(float frameTime) {
  // The negated comparison also returns nothing for NaN; frame times at or above the cap give no
  // sleep.
  if (!(frameTime < FRAME_TIME_CAP)) {
    return std::nullopt;
  }
  // The rest is split into whole seconds and nanoseconds: 1.25 s becomes {1, 250000000}.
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
    // Measured again after sleeping so that the returned frame time includes the sleep.
    now = std::chrono::steady_clock::now();
    frameTime = frameTimeSeconds(now - previousFrameStart);
  }
  // The next frame is measured from this moment, after any sleep.
  previousFrameStart = now;
  return frameTime;
}

// ---- Render resources: offscreen pass ----

namespace {

// 32-bit float per channel; the onscreen shaders sample it through binding 4 of the object sets.
constexpr VkFormat OFFSCREEN_COLOR_FORMAT = VK_FORMAT_R32G32B32A32_SFLOAT;
// The second value is written through its color member; the first float overlays
// depthStencil.depth, so depth clears to 1.0 while colour clears to zero.
constexpr VkClearValue OFFSCREEN_CLEAR_VALUES[2] = {{{{0.0f, 0.0f, 0.0f, 0.0f}}}, {{{1.0f, 0.0f, 0.0f, 0.0f}}}};

VkSampler createSampler(VkDevice device, VkSamplerAddressMode addressMode, float maxAnisotropy, float maxLod,
                        VkBorderColor borderColor) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  // Linear filtering for magnification, minification and between mip levels.
  info.magFilter = VK_FILTER_LINEAR;
  info.minFilter = VK_FILTER_LINEAR;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  info.addressModeU = addressMode;
  info.addressModeV = addressMode;
  info.addressModeW = addressMode;
  info.mipLodBias = 0.0f;
  // With anisotropy disabled, maxAnisotropy has no effect on sampling.
  info.anisotropyEnable = VK_FALSE;
  info.maxAnisotropy = maxAnisotropy;
  info.compareEnable = VK_FALSE;
  info.compareOp = VK_COMPARE_OP_ALWAYS;
  info.minLod = 0.0f;
  info.maxLod = maxLod;
  info.borderColor = borderColor;
  info.unnormalizedCoordinates = VK_FALSE;
  VkSampler sampler = VK_NULL_HANDLE;
  REPORT_VK_RESULT(vkCreateSampler(device, &info, nullptr, &sampler));
  return sampler;
}

}  // namespace

VkSampler createOffscreenSampler(VkDevice device) {
  // Clamp to edge with a level range ending at 1; the border colour applies only to
  // clamp-to-border modes.
  return createSampler(device, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 1.0f, 1.0f, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
}

VkRenderPass createOffscreenRenderPass(VkDevice device) {
  VkAttachmentDescription attachments[2] = {};
  const VkFormat formats[2] = {OFFSCREEN_COLOR_FORMAT, DEPTH_FORMAT};
  for (int i = 0; i < 2; ++i) {
    attachments[i].format = formats[i];
    attachments[i].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[i].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[i].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[i].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The previous contents are discarded and cleared; both attachments end in the shader-read
    // layout, so the onscreen pass can sample them with no further layout transition.
    attachments[i].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[i].finalLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  }
  const VkAttachmentReference colorReference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  // Attachment 1 is the depth image, the same order as the views in createOffscreenPass.
  const VkAttachmentReference depthReference = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &colorReference;
  subpass.pDepthStencilAttachment = &depthReference;

  // Covers both depth test stages and colour output, since the pass writes both attachments.
  constexpr VkPipelineStageFlags ATTACHMENT_STAGES = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                     VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                                     VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  constexpr VkAccessFlags ATTACHMENT_ACCESS =
      VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
      VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  // The pass overwrites its images only after the previous frame's onscreen shaders have read them,
  // and the next onscreen shaders read them only after the pass has written them.
  const VkSubpassDependency dependencies[2] = {
      {VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, ATTACHMENT_STAGES, 0, ATTACHMENT_ACCESS,
       VK_DEPENDENCY_BY_REGION_BIT},
      {0, VK_SUBPASS_EXTERNAL, ATTACHMENT_STAGES, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, ATTACHMENT_ACCESS,
       VK_ACCESS_MEMORY_READ_BIT, VK_DEPENDENCY_BY_REGION_BIT}};

  VkRenderPassCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  info.attachmentCount = 2;
  info.pAttachments = attachments;
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = 2;
  info.pDependencies = dependencies;
  VkRenderPass renderPass = VK_NULL_HANDLE;
  REPORT_VK_RESULT(vkCreateRenderPass(device, &info, nullptr, &renderPass));
  return renderPass;
}

OffscreenPass createOffscreenPass(const VulkanCore& vulkan, VkExtent2D extent) {
  OffscreenPass pass;
  // Both images are sampled later by the onscreen shaders, hence SAMPLED usage alongside the
  // attachment usage.
  pass.depthImage = baxCreateDeviceLocalImageWithBackingMemory(
      vulkan.physicalDevice, vulkan.device, extent.width, extent.height, DEPTH_FORMAT,
      VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  pass.colorImage = baxCreateDeviceLocalImageWithBackingMemory(
      vulkan.physicalDevice, vulkan.device, extent.width, extent.height, OFFSCREEN_COLOR_FORMAT,
      VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  // Depth aspect and one mip level; the default overload would use the colour aspect and all
  // levels.
  pass.depthImageView = createImageViewForImage(vulkan.device, pass.depthImage, VK_IMAGE_VIEW_TYPE_2D, DEPTH_FORMAT,
                                                VK_IMAGE_ASPECT_DEPTH_BIT, 1);
  pass.colorImageView = createImageViewForImage(vulkan.device, pass.colorImage, VK_IMAGE_VIEW_TYPE_2D,
                                                OFFSCREEN_COLOR_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT, 1);
  pass.sampler = createOffscreenSampler(vulkan.device);
  pass.renderPass = createOffscreenRenderPass(vulkan.device);

  // View order must match the attachment order of the render pass: colour at 0, depth at 1.
  const VkImageView views[2] = {pass.colorImageView, pass.depthImageView};
  VkFramebufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  info.renderPass = pass.renderPass;
  info.attachmentCount = 2;
  info.pAttachments = views;
  info.width = extent.width;
  info.height = extent.height;
  info.layers = 1;
  REPORT_VK_RESULT(vkCreateFramebuffer(vulkan.device, &info, nullptr, &pass.framebuffer));
  return pass;
}

OffscreenFrame describeOffscreenFrame(const OffscreenPass& pass, VkExtent2D extent) {
  OffscreenFrame frame;
  // The viewport covers the whole extent with depth from 0 to 1.
  frame.viewport = {0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f, 1.0f};
  frame.scissor = {{0, 0}, extent};
  frame.beginInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  frame.beginInfo.renderPass = pass.renderPass;
  frame.beginInfo.framebuffer = pass.framebuffer;
  frame.beginInfo.renderArea = {{0, 0}, extent};
  frame.beginInfo.clearValueCount = 2;
  // Points at a static array, so the begin info stays valid for as long as the program runs.
  frame.beginInfo.pClearValues = OFFSCREEN_CLEAR_VALUES;
  return frame;
}

// ---- Render resources: pipelines, sets, buffers, compute ----

namespace {

constexpr const char* SHADER_FOLDER = "assets/shaders/";
// A full path, unlike the graphics shaders, which createPipeline joins with SHADER_FOLDER.
constexpr const char* PARTICLE_COMPUTE_SHADER = "assets/shaders/particles.comp";
constexpr const char* PARTICLE_COMPUTE_ENTRY_POINT = "main";

// At most this many sets are held at once from the pool, and allocDescriptorSet stops the program
// on reaching it.
constexpr uint32_t DESCRIPTOR_POOL_MAX_SETS = 12000;
// An object set takes three uniform buffers and three combined samplers, a HUD set one of each, so
// 10000 samplers cover at most 3333 object sets.
constexpr uint32_t DESCRIPTOR_POOL_UNIFORM_BUFFERS = 30000;
constexpr uint32_t DESCRIPTOR_POOL_IMAGE_SAMPLERS = 10000;
// The particle compute set takes three storage buffers, so 12 cover four such sets.
constexpr uint32_t DESCRIPTOR_POOL_STORAGE_BUFFERS = 12;

// The particle buffer is written as storage by the compute shader and read as vertices by the
// particle draw.
constexpr VkBufferUsageFlags STORAGE_BUFFER_USAGE =
    VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
constexpr VkBufferUsageFlags UNIFORM_BUFFER_USAGE =
    VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

constexpr float TEXTURE_SAMPLER_MAX_ANISOTROPY = 0.0f;
// 1000 levels exceed any mip chain, so every level that loadImage uploads can be sampled.
constexpr float TEXTURE_SAMPLER_MAX_LOD = 1000.0f;

// The sets that the shell holds from each of its pools.
std::map<VkDescriptorPool, std::size_t> g_descriptorSetsHeld;

constexpr VkShaderStageFlags VERTEX_AND_FRAGMENT = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// One descriptor per binding, numbered in order.
std::vector<VkDescriptorSetLayoutBinding> layoutBindings(
    std::initializer_list<std::pair<VkDescriptorType, VkShaderStageFlags>> kinds) {
  // The binding number is the position in the list: {uniform buffer, sampler} gives bindings 0 and
  // 1.
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const auto& [type, stages] : kinds) {
    bindings.push_back({static_cast<uint32_t>(bindings.size()), type, 1, stages, nullptr});
  }
  return bindings;
}

std::vector<VkDescriptorSetLayoutBinding> hudBindings() {
  // Binding 0 holds the HUD uniforms and binding 1 the HUD texture, the order in which
  // writeHUDDescriptorSet writes them.
  return layoutBindings({{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VERTEX_AND_FRAGMENT},
                         {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT}});
}

std::vector<VkDescriptorSetLayoutBinding> particleGraphicsBindings() {
  return layoutBindings({{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VERTEX_AND_FRAGMENT}});
}

}  // namespace

std::vector<VkDescriptorSetLayoutBinding> particleComputeBindings() {
  // Binding 0 holds the compute uniforms, 1 the particles, 2 the collisions and 3 the counter, as
  // createParticleSets writes them.
  return layoutBindings({{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT},
                         {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT},
                         {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT},
                         {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT}});
}

namespace {

std::vector<VkDescriptorSetLayoutBinding> objectBindings() {
  // Object uniforms, directional light, point lights, object texture, offscreen colour and
  // offscreen depth, in the order that createObjectSet writes them.
  return layoutBindings({{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VERTEX_AND_FRAGMENT},
                         {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VERTEX_AND_FRAGMENT},
                         {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VERTEX_AND_FRAGMENT},
                         {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT},
                         {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT},
                         {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT}});
}

VkVertexInputAttributeDescription attribute(uint32_t location, uint32_t binding, VkFormat format, uint32_t offset) {
  return {location, binding, format, offset};
}

std::vector<VkVertexInputBindingDescription> vertexBindings(std::initializer_list<uint32_t> strides) {
  std::vector<VkVertexInputBindingDescription> bindings;
  for (uint32_t stride : strides) {
    // The binding number is the position in the list, and every binding advances per vertex.
    bindings.push_back({static_cast<uint32_t>(bindings.size()), stride, VK_VERTEX_INPUT_RATE_VERTEX});
  }
  return bindings;
}

VkPipeline createPipeline(const std::string& vertexShader, const std::string& fragmentShader,
                          BaxGraphicsPipelineConfig config) {
  // config points into these strings, which stay alive until baxCreateGraphicsPipeline returns.
  const std::string vertexPath = SHADER_FOLDER + vertexShader;
  const std::string fragmentPath = SHADER_FOLDER + fragmentShader;
  config.vertexShader = vertexPath.c_str();
  config.fragmentShader = fragmentPath.c_str();
  config.polygonMode = VK_POLYGON_MODE_FILL;
  return baxCreateGraphicsPipeline(config, false);
}

}  // namespace

RenderPipelines createRenderPipelines(VkRenderPass offscreenRenderPass) {
  RenderPipelines pipelines;

  BaxGraphicsPipelineConfig particles;
  // One interleaved binding of whole Particle records; the attributes read position, energy and
  // colour at their offsets.
  particles.vertexBindings = vertexBindings({sizeof(Particle)});
  particles.vertexAttributes = {attribute(0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Particle, position)),
                                attribute(1, 0, VK_FORMAT_R32_SFLOAT, offsetof(Particle, energy)),
                                attribute(2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Particle, color))};
  particles.descriptorBindings = particleGraphicsBindings();
  particles.alphaBlending = true;
  // Each particle is drawn as a single point.
  particles.primitiveTopology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
  pipelines.particles = createPipeline("particles.vert", "particles.frag", particles);

  BaxGraphicsPipelineConfig hud;
  // Positions and texture coordinates come from two separate buffers, the bindings that
  // drawHUDGeometryWithMaterial binds.
  hud.vertexBindings = vertexBindings({sizeof(glm::vec2), sizeof(glm::vec2)});
  hud.vertexAttributes = {attribute(0, 0, VK_FORMAT_R32G32_SFLOAT, 0), attribute(1, 1, VK_FORMAT_R32G32_SFLOAT, 0)};
  hud.descriptorBindings = hudBindings();
  hud.alphaBlending = true;
  pipelines.hud = createPipeline("hud.vert", "hud.frag", hud);

  // Positions, normals, and texture coordinates (or colours), in the order the draws bind them.
  BaxGraphicsPipelineConfig objects;
  objects.vertexBindings = vertexBindings({sizeof(glm::vec3), sizeof(glm::vec3), sizeof(glm::vec2)});
  objects.vertexAttributes = {attribute(0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0),
                              attribute(1, 1, VK_FORMAT_R32G32B32_SFLOAT, 0),
                              attribute(2, 2, VK_FORMAT_R32G32_SFLOAT, 0)};
  objects.descriptorBindings = objectBindings();
  // The same config is changed step by step: onscreen has no culling, onscreenCulling culls back
  // faces, offscreenCulling adds the offscreen render pass, and offscreen turns culling off again;
  // reordering these lines swaps states between pipelines.
  pipelines.onscreen = createPipeline("onscreen.vert", "onscreen.frag", objects);
  objects.cullMode = VK_CULL_MODE_BACK_BIT;
  pipelines.onscreenCulling = createPipeline("onscreen.vert", "onscreen.frag", objects);
  objects.customRenderPass = offscreenRenderPass;
  pipelines.offscreenCulling = createPipeline("offscreen.vert", "offscreen.frag", objects);
  objects.cullMode = VK_CULL_MODE_NONE;
  pipelines.offscreen = createPipeline("offscreen.vert", "offscreen.frag", objects);
  return pipelines;
}

VkDescriptorPool createDescriptorPool(VkDevice device) {
  const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, DESCRIPTOR_POOL_UNIFORM_BUFFERS},
                                        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, DESCRIPTOR_POOL_IMAGE_SAMPLERS},
                                        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, DESCRIPTOR_POOL_STORAGE_BUFFERS}};
  VkDescriptorPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  // Level loads give replaced sets back, so that no number of loads exhausts the pool.
  info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  info.maxSets = DESCRIPTOR_POOL_MAX_SETS;
  // Three pool sizes: uniform buffers, combined image samplers and storage buffers.
  info.poolSizeCount = static_cast<uint32_t>(std::size(sizes));
  info.pPoolSizes = sizes;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  REPORT_VK_RESULT(vkCreateDescriptorPool(device, &info, nullptr, &pool));
  return pool;
}

VkDescriptorSetLayout createSetLayout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
  VkDescriptorSetLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  info.bindingCount = static_cast<uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  REPORT_VK_RESULT(vkCreateDescriptorSetLayout(device, &info, nullptr, &layout));
  return layout;
}

namespace {

template <typename Record>
VkBuffer createFilledBuffer(const std::vector<Record>& records, VkBufferUsageFlags usage) {
  // The size is record size times count, so the counter's single uint32_t gives a 4-byte buffer.
  const VkDeviceSize size = sizeof(Record) * records.size();
  const VkBuffer buffer = baxCreateHostCoherentBufferWithBackingMemory(size, usage);
  baxCopyDataIntoHostCoherentBuffer(buffer, records.data(), size);
  return buffer;
}

}  // namespace

VkCommandPool createCommandPool(VkDevice device, uint32_t queueFamilyIndex) {
  VkCommandPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // loadImage allocates its one-time upload command buffers from this pool and frees each after
  // use.
  info.queueFamilyIndex = queueFamilyIndex;
  VkCommandPool pool = VK_NULL_HANDLE;
  vkCreateCommandPool(device, &info, nullptr, &pool);
  return pool;
}

ComputePipeline createComputePipeline(VkDevice device, VkDescriptorSetLayout setLayout) {
  ComputePipeline compute;
  VkPipelineLayoutCreateInfo layoutInfo{};
  layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  layoutInfo.setLayoutCount = 1;
  layoutInfo.pSetLayouts = &setLayout;
  // The layout holds only the particle compute set and no push constants.
  if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &compute.layout) != VK_SUCCESS) {
    throw std::runtime_error("failed to create compute pipeline layout!");
  }
  const BaxShaderStageAndModule shader =
      loadShaderFromFileAndCreateShaderModuleAndStageInfo(PARTICLE_COMPUTE_SHADER, VK_SHADER_STAGE_COMPUTE_BIT);
  // Only the module is taken from the loaded pair; the stage is filled in below.
  compute.module = shader.second;
  if (compute.module == VK_NULL_HANDLE) {
    throw std::runtime_error("failed to create compute shader module!");
  }
  VkComputePipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = compute.module;
  // The entry point name must match the function in the compute shader.
  info.stage.pName = PARTICLE_COMPUTE_ENTRY_POINT;
  info.layout = compute.layout;
  info.basePipelineHandle = VK_NULL_HANDLE;
  if (vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &compute.pipeline) != VK_SUCCESS) {
    throw std::runtime_error("failed to create compute pipeline!");
  }
  return compute;
}

namespace {

// The buffer descriptors cover whole buffers; the images are read as shader resources.
struct DescriptorWrite {
  // Selects which of the other fields writeDescriptors reads: image and sampler for combined
  // samplers, buffer otherwise.
  VkDescriptorType type;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
};

void writeDescriptors(VkDevice device, VkDescriptorSet set, const std::vector<DescriptorWrite>& writes) {
  // Both info arrays are sized before the loop, so the pointers taken into them stay valid until
  // vkUpdateDescriptorSets.
  std::vector<VkDescriptorBufferInfo> buffers(writes.size());
  std::vector<VkDescriptorImageInfo> images(writes.size());
  std::vector<VkWriteDescriptorSet> infos;
  // The binding number is the position of the write, matching layoutBindings' numbering.
  for (uint32_t binding = 0; binding < writes.size(); ++binding) {
    const DescriptorWrite& write = writes[binding];
    VkWriteDescriptorSet info{};
    info.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    info.dstSet = set;
    info.dstBinding = binding;
    info.descriptorCount = 1;
    info.descriptorType = write.type;
    if (write.type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER) {
      // Declares the shader-read layout, which both the offscreen attachments and uploaded
      // textures are in when sampled.
      images[binding] = {write.sampler, write.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
      info.pImageInfo = &images[binding];
    } else {
      // The whole buffer from offset 0.
      buffers[binding] = {write.buffer, 0, VK_WHOLE_SIZE};
      info.pBufferInfo = &buffers[binding];
    }
    infos.push_back(info);
  }
  vkUpdateDescriptorSets(device, static_cast<uint32_t>(infos.size()), infos.data(), 0, nullptr);
}

DescriptorWrite uniformBuffer(VkBuffer buffer) { return {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, buffer}; }
DescriptorWrite storageBuffer(VkBuffer buffer) { return {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, buffer}; }
DescriptorWrite imageSampler(VkImageView view, VkSampler sampler) {
  return {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_NULL_HANDLE, view, sampler};
}

}  // namespace

VkSampler createTextureSampler(VkDevice device) {
  // Repeat wrapping with a level range up to TEXTURE_SAMPLER_MAX_LOD; the border colour applies
  // only to clamp-to-border modes.
  return createSampler(device, VK_SAMPLER_ADDRESS_MODE_REPEAT, TEXTURE_SAMPLER_MAX_ANISOTROPY, TEXTURE_SAMPLER_MAX_LOD,
                       VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
}

// PARTICLE_COUNT particles as Particle's default construction leaves them.
std::vector<Particle> initialParticles() { return std::vector<Particle>(PARTICLE_COUNT); }

std::vector<Collision> initialCollisions() {
  Collision idle(glm::vec3(0.0f), glm::vec3(0.0f), ObjectType::Obstacle);
  // The fields that the constructor set are all overwritten, so every record starts zeroed and
  // inactive.
  idle.position = glm::vec4(0.0f);
  idle.direction = glm::vec4(0.0f);
  idle.params = glm::vec4(0.0f);
  idle.active = 0;
  return std::vector<Collision>(COLLISION_RECORD_COUNT, idle);
}

DescriptorLayouts createDescriptorLayouts(VkDevice device) {
  DescriptorLayouts layouts;
  layouts.hud = createSetLayout(device, hudBindings());
  layouts.particleGraphics = createSetLayout(device, particleGraphicsBindings());
  layouts.particleCompute = createSetLayout(device, particleComputeBindings());
  layouts.object = createSetLayout(device, objectBindings());
  return layouts;
}

RenderResources createRenderResources(const VulkanCore& vulkan, const OffscreenPass& offscreen) {
  RenderResources resources;
  // Pipelines need the offscreen render pass, so the offscreen pass must exist before this call.
  resources.pipelines = createRenderPipelines(offscreen.renderPass);
  resources.descriptorPool = createDescriptorPool(vulkan.device);
  resources.layouts = createDescriptorLayouts(vulkan.device);
  resources.particleBuffer = createFilledBuffer(initialParticles(), STORAGE_BUFFER_USAGE);
  resources.collisionBuffer = createFilledBuffer(initialCollisions(), STORAGE_BUFFER_USAGE);
  // A single uint32_t starting at zero.
  resources.counterBuffer = createFilledBuffer(std::vector<uint32_t>{0}, STORAGE_BUFFER_USAGE);
  // The light buffers are created empty; connectGame fills the directional light and
  // writePointLights fills the point lights each frame.
  resources.lightBuffer = baxCreateHostCoherentBufferWithBackingMemory(sizeof(DirectionalLight), UNIFORM_BUFFER_USAGE);
  resources.pointLightBuffer = baxCreateHostCoherentBufferWithBackingMemory(sizeof(PointLights), UNIFORM_BUFFER_USAGE);
  resources.commandPool = createCommandPool(vulkan.device, vulkan.queueFamilyIndex);
  resources.compute = createComputePipeline(vulkan.device, resources.layouts.particleCompute);
  resources.textureSampler = createTextureSampler(vulkan.device);
  return resources;
}

VkDescriptorSet allocDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout) {
  // Some drivers never report a full pool: the pool's set limit counts as its end everywhere.
  if (g_descriptorSetsHeld[pool] >= DESCRIPTOR_POOL_MAX_SETS) {
    REPORT_FATAL("Allocating a new descriptor set from the given pool and of the given layout failed.");
  }
  VkDescriptorSetAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  info.descriptorPool = pool;
  info.descriptorSetCount = 1;
  info.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (vkAllocateDescriptorSets(device, &info, &set) < 0) {
    REPORT_FATAL("Allocating a new descriptor set from the given pool and of the given layout failed.");
  }
  // Counted only after a successful allocation.
  ++g_descriptorSetsHeld[pool];
  return set;
}

void freeDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSet set) {
  REPORT_VK_ERROR(vkFreeDescriptorSets(device, pool, 1, &set));
  // Lowers the count that allocDescriptorSet checks, so a replaced set makes room for its
  // successor.
  --g_descriptorSetsHeld[pool];
}

// Asking about a pool that was never used adds it with a count of zero.
std::size_t descriptorSetsHeld(VkDescriptorPool pool) { return g_descriptorSetsHeld[pool]; }

void writeDescriptorSet(VkDevice device, VkDescriptorSet set, VkBuffer buffer0, VkBuffer buffer1, VkBuffer buffer2,
                        VkImageView view3, VkSampler sampler3, VkImageView view4, VkImageView view5,
                        VkSampler sampler45) {
  // Bindings 0 to 5 in objectBindings' order; sampler45 samples both offscreen images.
  writeDescriptors(device, set,
                   {uniformBuffer(buffer0), uniformBuffer(buffer1), uniformBuffer(buffer2), imageSampler(view3, sampler3),
                    imageSampler(view4, sampler45), imageSampler(view5, sampler45)});
}

void writeHUDDescriptorSet(VkDevice device, VkDescriptorSet set, VkBuffer buffer, VkImageView view,
                           VkSampler sampler) {
  // Binding 0 holds the uniforms, binding 1 the texture.
  writeDescriptors(device, set, {uniformBuffer(buffer), imageSampler(view, sampler)});
}

void writeParticleDescriptorSetComp(VkDevice device, VkDescriptorSet set, VkBuffer buffer0, VkBuffer buffer1,
                                    VkBuffer buffer2, VkBuffer buffer3) {
  // One uniform buffer, then three storage buffers, in particleComputeBindings' order.
  writeDescriptors(device, set,
                   {uniformBuffer(buffer0), storageBuffer(buffer1), storageBuffer(buffer2), storageBuffer(buffer3)});
}

void writeParticleDescriptorSetGraphics(VkDevice device, VkDescriptorSet set, VkBuffer buffer) {
  writeDescriptors(device, set, {uniformBuffer(buffer)});
}

// ---- Textures ----

namespace {

// Names are joined to these folders by plain concatenation before the file search.
constexpr const char* TEXTURE_FOLDER = "assets/textures/";
constexpr const char* HUD_TEXTURE_FOLDER = "assets/HUD/";

// One barrier on one mip level of the texture, through synchronization2 where the device has it.
struct MipBarrier {
  VkImageLayout from;
  VkImageLayout to;
  // The fields ending in 2 feed vkCmdPipelineBarrier2KHR, the others vkCmdPipelineBarrier;
  // recordMipBarrier uses one set or the other.
  VkPipelineStageFlags2 sourceStage2;
  VkAccessFlags2 sourceAccess2;
  VkPipelineStageFlags2 destinationStage2;
  VkAccessFlags2 destinationAccess2;
  VkPipelineStageFlags sourceStage;
  VkAccessFlags sourceAccess;
  VkPipelineStageFlags destinationStage;
  VkAccessFlags destinationAccess;
};

// Before the copy the level becomes a copy destination; after it, the shaders' to read.
constexpr MipBarrier BEFORE_COPY = {VK_IMAGE_LAYOUT_UNDEFINED,
                                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                    VK_PIPELINE_STAGE_2_NONE,
                                    VK_ACCESS_2_NONE,
                                    VK_PIPELINE_STAGE_2_COPY_BIT,
                                    VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                    VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                    0,
                                    VK_PIPELINE_STAGE_TRANSFER_BIT,
                                    VK_ACCESS_TRANSFER_WRITE_BIT};
// Ends in the shader-read layout that writeDescriptors declares for every combined image sampler.
constexpr MipBarrier AFTER_COPY = {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                   VK_PIPELINE_STAGE_2_COPY_BIT,
                                   VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                   VK_PIPELINE_STAGE_2_NONE,
                                   VK_ACCESS_2_NONE,
                                   VK_PIPELINE_STAGE_TRANSFER_BIT,
                                   VK_ACCESS_TRANSFER_WRITE_BIT,
                                   VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                                   0};

void recordMipBarrier(VkCommandBuffer commandBuffer, VkImage image, uint32_t level, const MipBarrier& barrier) {
  // One mip level, one array layer, colour aspect.
  const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, level, 1, 0, 1};
  // Depends on createDevice having set the flag and the pointer; before that the legacy path is
  // taken.
  if (g_synchronization2_supported) {
    VkImageMemoryBarrier2 imageBarrier{};
    imageBarrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    imageBarrier.srcStageMask = barrier.sourceStage2;
    imageBarrier.srcAccessMask = barrier.sourceAccess2;
    imageBarrier.dstStageMask = barrier.destinationStage2;
    imageBarrier.dstAccessMask = barrier.destinationAccess2;
    imageBarrier.oldLayout = barrier.from;
    imageBarrier.newLayout = barrier.to;
    imageBarrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    imageBarrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    imageBarrier.image = image;
    imageBarrier.subresourceRange = range;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &imageBarrier;
    g_vkCmdPipelineBarrier2KHR(commandBuffer, &dependency);
    return;
  }
  VkImageMemoryBarrier imageBarrier{};
  imageBarrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  imageBarrier.srcAccessMask = barrier.sourceAccess;
  imageBarrier.dstAccessMask = barrier.destinationAccess;
  imageBarrier.oldLayout = barrier.from;
  imageBarrier.newLayout = barrier.to;
  imageBarrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  imageBarrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  imageBarrier.image = image;
  imageBarrier.subresourceRange = range;
  // The legacy call takes its stage masks as arguments rather than inside the barrier.
  vkCmdPipelineBarrier(commandBuffer, barrier.sourceStage, barrier.destinationStage, 0, 0, nullptr, 0, nullptr, 1,
                       &imageBarrier);
}

// Runs the recorded commands once and returns when the device has finished them.
void submitAndWait(VkDevice device, VkQueue queue, VkCommandBuffer commandBuffer) {
  // Signalled when the upload has finished on the device.
  VkFenceCreateInfo fenceInfo{};
  fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  VkFence fence = VK_NULL_HANDLE;
  REPORT_VK_RESULT(vkCreateFence(device, &fenceInfo, nullptr, &fence));
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commandBuffer;
  REPORT_VK_RESULT(vkQueueSubmit(queue, 1, &submit, fence));
  // UINT64_MAX waits without a timeout.
  REPORT_VK_RESULT(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX));
  // Destroyed only after the wait, so the fence is never still in use.
  vkDestroyFence(device, fence, nullptr);
}

}  // namespace

void destroyTexture(VkDevice device, const ImageAndView& texture) {
  // The view goes before the image that it views.
  vkDestroyImageView(device, texture.view, nullptr);
  baxDestroyDeviceLocalImageAndItsBackingMemory(texture.image);
}

VkExtent2D nextMipExtent(VkExtent2D extent) {
  // Halves each side, rounding down but never below 1: 5x1 becomes 2x1 and then 1x1.
  return {extent.width > 1 ? extent.width / 2 : 1, extent.height > 1 ? extent.height / 2 : 1};
}

void checkMipLevelExtent(uint32_t level, const BaxDdsImageInfo& stored, uint32_t width, uint32_t height) {
  if (stored.width != width || stored.height != height) {
    // A level whose stored size differs from the halving chain stops the program, since the copy
    // region below uses the expected size.
    REPORT_FATAL("baxGetDdsImageLevelInfo for level " + std::to_string(level) +
                 " returned an image with width=" + std::to_string(stored.width) +
                 ", height=" + std::to_string(stored.height) + " instead of the expected width=" +
                 std::to_string(width) + ", height=" + std::to_string(height) + ".");
  }
}

ImageAndView loadImage(VkDevice device, VkQueue queue, VkCommandPool pool, std::string path) {
  // The texture file is searched for first; the found path is used for every later read.
  const std::string found = zorFindTextureFile(path);
  const BaxDdsImageInfo info = baxGetDdsImageInfo(found.c_str());
  const VkImage image = baxCreateDeviceLocalImageWithBackingMemory(
      info.width, info.height, info.format,
      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, 1, 0);

  VkCommandBufferAllocateInfo allocateInfo{};
  allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  allocateInfo.commandPool = pool;
  allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocateInfo.commandBufferCount = 1;
  VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
  REPORT_VK_RESULT(vkAllocateCommandBuffers(device, &allocateInfo, &commandBuffer));
  VkCommandBufferBeginInfo beginInfo{};
  beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  // Recorded once and submitted once.
  vkBeginCommandBuffer(commandBuffer, &beginInfo);

  const uint32_t levels = baxGetMipLevelCount(info.width, info.height);
  std::vector<VkBuffer> stagingBuffers;
  // expected starts at full size and halves after each level: 256x64 gives 256x64, 128x32, 64x16
  // and so on down to 1x1.
  VkExtent2D expected = {info.width, info.height};
  for (uint32_t level = 0; level < levels; ++level) {
    checkMipLevelExtent(level, baxGetDdsImageLevelInfo(found.c_str(), level), expected.width, expected.height);
    const VkExtent2D extent = expected;
    expected = nextMipExtent(expected);
    // Every level's staging buffer is kept until the single submit finishes, then all are
    // destroyed together.
    stagingBuffers.push_back(baxLoadDdsImageLevelIntoHostCoherentBuffer(found.c_str(), level));

    // Each level is moved to transfer-destination layout, copied, and moved to shader-read layout.
    recordMipBarrier(commandBuffer, image, level, BEFORE_COPY);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    vkCmdCopyBufferToImage(commandBuffer, stagingBuffers.back(), image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &region);
    recordMipBarrier(commandBuffer, image, level, AFTER_COPY);
  }
  vkEndCommandBuffer(commandBuffer);
  // Blocks until the device has finished, so the command buffer and staging buffers can be freed
  // right after.
  submitAndWait(device, queue, commandBuffer);
  vkFreeCommandBuffers(device, pool, 1, &commandBuffer);
  for (VkBuffer staging : stagingBuffers) {
    baxDestroyHostCoherentBufferAndItsBackingMemory(staging);
  }
  // The view spans every uploaded level, in the format read from the file.
  return {image, createImageViewForImage(device, image, VK_IMAGE_VIEW_TYPE_2D, info.format, VK_IMAGE_ASPECT_COLOR_BIT,
                                         VK_REMAINING_MIP_LEVELS)};
}

// ---- Render data per scene object and per HUD element ----

namespace {

// The set of an object slot, sampling textureView.
VkDescriptorSet createObjectSet(VkBuffer uniformBuffer, VkImageView textureView, const ObjectSetContext& context) {
  const VkDescriptorSet set = allocDescriptorSet(context.device, context.pool, context.layout);
  // Binds the shared lights, the texture sampler, and the offscreen colour and depth images that
  // every object set samples.
  writeDescriptorSet(context.device, set, uniformBuffer, context.lightBuffer, context.pointLightBuffer, textureView,
                     context.textureSampler, context.offscreen.colorImageView, context.offscreen.depthImageView,
                     context.offscreen.sampler);
  return set;
}

// Only once no frame in flight binds the set.
void replaceObjectSet(ObjRenderData& entry, VkImageView textureView, const ObjectSetContext& context) {
  // Freed before allocating, so the swap never needs one set beyond the current count.
  freeDescriptorSet(context.device, context.pool, entry.descriptorSet);
  entry.descriptorSet = createObjectSet(entry.uniformBuffer, textureView, context);
}

// Only once no frame in flight uses the entries.
void releaseRenderData(std::vector<ObjRenderData>& entries, const ObjectSetContext& context) {
  for (ObjRenderData& entry : entries) {
    baxDestroyHostCoherentBufferAndItsBackingMemory(entry.uniformBuffer);
    // Each entry's uniform buffer and set are released, and the vector is emptied afterwards.
    freeDescriptorSet(context.device, context.pool, entry.descriptorSet);
  }
  entries.clear();
}

void loadMeshOnce(const std::string& name, MeshMap& meshes) {
  // Keyed by geometry name; a name already present is never loaded again.
  if (meshes.count(name) == 0) {
    meshes[name] = createAndUploadIntoGpuMemory(loadGeometryFromFile(name));
  }
}

const ImageAndView& loadTextureOnce(const std::string& folder, const std::string& name, VkDevice device,
                                    VkQueue queue, VkCommandPool pool, TextureMap& textures) {
  const auto found = textures.find(name);
  // A texture already held under this name is returned without touching the file.
  if (found != textures.end()) {
    return found->second;
  }
  // Loaded from the folder joined with the name, and stored under the bare name.
  return textures[name] = loadImage(device, queue, pool, folder + name);
}

}  // namespace

ObjectSetContext objectSetContext(VkDevice device, const RenderResources& resources, const OffscreenPass& offscreen) {
  // Bundles what every object set needs; the offscreen views must exist first, so createOffscreen
  // runs before createRenderDataSlots.
  return {device,
          resources.descriptorPool,
          resources.layouts.object,
          resources.lightBuffer,
          resources.pointLightBuffer,
          resources.textureSampler,
          offscreen};
}

std::size_t renderDataSlotCount(std::size_t objectCount) {
  // Rounds up to a whole number of blocks: if RENDER_DATA_BLOCK were 64, 65 objects would give 128
  // slots and 0 objects would give 0.
  const float blocks = std::ceil(static_cast<float>(objectCount) / static_cast<float>(RENDER_DATA_BLOCK));
  return static_cast<std::size_t>(blocks * static_cast<float>(RENDER_DATA_BLOCK));
}

void initRenderDataVector(std::vector<ObjRenderData>& list, unsigned first, VkImageView textureView,
                          const std::string& textureName, const ObjectSetContext& context) {
  // Fills the slots from first to the end and leaves the earlier ones as they are.
  for (std::size_t i = first; i < list.size(); ++i) {
    ObjRenderData& entry = list[i];
    entry.uniformBuffer = baxCreateHostCoherentBufferWithBackingMemory(sizeof(ObjectUniforms), UNIFORM_BUFFER_USAGE);
    entry.descriptorSet = createObjectSet(entry.uniformBuffer, textureView, context);
    // RenderDataUpdater compares this name with the object's texture name to decide whether the
    // set must be rebuilt.
    entry.textureName = textureName;
    entry.children.clear();
  }
}

void RenderDataUpdater::operator()(std::vector<GameObject>& objects) const {
  // The frames in flight may still read the buffers and sets that this load releases.
  vkDeviceWaitIdle(sets.device);
  const std::size_t slots = renderData.size();
  // Grows only when objects outnumber slots, never shrinks; initialisation starts at the old size,
  // so existing slots keep their sets.
  if (slots < objects.size()) {
    renderData.resize(renderDataSlotCount(objects.size()));
    initRenderDataVector(renderData, static_cast<unsigned>(slots), defaultTexture.view, "", sets);
  }
  for (const GameObject& object : objects) {
    // Indexed by the object's id, not by its position in objects.
    ObjRenderData& slot = renderData[object.getId()];
    const std::string& name = object.getTextureName();
    // The texture is loaded on the first use of its name, before the comparisons below need its
    // view.
    const VkImageView view = loadTextureOnce(TEXTURE_FOLDER, name, sets.device, queue, commandPool, textures).view;
    const std::vector<AnimatedChild>& children = object.getAnimatedChildren();
    // When the child count changes, every child slot is rebuilt with the current texture; when it
    // stays the same the children keep theirs.
    if (slot.children.size() != children.size()) {
      releaseRenderData(slot.children, sets);
      slot.children.resize(children.size());
      initRenderDataVector(slot.children, 0, view, name, sets);
    }
    // A changed texture replaces the sets of the object and of each of its children, then records
    // the new name.
    if (slot.textureName != name) {
      replaceObjectSet(slot, view, sets);
      for (ObjRenderData& child : slot.children) {
        replaceObjectSet(child, view, sets);
      }
      slot.textureName = name;
    }
    // Meshes of the object and its children are loaded once each, so drawAll3DGameObjects' lookups
    // find them.
    loadMeshOnce(object.getGeometryName(), meshes);
    for (const AnimatedChild& child : children) {
      loadMeshOnce(child.getGeometryName(), meshes);
    }
  }
}

std::vector<HUDObjRenderData> createHUDRenderData(const std::vector<HUDElement*>& elements, VkDevice device,
                                                  VkQueue queue, const RenderResources& resources,
                                                  TextureMap& textures) {
  // One slot per element, indexed by element id; at() throws for an id at or beyond the element
  // count.
  std::vector<HUDObjRenderData> slots(elements.size());
  for (const HUDElement* element : elements) {
    HUDObjRenderData& slot = slots.at(static_cast<std::size_t>(element->getId()));
    slot.uniformBuffer = baxCreateHostCoherentBufferWithBackingMemory(sizeof(HUDUniforms), UNIFORM_BUFFER_USAGE);
    const ImageAndView& texture = loadTextureOnce(HUD_TEXTURE_FOLDER, element->getTextureName(), device, queue,
                                                  resources.commandPool, textures);
    slot.descriptorSet = allocDescriptorSet(device, resources.descriptorPool, resources.layouts.hud);
    writeHUDDescriptorSet(device, slot.descriptorSet, slot.uniformBuffer, texture.view, resources.textureSampler);
    slot.geometry = createHUDGeometry(element->getGeometryData());
    // The face capacity records the size that the geometry was built for, which
    // writeHUDUniformsAndMeshes compares against.
    slot.faceCapacity = element->getGeometryData().getFaceCount();
  }
  return slots;
}

// ---- Lights and particle sets ----

namespace {

const glm::vec4 DIRECTIONAL_LIGHT_COLOR(2.1f, 3.0f, 3.0f, 0.0f);
const glm::vec4 DIRECTIONAL_LIGHT_DIRECTION(0.57735026f, -0.57735026f, 0.57735026f, 0.0f);
const PointLight GOAL_LIGHT = {glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), glm::vec3(0.0f), 1.0f, 1.5f, 0.5f, 0.4f, 0};
const PointLight PLAYER_LIGHT = {glm::vec4(20.0f, 16.0f, 11.2f, 0.0f), glm::vec3(0.0f), 1.0f, 1.5f, 0.4f, 0.0f, 0};

}  // namespace

DirectionalLight directionalLight() { return {DIRECTIONAL_LIGHT_COLOR, DIRECTIONAL_LIGHT_DIRECTION}; }

PointLights startingPointLights(glm::vec3 goalPosition) {
  // Slot 0 is the goal light placed at the goal; slot 1 starts as a default PointLight and is
  // replaced every frame by the player light.
  PointLights lights = {{GOAL_LIGHT, PointLight{}}};
  lights.lights[0].position = goalPosition;
  return lights;
}

PointLight playerLight(glm::vec3 playerPosition) {
  PointLight light = PLAYER_LIGHT;
  // Only the position changes; every other field comes from PLAYER_LIGHT.
  light.position = playerPosition;
  return light;
}

ParticleSets createParticleSets(VkDevice device, const RenderResources& resources) {
  ParticleSets sets;
  sets.computeUniformBuffer =
      baxCreateHostCoherentBufferWithBackingMemory(sizeof(ComputeUniforms), UNIFORM_BUFFER_USAGE);
  sets.computeSet = allocDescriptorSet(device, resources.descriptorPool, resources.layouts.particleCompute);
  // The compute set binds the shared particle, collision and counter buffers created in
  // createRenderResources.
  writeParticleDescriptorSetComp(device, sets.computeSet, sets.computeUniformBuffer, resources.particleBuffer,
                                 resources.collisionBuffer, resources.counterBuffer);
  sets.particleUniformBuffer =
      baxCreateHostCoherentBufferWithBackingMemory(sizeof(ParticleUniforms), UNIFORM_BUFFER_USAGE);
  sets.particleSet = allocDescriptorSet(device, resources.descriptorPool, resources.layouts.particleGraphics);
  // The graphics set needs only the view-projection uniforms.
  writeParticleDescriptorSetGraphics(device, sets.particleSet, sets.particleUniformBuffer);
  return sets;
}

// ---- Per-frame uniforms and drawing ----

namespace {

const glm::vec3 HUD_ORIGIN(-1.0f, -1.0f, 0.0f);
const glm::vec3 HUD_SCALE(1.9f, 1.74f, 1.0f);

template <typename Record>
void copyRecord(VkBuffer buffer, const Record& record) {
  // Copies exactly sizeof(Record) bytes from the start of the buffer.
  baxCopyDataIntoHostCoherentBuffer(buffer, &record, sizeof(Record));
}

}  // namespace

void writePointLights(VkBuffer buffer, PointLights& lights, glm::vec3 playerPosition) {
  // Only slot 1 changes each frame; the goal light in slot 0 keeps its place.
  lights.lights[1] = playerLight(playerPosition);
  copyRecord(buffer, lights);
}

void writeObjectUniforms(const std::vector<GameObject>& objects, const std::vector<ObjRenderData>& renderData,
                         const glm::mat4& viewProjection, glm::vec4 cameraPosition) {
  for (const GameObject& object : objects) {
    // Slots are reached by object id, the same indexing that RenderDataUpdater uses.
    const ObjRenderData& slot = renderData[object.getId()];
    // The model matrix is a translation only.
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), object.getPosition());
    const MaterialProperties& material = object.getMaterialProperties();
    copyRecord(slot.uniformBuffer, objectUniforms(model, viewProjection, cameraPosition, material));
    const std::vector<AnimatedChild>& children = object.getAnimatedChildren();
    for (std::size_t k = 0; k < children.size(); ++k) {
      // A child's model is the parent's translation followed by the child's own local
      // transformation.
      const glm::mat4 childModel = model * children[k].getLocalTransformationMatrix();
      // Children share their parent's material.
      copyRecord(slot.children[k].uniformBuffer, objectUniforms(childModel, viewProjection, cameraPosition, material));
    }
  }
}

namespace {

void writeHUDUniformsAndMeshes(const FrameContext& frame) {
  for (const std::unique_ptr<HUDElement>& element : frame.game.getHUDElementsToRender()) {
    HUDObjRenderData& slot = frame.renderer.hud[static_cast<std::size_t>(element->getId())];
    // Uniforms are written for every element each frame, active or not.
    copyRecord(slot.uniformBuffer, HUDUniforms{hudTransform(element->getPosition(), frame.aspect), element->getColor()});
    if (!element->geomDataIsDirty()) {
      continue;
    }
    const HUDGeometryData& data = element->getGeometryData();
    // Data that fits is copied into the existing buffers; larger data gets new geometry, and the
    // old one moves to retiredHUDMeshes until destroyRenderer. With a capacity of 10 faces, 12
    // faces build new geometry with capacity 12; a later 8 faces are then copied into those
    // buffers.
    if (data.getFaceCount() <= slot.faceCapacity) {
      copyHUDDataToGeometry(data, slot.geometry);
    } else {
      frame.renderer.retiredHUDMeshes.push_back(slot.geometry);
      slot.geometry = createHUDGeometry(data);
      slot.faceCapacity = data.getFaceCount();
    }
    // Cleared only after the new data has been stored.
    element->resetGeomDataDirty();
  }
}

void writeCollisions(const FrameContext& frame) {
  const std::vector<Collision> collisions = frame.game.fetchCollisionsLastFrame();
  // With no new collisions the buffer keeps the records of earlier frames.
  if (collisions.empty()) {
    return;
  }
  // At most COLLISION_RECORD_COUNT records are copied; fewer records overwrite only the first
  // ones, and the rest stay as they were.
  const std::size_t count = std::min<std::size_t>(collisions.size(), COLLISION_RECORD_COUNT);
  baxCopyDataIntoHostCoherentBuffer(frame.renderer.resources.collisionBuffer, 0, collisions.data(),
                                    sizeof(Collision) * count);
}

void writeFrameData(const FrameContext& frame, float frameTime) {
  Renderer& renderer = frame.renderer;
  const glm::vec3 shake = frame.game.getCamShakeOffset();
  const glm::vec3 centre = frame.game.getCenterOfScene();
  // Every scene point moves by shake minus centre before the camera's matrix: with centre (5,0,5)
  // and no shake, the point (5,0,5) lands at the origin.
  const glm::mat4 viewProjection = sceneViewProjection(frame.camera.getViewProjectionMatrix(), shake, centre);
  // The camera position is taken as relative to the scene centre, so adding the centre gives the
  // world space of the model matrices.
  const glm::vec4 cameraPosition(frame.camera.getPosition() + frame.game.getCenterOfScene(), 1.0f);

  writePointLights(renderer.resources.pointLightBuffer, renderer.pointLights, frame.game.getPlayerPosition());
  writeObjectUniforms(frame.game.getGameObjectsToRender(), renderer.renderData, viewProjection, cameraPosition);
  writeHUDUniformsAndMeshes(frame);
  writeCollisions(frame);

  copyRecord(renderer.particleSets.particleUniformBuffer, ParticleUniforms{viewProjection});
  ComputeUniforms compute;
  compute.frameTime = frameTime;
  // Gives the compute shader the particle count for this frame.
  compute.particleCount = static_cast<int32_t>(PARTICLE_COUNT);
  copyRecord(renderer.particleSets.computeUniformBuffer, compute);
}

void bindSetAndPipeline(VkCommandBuffer commandBuffer, VkPipeline pipeline, VkDescriptorSet set) {
  // Binds the set with the pipeline's own layout, then the pipeline.
  vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, baxGetLayoutForPipeline(pipeline), 0, 1,
                          &set, 0, nullptr);
  baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
}

}  // namespace

void recordParticleDispatch(VkCommandBuffer commandBuffer, const ComputePipeline& compute, VkDescriptorSet set) {
  vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, compute.pipeline);
  vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, compute.layout, 0, 1, &set, 0, nullptr);
  // A fixed number of workgroups along x only.
  vkCmdDispatch(commandBuffer, PARTICLE_DISPATCH_GROUPS, 1, 1);
}

void recordParticleSimulation(VkCommandBuffer commandBuffer, const ComputePipeline& compute, VkDescriptorSet set) {
  recordParticleDispatch(commandBuffer, compute, set);
  // The particle draw reads as vertices what the dispatch wrote.
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
  // The dispatch's shader writes are made visible to the vertex input and vertex shader stages of
  // later draws in the same command buffer.
  vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                       VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 1, &barrier, 0,
                       nullptr, 0, nullptr);
}

glm::mat4 sceneViewProjection(const glm::mat4& cameraViewProjection, glm::vec3 shake, glm::vec3 centre) {
  // Translates by shake minus centre first, then applies the camera's view-projection.
  return cameraViewProjection * glm::translate(glm::mat4(1.0f), shake - centre);
}

ObjectUniforms objectUniforms(const glm::mat4& model, const glm::mat4& viewProjection, glm::vec4 cameraPosition,
                              const MaterialProperties& material) {
  ObjectUniforms uniforms;
  uniforms.model = model;
  // Inverse transpose of the model; for a pure translation its upper 3x3 is the identity, while
  // children with rotations get a matching normal transform.
  uniforms.normalMatrix = glm::transpose(glm::inverse(model));
  uniforms.viewProjection = viewProjection;
  uniforms.cameraPosition = cameraPosition;
  // Packed into one vec4 in the order ambient, diffuse, specular, shininess.
  uniforms.material = glm::vec4(material.ambient, material.diffuse, material.specular, material.shininess);
  return uniforms;
}

glm::mat4 hudTransform(glm::vec2 position, float aspect) {
  const glm::mat4 base = glm::scale(glm::translate(glm::mat4(1.0f), HUD_ORIGIN), HUD_SCALE);
  const glm::mat4 aspectFix = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / aspect, 1.0f, 1.0f));
  // A vertex v ends at x = -1 + 1.9 * (pos.x + v.x / aspect) and y = -1 + 1.74 * (pos.y + v.y):
  // pos (0.5, 0.5), v (0.1, 0) and aspect 2 give (0.045, -0.13).
  return base * glm::translate(glm::mat4(1.0f), glm::vec3(position, 0.0f)) * aspectFix;
}

void drawGeometryWithMaterial(VkPipeline pipeline, const Geometry& geometry, VkDescriptorSet set,
                              uint32_t instanceCount) {
  const VkCommandBuffer commandBuffer = baxGetCurrentCommandBuffer();
  bindSetAndPipeline(commandBuffer, pipeline, set);
  // Colours take binding 2 when the mesh has them; otherwise texture coordinates do.
  const VkBuffer buffers[3] = {
      geometry.positionsBuffer, geometry.normalsBuffer,
      geometry.colorsBuffer != VK_NULL_HANDLE ? geometry.colorsBuffer : geometry.textureCoordinatesBuffer};
  const VkDeviceSize offsets[3] = {0, 0, 0};
  vkCmdBindVertexBuffers(commandBuffer, 0, 3, buffers, offsets);
  vkCmdBindIndexBuffer(commandBuffer, geometry.indicesBuffer, 0, VK_INDEX_TYPE_UINT32);
  // Indices are 32-bit, and the draw starts at index 0 and vertex offset 0.
  vkCmdDrawIndexed(commandBuffer, geometry.numberOfIndices, instanceCount, 0, 0, 0);
}

void drawHUDGeometryWithMaterial(VkPipeline pipeline, HUDGeometry& geometry, VkDescriptorSet set,
                                 uint32_t instanceCount) {
  const VkCommandBuffer commandBuffer = baxGetCurrentCommandBuffer();
  bindSetAndPipeline(commandBuffer, pipeline, set);
  const VkBuffer buffers[2] = {geometry.positionsBuffer, geometry.textureCoordinatesBuffer};
  const VkDeviceSize offsets[2] = {0, 0};
  vkCmdBindVertexBuffers(commandBuffer, 0, 2, buffers, offsets);
  vkCmdBindIndexBuffer(commandBuffer, geometry.indicesBuffer, 0, VK_INDEX_TYPE_UINT32);
  vkCmdDrawIndexed(commandBuffer, geometry.numberOfIndices, instanceCount, 0, 0, 0);
}

void drawParticleWithMaterial(VkPipeline pipeline, VkBuffer particleBuffer, VkDescriptorSet set, uint32_t) {
  const VkCommandBuffer commandBuffer = baxGetCurrentCommandBuffer();
  bindSetAndPipeline(commandBuffer, pipeline, set);
  const VkDeviceSize offset = 0;
  vkCmdBindVertexBuffers(commandBuffer, 0, 1, &particleBuffer, &offset);
  // Draws every particle as an unindexed point from the start of the buffer.
  vkCmdDraw(commandBuffer, PARTICLE_COUNT, 1, 0, 0);
}

void drawAll3DGameObjects(VkPipeline pipeline, VkPipeline cullingPipeline, const std::vector<GameObject>& objects,
                          const MeshMap& meshes, const std::vector<ObjRenderData>& renderData) {
  for (const GameObject& object : objects) {
    const ObjRenderData& slot = renderData[object.getId()];
    // The object's flag selects the culling pipeline; its children always use the non-culling one.
    const VkPipeline chosen = object.backFacesShouldBeCalled() ? cullingPipeline : pipeline;
    // at() throws when the geometry was never loaded; RenderDataUpdater loads each object's and
    // child's mesh ahead of drawing.
    drawGeometryWithMaterial(chosen, meshes.at(object.getGeometryName()), slot.descriptorSet, 1);
    const std::vector<AnimatedChild>& children = object.getAnimatedChildren();
    for (std::size_t k = 0; k < children.size(); ++k) {
      drawGeometryWithMaterial(pipeline, meshes.at(children[k].getGeometryName()), slot.children[k].descriptorSet, 1);
    }
  }
}

void renderFrame(const FrameContext& frame, float frameTime) {
  // Every buffer written below exists once: the previous frame must have finished reading it.
  vkQueueWaitIdle(frame.queue);
  writeFrameData(frame, frameTime);

  Renderer& renderer = frame.renderer;
  baxBeginCommandBuffer();
  const VkCommandBuffer commandBuffer = baxGetCurrentCommandBuffer();
  // The simulation and its barrier are recorded first, so the particle draw later in this command
  // buffer reads this frame's particles.
  recordParticleSimulation(commandBuffer, renderer.resources.compute, renderer.particleSets.computeSet);

  const RenderPipelines& pipelines = renderer.resources.pipelines;
  const std::vector<GameObject>& objects = frame.game.getGameObjectsToRender();
  const OffscreenFrame& offscreen = renderer.offscreenFrame;
  // The offscreen pass draws the scene into the images that the onscreen shaders sample, and it
  // ends before the onscreen pass begins.
  vkCmdBeginRenderPass(commandBuffer, &offscreen.beginInfo, VK_SUBPASS_CONTENTS_INLINE);
  vkCmdSetViewport(commandBuffer, 0, 1, &offscreen.viewport);
  vkCmdSetScissor(commandBuffer, 0, 1, &offscreen.scissor);
  drawAll3DGameObjects(pipelines.offscreen, pipelines.offscreenCulling, objects, renderer.meshes, renderer.renderData);
  vkCmdEndRenderPass(commandBuffer);

  // The swapchain image is acquired only after the offscreen pass has been recorded.
  baxWaitForNextSwapchainImage();
  baxBeginRenderPass(frame.game.getCurrentBGColor());
  drawAll3DGameObjects(pipelines.onscreen, pipelines.onscreenCulling, objects, renderer.meshes, renderer.renderData);
  // HUD elements are drawn only while the HUD is enabled, and only the active ones.
  if (InputManager::isHUDEnabled()) {
    for (const std::unique_ptr<HUDElement>& element : frame.game.getHUDElementsToRender()) {
      if (element->isActive()) {
        HUDObjRenderData& slot = renderer.hud[static_cast<std::size_t>(element->getId())];
        drawHUDGeometryWithMaterial(pipelines.hud, slot.geometry, slot.descriptorSet, 1);
      }
    }
  }
  // Particles are drawn last, after the objects and the HUD, with alpha blending.
  drawParticleWithMaterial(pipelines.particles, renderer.resources.particleBuffer, renderer.particleSets.particleSet,
                           1);
  baxEndRenderPass();
  baxEndCommandBuffer();
  // Presents the image whose pass was just recorded and ended.
  baxPresentCurrentSwapchainImage();
}

// ---- The renderer as the program holds it ----

namespace {

// A full path, loaded without TEXTURE_FOLDER; slots that have no texture of their own sample it.
constexpr const char* DEFAULT_TEXTURE = "assets/textures/movable_texture.dds";

}  // namespace

void createOffscreen(Renderer& renderer, const VulkanCore& vulkan, VkExtent2D extent) {
  // The frame description points at the pass's render pass and framebuffer, so the pass is created
  // first.
  renderer.offscreen = createOffscreenPass(vulkan, extent);
  renderer.offscreenFrame = describeOffscreenFrame(renderer.offscreen, extent);
}

void createRenderDataSlots(Renderer& renderer, const VulkanCore& vulkan) {
  // Needs the command pool from the render resources and the offscreen views, so it runs after
  // both exist.
  renderer.defaultTexture = loadImage(vulkan.device, vulkan.queue, renderer.resources.commandPool, DEFAULT_TEXTURE);
  renderer.objectSets = objectSetContext(vulkan.device, renderer.resources, renderer.offscreen);
  renderer.renderData.resize(RENDER_DATA_BLOCK);
  // One block of slots, all sampling the default texture until the updater assigns real ones.
  initRenderDataVector(renderer.renderData, 0, renderer.defaultTexture.view, "", renderer.objectSets);
}

RenderDataUpdater renderDataUpdater(Renderer& renderer, VkQueue queue) {
  // The updater refers to this renderer's slots, texture map and mesh map, which its call operator
  // changes.
  return {renderer.objectSets, queue,     renderer.resources.commandPool, renderer.defaultTexture,
          renderer.renderData, renderer.textures, renderer.meshes};
}

void connectGame(Renderer& renderer, const GameManager& game, const VulkanCore& vulkan) {
  renderer.hud = createHUDRenderData(game.getAllHUDElements(), vulkan.device, vulkan.queue, renderer.resources,
                                     renderer.textures);
  // The directional light is written once here and never again in this file.
  copyRecord(renderer.resources.lightBuffer, directionalLight());
  // The goal light is placed once at the goal position read from the game.
  renderer.pointLights = startingPointLights(game.getGoalPosition());
  renderer.particleSets = createParticleSets(vulkan.device, renderer.resources);
}

void destroyRenderer(const Renderer& renderer, VkDevice device) {
  const RenderResources& resources = renderer.resources;
  const OffscreenPass& offscreen = renderer.offscreen;
  for (VkDescriptorSetLayout layout : {resources.layouts.object, resources.layouts.hud,
                                       resources.layouts.particleCompute, resources.layouts.particleGraphics}) {
    vkDestroyDescriptorSetLayout(device, layout, nullptr);
  }
  // Destroying the pool frees every set allocated from it, so no set is freed one by one.
  vkDestroyDescriptorPool(device, resources.descriptorPool, nullptr);
  vkDestroySampler(device, resources.textureSampler, nullptr);
  vkDestroySampler(device, offscreen.sampler, nullptr);
  vkDestroyImageView(device, offscreen.colorImageView, nullptr);
  vkDestroyImageView(device, offscreen.depthImageView, nullptr);
  vkDestroyRenderPass(device, offscreen.renderPass, nullptr);
  baxDestroyHostCoherentBufferAndItsBackingMemory(resources.pointLightBuffer);
  baxDestroyHostCoherentBufferAndItsBackingMemory(resources.lightBuffer);
  vkDestroyShaderModule(device, resources.compute.module, nullptr);
  vkDestroyPipeline(device, resources.compute.pipeline, nullptr);
  vkDestroyPipelineLayout(device, resources.compute.layout, nullptr);
  // The default texture is not in the texture map, so it is destroyed on its own.
  destroyTexture(device, renderer.defaultTexture);
  for (const auto& [name, texture] : renderer.textures) {
    destroyTexture(device, texture);
  }
  vkDestroyCommandPool(device, resources.commandPool, nullptr);
  // Every mesh loaded by name goes here; HUD geometry is destroyed separately below.
  for (const auto& [name, mesh] : renderer.meshes) {
    destroyGeometryGpuMemory(mesh);
  }
  for (const HUDGeometry& mesh : renderer.retiredHUDMeshes) {
    destroyHUDGpuMemory(mesh);
  }
  for (const ObjRenderData& slot : renderer.renderData) {
    baxDestroyHostCoherentBufferAndItsBackingMemory(slot.uniformBuffer);
    for (const ObjRenderData& child : slot.children) {
      baxDestroyHostCoherentBufferAndItsBackingMemory(child.uniformBuffer);
    }
  }
  for (const HUDObjRenderData& slot : renderer.hud) {
    baxDestroyHostCoherentBufferAndItsBackingMemory(slot.uniformBuffer);
    destroyHUDGpuMemory(slot.geometry);
  }
  const ParticleSets& particles = renderer.particleSets;
  for (VkBuffer buffer : {particles.computeUniformBuffer, particles.particleUniformBuffer, resources.particleBuffer,
                          resources.collisionBuffer, resources.counterBuffer}) {
    baxDestroyHostCoherentBufferAndItsBackingMemory(buffer);
  }
  const RenderPipelines& pipelines = resources.pipelines;
  for (VkPipeline pipeline : {pipelines.hud, pipelines.offscreen, pipelines.offscreenCulling, pipelines.onscreen,
                              pipelines.onscreenCulling, pipelines.particles}) {
    baxDestroyGraphicsPipeline(pipeline);
  }
}

// ---- Program entry ----

#ifndef ZOR_SHELL_WITHOUT_MAIN
namespace {

// Used for the headless screenshot when no file name was given on the command line.
constexpr const char* DEFAULT_SCREENSHOT_NAME = "screenshot";

}  // namespace

int main(int argc, char** argv) {
  CMDLineArgs args;
  zorParseArgs(args, argc, argv);

  // All three files are read before the window exists, each falling back to defaults on its own.
  const SettingsFiles files = settingsFilesFor(args);
  const INIReader windowReader = readSettingsFile(files.window);
  const WindowSettings windowSettings = readWindowSettings(windowReader);
  const INIReader cameraReader = readSettingsFile(files.camera);
  const CameraSettings cameraSettings = readCameraSettings(cameraReader);
  const INIReader rendererReader = readSettingsFile(files.renderer);
  const RendererSettings rendererSettings = readRendererSettings(rendererReader);

  // Fullscreen may replace the configured size, so the size is read back from the window from here
  // on.
  const ShellWindow window = createWindow(windowSettings);
  const VulkanCore vulkan = createVulkanCore(window.handle);
  const VkExtent2D extent{static_cast<uint32_t>(window.width), static_cast<uint32_t>(window.height)};
  // Checked before any image of this size is created.
  checkWindowExtent(vulkan.physicalDevice, extent);
  Renderer renderer;
  // The offscreen pass exists before the render resources because the offscreen pipelines need its
  // render pass.
  createOffscreen(renderer, vulkan, extent);

  const ShellSwapchain swapchain = createSwapchain(vulkan, extent);
  // The swapchain's depth image is created even when depth testing is off and is then simply not
  // described.
  const VkImage depthImage = baxCreateDeviceLocalImageWithBackingMemory(
      vulkan.physicalDevice, vulkan.device, extent.width, extent.height, DEPTH_FORMAT,
      VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
  // The bax buffer and pipeline calls used from here on take no device handle, so they come after
  // the framework has been initialised.
  zorInitFramework(vulkan.instance, vulkan.surface, vulkan.physicalDevice, vulkan.device, vulkan.queue,
                   describeSwapchain(swapchain, extent, depthImage, rendererSettings.depthtest));

  renderer.resources = createRenderResources(vulkan, renderer.offscreen);
  // The aspect ratio is computed from the final window size.
  Camera camera = createCamera(cameraSettings, window.width, window.height);
  createRenderDataSlots(renderer, vulkan);

  // The game gets the updater that fills render slots for the objects it loads.
  GameManager game(window.handle, camera, renderDataUpdater(renderer, vulkan.queue));
  // Runs after the game exists because it needs the HUD elements and the goal position.
  connectGame(renderer, game, vulkan);

  glfwSetMouseButtonCallback(window.handle, mouseButtonCallbackFromGlfw);
  glfwSetScrollCallback(window.handle, scrollCallbackFromGlfw);
  // The first frame's time is measured from here.
  std::chrono::steady_clock::time_point previousFrameStart = std::chrono::steady_clock::now();
  baxEnablePipelineHotReloading(window.handle, GLFW_KEY_F5, 0);

  // The window cannot be resized, so the aspect ratio is computed once for every frame.
  const float aspect = static_cast<float>(window.width) / static_cast<float>(window.height);
  const FrameContext frame{game, camera, renderer, aspect, vulkan.queue};
  while (!glfwWindowShouldClose(window.handle)) {
    // Sleeps out the rest of the frame-time cap before polling and updating.
    const float frameTime = waitForFrameCap(previousFrameStart);
    glfwPollEvents();
    double cursorX = 0.0;
    double cursorY = 0.0;
    glfwGetCursorPos(window.handle, &cursorX, &cursorY);
    // Cursor, zoom and drag state come from GLFW's polling and the callbacks that it has just run.
    camera.update(cursorX, cursorY, g_zoom, g_dragging, false);
    game.update(frameTime);
    renderFrame(frame, frameTime);
    // A headless run renders one frame, saves the swapchain image that was just presented, and
    // leaves the loop.
    if (args.runHeadless) {
      zorSaveScreenshot(args.hasFilename ? args.filename : DEFAULT_SCREENSHOT_NAME,
                        swapchain.images[baxGetCurrentSwapChainImageIndex()], window.width, window.height,
                        swapchain.format.format, vulkan.device, vulkan.physicalDevice, vulkan.queue,
                        vulkan.queueFamilyIndex);
      break;
    }
  }

  // Nothing is destroyed until the device has finished all work.
  vkDeviceWaitIdle(vulkan.device);
  vkDestroyFramebuffer(vulkan.device, renderer.offscreen.framebuffer, nullptr);
  // The swapchain depth image and both offscreen images go first, outside destroyRenderer.
  for (VkImage image : {depthImage, renderer.offscreen.depthImage, renderer.offscreen.colorImage}) {
    baxDestroyDeviceLocalImageAndItsBackingMemory(image);
  }
  destroyRenderer(renderer, vulkan.device);
  // The framework is shut down before the swapchain that was handed to it is destroyed.
  zorDestroyFramework();
  vkDestroySwapchainKHR(vulkan.device, swapchain.handle, nullptr);
  destroyVulkanCore(vulkan);
  // The window and GLFW go last, after the surface that was made from them.
  destroyWindow(window);
  return 0;
}
#endif
