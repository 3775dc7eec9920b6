/*
 * Checks the bootstrap's selection and setup helpers from Main.h, mostly without a device: queue
 * and device choice from hand-built candidates, surface format, features, image usage, the
 * swapchain description and image view create info. Handles are integers cast to handle types and
 * are only compared, never handed to Vulkan. Fatal paths run in a child process through
 * expectFatal, so an abort ends only the child. The last test asks the test machine's real
 * instance for its extensions and layers.
 */
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Main.h"
#include "ReportText.h"

using testing::HasSubstr;

namespace {

// Queue flag and presentation shorthands that keep the case tables readable: a family is {flags,
// presents}.
constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT;
constexpr VkQueueFlags C = VK_QUEUE_COMPUTE_BIT;
constexpr VkQueueFlags T = VK_QUEUE_TRANSFER_BIT;
constexpr bool PRESENTS = true;
constexpr bool SILENT = false;
constexpr VkColorSpaceKHR NONLINEAR = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
constexpr VkColorSpaceKHR EXTENDED = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;

// An opaque handle from an integer, so descriptions can be checked by identity; such values must
// never reach a Vulkan call.
template <typename Handle>
Handle fakeHandle(uintptr_t value) {
  return reinterpret_cast<Handle>(value);
}

// The helper must abort in the child, print one ERROR line on stdout with its line number replaced
// by N, and leave the message after "what():  " on stderr.
void expectFatal(const std::function<void()>& body, const std::string& message) {
  const ChildResult child = runInChild(body);
  EXPECT_EQ(child.status, STATUS_ABORTED);
  EXPECT_EQ(withoutLineNumbers(child.out), "ERROR:   " + message + " (in Main.cpp at line #N)\n");
  EXPECT_THAT(child.err, HasSubstr("what():  " + message));
}

}  // namespace

// The device index is that of the first device with fillModeNonSolid and a family that has
// graphics and presents by itself; compute is not asked for, and graphics in one family with
// presentation in another gives nullopt.
TEST(DeviceSelection, FirstDeviceWithNonSolidFillAndAGraphicsFamilyThatPresents) {
  struct Case {
    const char* what;
    std::vector<PhysicalDeviceCandidate> devices;
    std::optional<uint32_t> index;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"one good device", {{true, {{G | C | T, PRESENTS}}}}, 0},
      {"first lacks fillModeNonSolid", {{false, {{G | C, PRESENTS}}}, {true, {{G | C, PRESENTS}}}}, 1},
      {"first cannot present", {{true, {{G | C, SILENT}}}, {true, {{G, PRESENTS}}}}, 1},
      {"compute is not asked for here", {{true, {{G, PRESENTS}}}}, 0},
      {"graphics and presentation in different families", {{true, {{G, SILENT}, {C | T, PRESENTS}}}}, std::nullopt},
      {"a later family of the first device", {{true, {{T, PRESENTS}, {G, PRESENTS}}}, {true, {{G, PRESENTS}}}}, 0},
      {"no families", {{true, {}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findPhysicalDeviceIndex(c.devices), c.index) << c.what;
  }
}

// Here graphics and compute must be in the same family as presentation, and the first such family
// wins: in the fifth case family 1 is chosen although family 2 has all three.
TEST(DeviceSelection, FirstQueueFamilyWithGraphicsComputeAndPresentation) {
  struct Case {
    std::vector<QueueFamilyCandidate> families;
    std::optional<uint32_t> index;
  };
  const Case cases[] = {
      {{{G | C | T, PRESENTS}}, 0},
      {{{G, PRESENTS}}, std::nullopt},
      {{{G | C, SILENT}, {G | C, PRESENTS}}, 1},
      {{{C, PRESENTS}, {G, PRESENTS}}, std::nullopt},
      {{{T, PRESENTS}, {G | C, PRESENTS}, {G | C | T, PRESENTS}}, 1},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findQueueFamilyIndex(c.families), c.index) << c.families.size() << " families";
  }
}

// (0, 1) passes silently; (1, 2) is in range but is not family 0; (1, 1) gives the range message,
// not the family-0 one, so the range is checked first.
TEST(DeviceSelection, QueueFamilyOtherThanTheFrameworksIsFatal) {
  checkQueueFamilyIndex(0, 1);
  expectFatal([] { checkQueueFamilyIndex(1, 2); },
              "The framework's command pool serves queue family 0 only, but queue family 1 was selected.");
  expectFatal([] { checkQueueFamilyIndex(1, 1); }, "Invalid queue family index selected.");
}

// Taken together, the cases show the choice is the first 8-bit sRGB format, BGRA or RGBA, with the
// nonlinear colour space, else the first format listed; an sRGB format with the extended colour
// space does not count, and an empty list is fatal.
TEST(DeviceSelection, SurfaceFormatPrefersEightBitSrgbWithTheNonlinearColourSpace) {
  struct Case {
    std::vector<VkSurfaceFormatKHR> formats;
    std::size_t chosen;
  };
  const Case cases[] = {
      {{{VK_FORMAT_B8G8R8A8_UNORM, NONLINEAR}, {VK_FORMAT_B8G8R8A8_SRGB, NONLINEAR}}, 1},
      {{{VK_FORMAT_B8G8R8A8_UNORM, NONLINEAR}, {VK_FORMAT_R8G8B8A8_UNORM, NONLINEAR}}, 0},
      {{{VK_FORMAT_B8G8R8A8_SRGB, EXTENDED}, {VK_FORMAT_R8G8B8A8_SRGB, NONLINEAR}}, 1},
      {{{VK_FORMAT_A2B10G10R10_UNORM_PACK32, NONLINEAR}, {VK_FORMAT_B8G8R8A8_SRGB, EXTENDED}}, 0},
      {{{VK_FORMAT_R8G8B8A8_SRGB, NONLINEAR}, {VK_FORMAT_B8G8R8A8_SRGB, NONLINEAR}}, 0},
  };
  for (const Case& c : cases) {
    const VkSurfaceFormatKHR format = chooseSurfaceFormat(c.formats);
    EXPECT_EQ(format.format, c.formats[c.chosen].format);
    EXPECT_EQ(format.colorSpace, c.formats[c.chosen].colorSpace);
  }
  expectFatal([] { chooseSurfaceFormat({}); }, "Unable to find supported surface formats.");
}

TEST(DeviceSelection, DeviceFeaturesAreNonSolidFillPlusOfferedBcTexturesAndLargePoints) {
  // nothing is value-initialised to all VK_FALSE; everything is filled through a VkBool32 view of
  // the struct, which holds only VkBool32 members.
  VkPhysicalDeviceFeatures nothing{};
  VkPhysicalDeviceFeatures everything;
  std::memset(&everything, 0, sizeof(everything));
  auto* flags = reinterpret_cast<VkBool32*>(&everything);
  for (std::size_t i = 0; i < sizeof(everything) / sizeof(VkBool32); ++i) {
    flags[i] = VK_TRUE;
  }
  VkPhysicalDeviceFeatures onlyFill{};
  onlyFill.fillModeNonSolid = VK_TRUE;
  VkPhysicalDeviceFeatures allThree = onlyFill;
  allThree.textureCompressionBC = VK_TRUE;
  allThree.largePoints = VK_TRUE;

  struct Case {
    VkPhysicalDeviceFeatures offered, enabled;
  };
  // With nothing offered fillModeNonSolid is still enabled; with everything offered exactly the
  // three features are, and no other.
  const Case cases[] = {{nothing, onlyFill}, {everything, allThree}};
  for (const Case& c : cases) {
    const VkPhysicalDeviceFeatures enabled = chooseDeviceFeatures(c.offered);
    EXPECT_EQ(std::memcmp(&enabled, &c.enabled, sizeof(enabled)), 0);
  }
}

// Transfer source is added only when supported and storage is never added even when offered; a
// missing transfer source prints the warning and leaves colour attachment alone.
TEST(SwapchainSetup, TransferSourceUsageWhenOfferedElseAWarning) {
  struct Case {
    VkImageUsageFlags supported, usage;
    std::string out;
  };
  const Case cases[] = {
      {VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_STORAGE_BIT,
       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, ""},
      {VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
       "Warning: Automatic Testing might fail, VK_IMAGE_USAGE_TRANSFER_SRC_BIT image usage is not supported\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(chooseSwapchainImageUsage(c.supported), c.usage);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  }
}

// Composition i must describe images[i], and the depth image appears only when depth testing is
// on, even though a depth handle is passed both times.
TEST(SwapchainSetup, ConfigHasOneCompositionPerImageAndTheDepthImageOnlyWithDepthTesting) {
  ShellSwapchain swapchain;
  swapchain.handle = fakeHandle<VkSwapchainKHR>(0x10);
  swapchain.images = {fakeHandle<VkImage>(0x21), fakeHandle<VkImage>(0x22), fakeHandle<VkImage>(0x23)};
  swapchain.format = {VK_FORMAT_B8G8R8A8_SRGB, NONLINEAR};
  swapchain.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  const VkImage depth = fakeHandle<VkImage>(0x30);

  for (const bool depthtest : {true, false}) {
    SCOPED_TRACE(depthtest ? "depth test" : "no depth test");
    const BaxSwapchainConfig config = describeSwapchain(swapchain, {1024, 600}, depth, depthtest);
    EXPECT_EQ(config.swapchainHandle, swapchain.handle);
    EXPECT_EQ(config.imageExtent.width, 1024u);
    EXPECT_EQ(config.imageExtent.height, 600u);
    ASSERT_EQ(config.swapchainImages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const BaxSwapchainImageDetails& color = config.swapchainImages[i].colorAttachmentImageDetails;
      EXPECT_EQ(color.imageHandle, swapchain.images[i]);
      EXPECT_EQ(color.imageFormat, VK_FORMAT_B8G8R8A8_SRGB);
      EXPECT_EQ(color.imageUsage, swapchain.usage);
      // The same fixed colour clear value is expected for every image.
      EXPECT_FLOAT_EQ(color.clearValue.color.float32[0], 0.0015f);
      EXPECT_FLOAT_EQ(color.clearValue.color.float32[1], 0.0052f);
      EXPECT_FLOAT_EQ(color.clearValue.color.float32[2], 0.0052f);
      EXPECT_FLOAT_EQ(color.clearValue.color.float32[3], 1.0f);

      const BaxSwapchainImageDetails& depthDetails = config.swapchainImages[i].depthAttachmentImageDetails;
      if (depthtest) {
        EXPECT_EQ(depthDetails.imageHandle, depth);
        EXPECT_EQ(depthDetails.imageFormat, VK_FORMAT_D32_SFLOAT);
        EXPECT_EQ(depthDetails.imageUsage, static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT));
        EXPECT_EQ(depthDetails.clearValue.depthStencil.depth, 1.0f);
        EXPECT_EQ(depthDetails.clearValue.depthStencil.stencil, 0u);
      } else {
        const BaxSwapchainImageDetails none{};
        // memcmp against a value-initialised struct: every byte zero, so the depth handle given is
        // not kept when depth testing is off.
        EXPECT_EQ(std::memcmp(&depthDetails, &none, sizeof(none)), 0) << "every member zero";
      }
    }
  }
}

// levelCount is passed through as given, VK_REMAINING_MIP_LEVELS included; layerCount is 6 for a
// cube and 1 otherwise, the 2D array case included; swizzles are written out per channel.
TEST(SwapchainSetup, ImageViewsCoverTheWholeImageWithExplicitComponents) {
  struct Case {
    VkImageViewType type;
    VkImageAspectFlagBits aspect;
    uint32_t mipLevels, layers;
  };
  const Case cases[] = {
      {VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT, VK_REMAINING_MIP_LEVELS, 1},
      {VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_DEPTH_BIT, 1, 1},
      {VK_IMAGE_VIEW_TYPE_CUBE, VK_IMAGE_ASPECT_COLOR_BIT, 9, 6},
      {VK_IMAGE_VIEW_TYPE_2D_ARRAY, VK_IMAGE_ASPECT_COLOR_BIT, 1, 1},
  };
  const VkImage image = fakeHandle<VkImage>(0x40);
  for (const Case& c : cases) {
    const VkImageViewCreateInfo info = imageViewCreateInfo(image, c.type, VK_FORMAT_R8G8B8A8_SRGB, c.aspect, c.mipLevels);
    EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    EXPECT_EQ(info.image, image);
    EXPECT_EQ(info.viewType, c.type);
    EXPECT_EQ(info.format, VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_EQ(info.components.r, VK_COMPONENT_SWIZZLE_R);
    EXPECT_EQ(info.components.g, VK_COMPONENT_SWIZZLE_G);
    EXPECT_EQ(info.components.b, VK_COMPONENT_SWIZZLE_B);
    EXPECT_EQ(info.components.a, VK_COMPONENT_SWIZZLE_A);
    EXPECT_EQ(info.subresourceRange.aspectMask, static_cast<VkImageAspectFlags>(c.aspect));
    EXPECT_EQ(info.subresourceRange.baseMipLevel, 0u);
    EXPECT_EQ(info.subresourceRange.levelCount, c.mipLevels);
    EXPECT_EQ(info.subresourceRange.baseArrayLayer, 0u);
    EXPECT_EQ(info.subresourceRange.layerCount, c.layers);
  }
}

// Uses the test machine's real instance lists: a match is by whole name, the stored pointer is the
// caller's, and repeated names are appended again.
TEST(VulkanQueries, InstanceNamesAreAppendedAsTheCallersPointerOnlyWhenListed) {
  const char* debugUtils = "VK_EXT_debug_utils";
  const char* validation = "VK_LAYER_KHRONOS_validation";
  const char* unknown = "VK_EXT_no_such_thing";
  std::vector<const char*> extensions;
  addInstanceExtensionToVectorIfSupported(debugUtils, extensions);
  addInstanceExtensionToVectorIfSupported(unknown, extensions);
  addInstanceExtensionToVectorIfSupported("VK_EXT_debug", extensions);  // a prefix is no match
  addInstanceExtensionToVectorIfSupported(debugUtils, extensions);  // no search for duplicates
  // The parentheses keep the comma in the braced list from splitting the macro's arguments.
  EXPECT_EQ(extensions, (std::vector<const char*>{debugUtils, debugUtils}));

  std::vector<const char*> layers;
  addValidationLayerNameToVectorIfSupported(validation, layers);
  addValidationLayerNameToVectorIfSupported(unknown, layers);
  addValidationLayerNameToVectorIfSupported(debugUtils, layers);  // an extension is no layer
  EXPECT_EQ(layers, std::vector<const char*>{validation}) << "the test machine installs the validation layer";
}
