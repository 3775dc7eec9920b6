// The bootstrap on the test machine's device and X display: one scenario per process.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Main.h"
#include "ReportText.h"

namespace {

// The line that each successful Vulkan call in Main.cpp prints to stdout, after withoutLineNumbers
// has put N in place of its line number; captured output is compared against copies of it.
const std::string CHECK_SUCCESS = "CHECK:   Vulkan operation returned status code: VK_SUCCESS (in Main.cpp at line #N)\n";

// Joins `times` copies of line, so zero copies give an empty string, which is what a step that
// prints nothing must match.
std::string repeated(const std::string& line, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += line;
  }
  return text;
}

}  // namespace

// One scenario through the real bootstrap: window, core, swapchain, its description and the image
// views, then teardown in the reverse order of creation.
TEST(BootstrapOnDevice, CoreSwapchainConfigAndViews) {
  const ShellWindow window = createWindow({512, 384, false, "bootstrap test"});

  testing::internal::CaptureStdout();
  // Capture starts just before this call, so only the core's own prints are compared, and there
  // must be exactly three check lines.
  const VulkanCore vulkan = createVulkanCore(window.handle);
  // Instance, surface, device: a check line each and nothing else, the validation layer included.
  EXPECT_EQ(withoutLineNumbers(testing::internal::GetCapturedStdout()), repeated(CHECK_SUCCESS, 3));
  EXPECT_NE(vulkan.physicalDevice, VK_NULL_HANDLE);
  // The framework's command pool serves queue family 0 only (see checkQueueFamilyIndex), so the
  // test device must give index 0.
  EXPECT_EQ(vulkan.queueFamilyIndex, 0u);
  EXPECT_NE(vulkan.queue, VK_NULL_HANDLE);
  EXPECT_TRUE(g_synchronization2_supported) << "the test device offers synchronization2";
  EXPECT_NE(g_vkCmdPipelineBarrier2KHR, nullptr);

  std::vector<const char*> extensions;
  const char* swapchainExtension = "VK_KHR_swapchain";
  // The supported name is appended as the caller's own pointer and the unknown one adds nothing;
  // the vector comparison below compares pointers, not strings.
  addDeviceExtensionToVectorIfSupported(swapchainExtension, vulkan.physicalDevice, extensions);
  addDeviceExtensionToVectorIfSupported("VK_KHR_no_such_thing", vulkan.physicalDevice, extensions);
  EXPECT_EQ(extensions, std::vector<const char*>{swapchainExtension});

  // The window's size, which here is also the surface's current extent.
  const VkExtent2D extent{512, 384};
  testing::internal::CaptureStdout();
  // Creating the swapchain prints exactly one check line.
  const ShellSwapchain swapchain = createSwapchain(vulkan, extent);
  EXPECT_EQ(withoutLineNumbers(testing::internal::GetCapturedStdout()), CHECK_SUCCESS);
  const VkSurfaceCapabilitiesKHR capabilities =
      getPhysicalDeviceSurfaceCapabilities(vulkan.physicalDevice, vulkan.surface);
  EXPECT_GE(swapchain.images.size(), capabilities.minImageCount);
  EXPECT_EQ(swapchain.format.format, VK_FORMAT_B8G8R8A8_SRGB);
  EXPECT_EQ(swapchain.format.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  // Transfer source usage is expected because this device offers it; without it
  // chooseSwapchainImageUsage would warn and leave it out.
  EXPECT_EQ(swapchain.usage, static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                                            VK_IMAGE_USAGE_TRANSFER_SRC_BIT));

  // No depth image and depth testing off, so only the colour attachments matter here.
  const BaxSwapchainConfig config = describeSwapchain(swapchain, extent, VK_NULL_HANDLE, false);
  ASSERT_EQ(config.swapchainImages.size(), swapchain.images.size());

  testing::internal::CaptureStdout();
  std::vector<VkImageView> views;
  // One view per swapchain image, each printing one check line, so the expected output is
  // views.size() copies.
  for (const BaxSwapchainFramebufferComposition& composition : config.swapchainImages) {
    const BaxSwapchainImageDetails& color = composition.colorAttachmentImageDetails;
    views.push_back(createImageViewForImage(vulkan.device, color.imageHandle, VK_IMAGE_VIEW_TYPE_2D,
                                            color.imageFormat));
  }
  EXPECT_EQ(withoutLineNumbers(testing::internal::GetCapturedStdout()), repeated(CHECK_SUCCESS, views.size()));
  for (VkImageView view : views) {
    EXPECT_NE(view, VK_NULL_HANDLE);
    // Views go before the swapchain whose images they show.
    vkDestroyImageView(vulkan.device, view, nullptr);
  }

  // The swapchain belongs to the device and goes before the core; the window goes last, since the
  // core's surface was made from its handle.
  vkDestroySwapchainKHR(vulkan.device, swapchain.handle, nullptr);
  destroyVulkanCore(vulkan);
  destroyWindow(window);
}
