// Proves the test bed reaches a real Vulkan device through an X display: window, instance,
// surface and a queue family that can present to it.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include "VulkanTressel.h"

TEST(DeviceSmoke, WindowInstanceSurfaceAndPresentingQueueFamily) {
  // glfwInit fails when there is no display to connect to, hence the message's pointer to the
  // project's test script.
  ASSERT_EQ(glfwInit(), GLFW_TRUE) << "no X display: run the tests through the project's test script";
  ASSERT_EQ(glfwVulkanSupported(), GLFW_TRUE);
  // With no client API, GLFW creates no OpenGL context for the window, which leaves the window
  // free to take the Vulkan surface made below.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(256, 256, "device smoke test", nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  uint32_t glfwCount = 0;
  // The instance gets GLFW's surface extensions for this platform plus those the framework asks
  // for, joined in that order into one array that has to stay alive until vkCreateInstance
  // returns.
  const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
  std::vector<const char*> extensions(glfwExtensions, glfwExtensions + glfwCount);
  uint32_t frameworkCount = 0;
  const char* const* frameworkExtensions = baxGetRequiredInstanceExtensions(&frameworkCount);
  extensions.insert(extensions.end(), frameworkExtensions, frameworkExtensions + frameworkCount);

  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo instanceInfo{};
  instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  instanceInfo.pApplicationInfo = &app;
  instanceInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  instanceInfo.ppEnabledExtensionNames = extensions.data();
  VkInstance instance = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateInstance(&instanceInfo, nullptr, &instance), VK_SUCCESS);

  VkSurfaceKHR surface = VK_NULL_HANDLE;
  ASSERT_EQ(glfwCreateWindowSurface(instance, window, nullptr, &surface), VK_SUCCESS);

  uint32_t deviceCount = 0;
  // Two-call enumeration: passing a null array only returns the count, and the second call fills
  // the vector sized from it.
  vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
  ASSERT_GE(deviceCount, 1u);
  std::vector<VkPhysicalDevice> devices(deviceCount);
  vkEnumeratePhysicalDevices(instance, &deviceCount, devices.data());

  bool presentingFamilyFound = false;
  for (VkPhysicalDevice device : devices) {
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, families.data());
    // Every queue family of every device is tried, and one family anywhere that both presents to
    // the surface and does graphics and compute is enough; the |= keeps an earlier success.
    for (uint32_t i = 0; i < familyCount; ++i) {
      VkBool32 presents = VK_FALSE;
      vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &presents);
      const VkQueueFlags needed = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
      presentingFamilyFound |= presents && (families[i].queueFlags & needed) == needed;
    }
  }
  EXPECT_TRUE(presentingFamilyFound);

  uint32_t formatCount = 0;
  // Formats are asked only of the first device, and a count of zero fails here with the reason in
  // the message.
  EXPECT_EQ(vkGetPhysicalDeviceSurfaceFormatsKHR(devices[0], surface, &formatCount, nullptr), VK_SUCCESS);
  EXPECT_GT(formatCount, 0u) << "an X screen of fewer than 24 bits offers no surface formats";

  // Teardown runs opposite to creation: the surface belongs to the instance and is tied to the
  // window, so it goes first and glfwTerminate comes last.
  vkDestroySurfaceKHR(instance, surface, nullptr);
  vkDestroyInstance(instance, nullptr);
  glfwDestroyWindow(window);
  glfwTerminate();
}
