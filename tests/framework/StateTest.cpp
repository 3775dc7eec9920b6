/*
 * Tests framework parts that need no device. These are to_string for VkResult, the debug messenger
 * callback's report and severity label, the getters before initialisation, the required instance
 * extensions and the perspective projection. The callback is driven directly with hand-filled
 * callback data while stdout is captured. The getters read process-wide state, so their start
 * values hold only until something in the process initialises the framework.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "VulkanTressel.h"

// Named codes come from the core set and from several extensions. Any other value prints as its
// decimal number.
TEST(ToString, NamesEveryKnownCodeAndFormatsTheRestInDecimal) {
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, "VK_SUCCESS"},
      {5, "VK_INCOMPLETE"},
      {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
      {-12, "VK_ERROR_FRAGMENTED_POOL"},
      {-13, "VK_ERROR_UNKNOWN"},
      {-1000069000, "VK_ERROR_OUT_OF_POOL_MEMORY"},
      {1000297000, "VK_PIPELINE_COMPILE_REQUIRED_EXT"},
      {1000001003, "VK_SUBOPTIMAL_KHR"},
      {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
      {-1000174001, "VK_ERROR_NOT_PERMITTED_EXT"},
      {1000268003, "VK_OPERATION_NOT_DEFERRED_KHR"},
      {12345, "12345"},
      {-20, "-20"},
      {-1000338000, "-1000338000"},  // named by newer headers only
  };
  for (const Case& c : cases) {
    // Casting from int32_t gives values that no enumerator has.
    EXPECT_STREQ(to_string(static_cast<VkResult>(c.code)), c.text) << c.code;
  }
}

// The text for an unnamed code stays readable across later calls that return named codes.
TEST(ToString, UnnamedTextSurvivesNamedCallsUntilTheNextUnnamedOne) {
  const char* unnamed = to_string(static_cast<VkResult>(12345));
  EXPECT_STREQ(to_string(VK_TIMEOUT), "VK_TIMEOUT");
  EXPECT_STREQ(unnamed, "12345");
  EXPECT_STREQ(to_string(static_cast<VkResult>(7)), "7");
}

namespace {

// Calls the callback with message id -42, the given id name and a fixed message. It returns what
// the callback printed and stores the callback's result through `result`.
std::string runCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity, const char* idName, VkBool32* result) {
  VkDebugUtilsMessengerCallbackDataEXT data{};
  data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
  data.messageIdNumber = -42;
  data.pMessageIdName = idName;
  data.pMessage = "the message";
  testing::internal::CaptureStdout();
  *result = DebugUtilsMessengerCallback(severity, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data, nullptr);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

// The label comes from the highest set severity bit: 0x1000|0x100 prints ERROR. 0x2 sets no
// severity bit and prints nothing. The callback returns VK_FALSE in every case, which tells Vulkan
// not to abort the call that triggered it.
TEST(MessengerCallback, PrintsOneReportAfterAnEmptyLineByTheHighestSeverityBit) {
  struct Case {
    uint32_t severity;
    const char* expected;
  };
  const Case cases[] = {
      {0x1000 | 0x100, "\nERROR:   messageIdNumber[-42], messageIdName[VUID-x], message[the message]\n"},
      {0x100, "\nWARNING: messageIdNumber[-42], messageIdName[VUID-x], message[the message]\n"},
      {0x10, "\nINFO:    messageIdNumber[-42], messageIdName[VUID-x], message[the message]\n"},
      {0x1, "\nVERBOSE: messageIdNumber[-42], messageIdName[VUID-x], message[the message]\n"},
      {0x2, ""},
  };
  for (const Case& c : cases) {
    VkBool32 result = VK_TRUE;
    EXPECT_EQ(runCallback(static_cast<VkDebugUtilsMessageSeverityFlagBitsEXT>(c.severity), "VUID-x", &result),
              c.expected);
    EXPECT_EQ(result, VK_FALSE);
  }
}

// A null pMessageIdName prints as empty brackets, and the next call's output still appears in
// full.
TEST(MessengerCallback, MissingIdNameLeavesLaterOutputWorking) {
  VkBool32 result = VK_TRUE;
  EXPECT_EQ(runCallback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, nullptr, &result),
            "\nWARNING: messageIdNumber[-42], messageIdName[], message[the message]\n");
  EXPECT_EQ(runCallback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, "next", &result),
            "\nERROR:   messageIdNumber[-42], messageIdName[next], message[the message]\n");
}

TEST(FrameworkState, GettersBeforeInitialisationGiveStartValues) {
  EXPECT_FALSE(baxFrameworkInitialized());
  EXPECT_EQ(baxGetDevice(), VK_NULL_HANDLE);
  EXPECT_EQ(baxGetRenderpass(), VK_NULL_HANDLE);
  EXPECT_EQ(baxGetBasicPipeline(), VK_NULL_HANDLE);
  EXPECT_EQ(baxGetNumFramebuffers(), 0u);
  EXPECT_EQ(baxGetNumClearValues(), 0u);
  EXPECT_EQ(baxGetCurrentSwapChainImageIndex(), 0u);
}

// The count of 99 passed in is overwritten with 1. A second call returns the same pointer, so the
// list lives in storage that outlasts the call.
TEST(FrameworkState, RequiredInstanceExtensionsAreDebugUtilsOnly) {
  uint32_t count = 99;
  const char* const* first = baxGetRequiredInstanceExtensions(&count);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(first[0], "VK_EXT_debug_utils");
  count = 0;
  EXPECT_EQ(baxGetRequiredInstanceExtensions(&count), first);
  EXPECT_EQ(count, 1u);
}

TEST(FrameworkProjection, MapsRightHandedYUpToVulkanClipSpace) {
  // A field of view of π/3 gives a scale of 1/tan(π/6) = 1.7320509. With near 0.1 and far 100, the
  // depth terms are 100/(0.1−100) = −1.001001 and 0.1·100/(0.1−100) = −0.1001001, so depth maps to
  // Vulkan's 0 to 1 range. The y scale is negated because Vulkan's clip y points down.
  const glm::mat4 p = baxCreatePerspectiveProjectionMatrix(1.0471976f, 1.0f, 0.1f, 100.0f);
  const float expected[4][4] = {{1.7320509f, 0, 0, 0}, {0, -1.7320509f, 0, 0}, {0, 0, -1.001001f, -1}, {0, 0, -0.1001001f, 0}};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      // glm indexes columns first, so p[c][r] is column c, row r.
      EXPECT_NEAR(p[c][r], expected[c][r], 1e-6) << c << "," << r;
    }
  }
  const glm::vec4 nearPoint = p * glm::vec4(0.0f, 1.0f, -0.1f, 1.0f);
  const glm::vec4 farPoint = p * glm::vec4(0.0f, 0.0f, -100.0f, 1.0f);
  EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-6);
  EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6);
  EXPECT_LT(nearPoint.y, 0.0f);  // above the camera is up on screen: negative clip y

  const glm::mat4 wide = baxCreatePerspectiveProjectionMatrix(1.0471976f, 2.0f, 0.1f, 100.0f);
  // Doubling the aspect ratio halves only the x scale. The y scale and the depth terms stay the
  // same.
  EXPECT_NEAR(wide[0][0], p[0][0] / 2.0f, 1e-6);
  EXPECT_EQ(wide[1][1], p[1][1]);
  EXPECT_EQ(wide[3][2], p[3][2]);
}
