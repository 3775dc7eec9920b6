#pragma once

// The application shell: settings, window and mouse input, the Vulkan objects that the framework is
// handed, and the frame clock.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>
// After vulkan.h, so that GLFW declares its surface functions.
#include <GLFW/glfw3.h>

#include <INIReader.h>

#include "Camera.h"
#include "Utils.h"
#include "VulkanTressel.h"

// ---- Settings ----

struct WindowSettings {
  int width = 0;
  int height = 0;
  bool fullscreen = false;
  std::string title;
};

struct CameraSettings {
  double fov = 0.0;  // degrees
  double near = 0.0;
  double far = 0.0;
  double yaw = 0.0;  // radians
  double pitch = 0.0;  // radians
};

struct RendererSettings {
  bool wireframe = false;  // read, not used
  bool backfaceCulling = false;  // read, not used
  bool depthtest = true;
};

struct SettingsFiles {
  std::string window;
  std::string camera;
  std::string renderer;
};

// The three names to read: the command line replaces the camera and renderer files.
SettingsFiles settingsFilesFor(const CMDLineArgs& args);

// Finds the file by the asset search and parses it; a file not found or not opened is announced on
// one line and gives a reader that answers every query with its default.
INIReader readSettingsFile(const std::string& name);

WindowSettings readWindowSettings(const INIReader& reader);
CameraSettings readCameraSettings(const INIReader& reader);
RendererSettings readRendererSettings(const INIReader& reader);

// The starting camera for a window of the given size.
Camera createCamera(const CameraSettings& settings, int width, int height);

// ---- Window and mouse input ----

// Orbit distance, changed by the wheel; left button held. Read by the frame loop every frame.
extern float g_zoom;
extern bool g_dragging;

void errorCallbackFromGlfw(int code, const char* description);
void scrollCallbackFromGlfw(GLFWwindow* window, double xoffset, double yoffset);
void mouseButtonCallbackFromGlfw(GLFWwindow* window, int button, int action, int mods);

// The window and the one size of the whole renderer (the video mode's in fullscreen).
struct ShellWindow {
  GLFWwindow* handle = nullptr;
  int width = 0;
  int height = 0;
};

// Installs the error callback, initialises GLFW and opens the window with the cursor captured.
ShellWindow createWindow(const WindowSettings& settings);
void destroyWindow(const ShellWindow& window);

// ---- Vulkan bootstrap ----

// Set when the device was made with synchronization2 and its barrier command was found.
extern bool g_synchronization2_supported;
extern PFN_vkCmdPipelineBarrier2KHR g_vkCmdPipelineBarrier2KHR;

// What the selection needs to know about one queue family of one physical device.
struct QueueFamilyCandidate {
  VkQueueFlags flags = 0;
  bool presents = false;  // to the window's surface
};

struct PhysicalDeviceCandidate {
  bool fillModeNonSolid = false;
  std::vector<QueueFamilyCandidate> queueFamilies;
};

// First device with fillModeNonSolid and a graphics family that presents.
std::optional<uint32_t> findPhysicalDeviceIndex(const std::vector<PhysicalDeviceCandidate>& devices);
// First family with graphics and compute that presents.
std::optional<uint32_t> findQueueFamilyIndex(const std::vector<QueueFamilyCandidate>& families);
// First sRGB-nonlinear R8G8B8A8 or B8G8R8A8 sRGB format, else the first; none is fatal.
VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);
// fillModeNonSolid, and BC textures and large points where offered; nothing else.
VkPhysicalDeviceFeatures chooseDeviceFeatures(const VkPhysicalDeviceFeatures& offered);
// Colour attachment, plus transfer source for screenshots when the surface allows it.
VkImageUsageFlags chooseSwapchainImageUsage(VkImageUsageFlags supported);
// The framework's command pool serves family 0 only: any other family is fatal.
void checkQueueFamilyIndex(uint32_t index, uint32_t familyCount);

void addInstanceExtensionToVectorIfSupported(const char* name, std::vector<const char*>& list);
void addValidationLayerNameToVectorIfSupported(const char* name, std::vector<const char*>& list);
void addDeviceExtensionToVectorIfSupported(const char* name, VkPhysicalDevice device, std::vector<const char*>& list);

uint32_t selectPhysicalDeviceIndex(const VkPhysicalDevice* devices, uint32_t count, VkSurfaceKHR surface);
uint32_t selectPhysicalDeviceIndex(const std::vector<VkPhysicalDevice>& devices, VkSurfaceKHR surface);
uint32_t selectQueueFamilyIndex(VkPhysicalDevice device, VkSurfaceKHR surface);
VkSurfaceFormatKHR getSurfaceImageFormat(VkPhysicalDevice device, VkSurfaceKHR surface);
VkSurfaceCapabilitiesKHR getPhysicalDeviceSurfaceCapabilities(VkPhysicalDevice device, VkSurfaceKHR surface);

VkImageViewCreateInfo imageViewCreateInfo(VkImage image, VkImageViewType type, VkFormat format,
                                          VkImageAspectFlagBits aspect, uint32_t mipLevels);
VkImageView createImageViewForImage(VkDevice device, VkImage image, VkImageViewType type, VkFormat format,
                                    VkImageAspectFlagBits aspect, uint32_t mipLevels);
VkImageView createImageViewForImage(VkDevice device, VkImage image, VkImageViewType type, VkFormat format);

// Instance, surface, physical device, queue family, device and its one queue.
struct VulkanCore {
  VkInstance instance = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
  uint32_t queueFamilyIndex = 0;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
};

VulkanCore createVulkanCore(GLFWwindow* window);
// Device, surface, instance.
void destroyVulkanCore(const VulkanCore& vulkan);

struct ShellSwapchain {
  VkSwapchainKHR handle = VK_NULL_HANDLE;
  std::vector<VkImage> images;  // in the swapchain's order
  VkSurfaceFormatKHR format = {};
  VkImageUsageFlags usage = 0;
};

// A FIFO swapchain of the window's size (not the surface's current extent).
ShellSwapchain createSwapchain(const VulkanCore& vulkan, VkExtent2D extent);

// One framebuffer composition per swapchain image; the shared depth image is attached only with
// depth testing on.
BaxSwapchainConfig describeSwapchain(const ShellSwapchain& swapchain, VkExtent2D extent, VkImage depthImage,
                                     bool depthtest);

// ---- Frame clock ----

inline constexpr float FRAME_TIME_CAP = 0.008333334f;  // 1/120 s

// Seconds since the previous frame start; a negative span counts as 0.
float frameTimeSeconds(std::chrono::nanoseconds elapsed);
// What a frame of the given time still has to sleep to reach the cap; nothing at or above it.
std::optional<timespec> frameCapSleep(float frameTime);
// Sleeps a frame up to the cap and returns its time, sleep included; the frame start moves on to
// the last time point taken.
float waitForFrameCap(std::chrono::steady_clock::time_point& previousFrameStart);
