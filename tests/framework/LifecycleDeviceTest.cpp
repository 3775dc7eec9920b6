// The framework's life on a real device: what initialisation builds and teardown leaves, the
// per-image checks of the swapchain description, and the guards of an initialised framework.

#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "FrameworkFatalError.h"

namespace {

// Options for a fixture whose swapchain entries carry depth attachments, which the depth-related
// cases need.
DeviceOptions withDepth() {
  DeviceOptions options;
  options.depth = true;
  return options;
}

const std::string PRESENT_BEFORE_WAIT =
    "No swapchain image to present. Have you called baxWaitForNextSwapchainImage beforehand?";
// Common head of the depth-presence refusal. Cases append which entries hold valid and invalid
// handles, matching the framework's text exactly, spacing included.
const std::string DEPTH_PRESENCE =
    "If one BaxSwapchainFramebufferComposition entry has a valid depth image handle set, all other "
    "BaxSwapchainFramebufferComposition entries must have valid depth image handles set, too. However, ";

// One scenario that must end the program. options configure the fixture and scenario drives it.
// message builds the expected text from the image count the driver chose. printedBefore is output
// expected ahead of the fatal message and is empty by default.
struct DeviceFatalCase {
  const char* name;
  DeviceOptions options;
  std::function<void(DeviceFixture&)> scenario;
  std::function<std::string(std::size_t imageCount)> message;
  std::string printedBefore = "";
};

// Lets googletest print a case by its name when it reports a parameter.
void PrintTo(const DeviceFatalCase& c, std::ostream* out) { *out << c.name; }

// Wraps a message that does not depend on the image count.
std::function<std::string(std::size_t)> fixed(const std::string& message) {
  return [message](std::size_t) { return message; };
}

// Initialises and at once destroys the framework while the fixture's device lives on. Later calls
// therefore meet the guards of a torn-down framework.
void initAndTearDown(DeviceFixture& gpu) {
  gpu.initFramework();
  baxDestroyFramework();
}

// The undeclared x on the shader's second line produces the compile log expected by the shader
// case.
const char* const BROKEN_FRAGMENT_SHADER = "#version 450\nvoid main() { x = 1; }\n";
const char* const GOOD_VERTEX_SHADER = "#version 450\nvoid main() { gl_Position = vec4(0, 0, 0, 1); }\n";

}  // namespace

class FatalOnDevice : public testing::TestWithParam<DeviceFatalCase> {};

// Each scenario runs whole in a child process, window and device included.
TEST_P(FatalOnDevice, EndsTheProgramWithItsMessage) {
  const DeviceFatalCase& c = GetParam();
  // Some messages name the swapchain's image count, which the driver chooses.
  std::size_t imageCount = 0;
  {
    // A throwaway fixture with the same options learns the image count. The braces destroy it
    // before the child process builds its own fixture, which is expected to get the same count.
    const DeviceFixture probe(c.options);
    imageCount = probe.swapchainImages.size();
  }
  expectFrameworkFatal(
      [&] {
        // Never destroyed: unwinding to the fatal end must not take the device from under the
        // framework, whose objects are still alive.
        auto* gpu = new DeviceFixture(c.options);
        c.scenario(*gpu);
      },
      c.message(imageCount), c.printedBefore);
}

// The name generator turns each case's name into its test name, so the names must stay unique and
// usable as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, FatalOnDevice,
    testing::Values(
        DeviceFatalCase{"BeginAfterTeardown", {},
                        [](DeviceFixture& gpu) {
                          initAndTearDown(gpu);
                          baxBeginCommandBuffer();
                        },
                        fixed(NOT_INITIALIZED)},
        DeviceFatalCase{"WaitAfterTeardown", {},
                        [](DeviceFixture& gpu) {
                          initAndTearDown(gpu);
                          baxWaitForNextSwapchainImage();
                        },
                        fixed(NOT_INITIALIZED)},
        DeviceFatalCase{"DestroyPipelineAfterTeardown", {},
                        [](DeviceFixture& gpu) {
                          initAndTearDown(gpu);
                          // After teardown, destroying a pipeline is refused with TORN_DOWN rather
                          // than NOT_INITIALIZED.
                          baxDestroyGraphicsPipeline(baxGetBasicPipeline());
                        },
                        fixed(TORN_DOWN)},
        DeviceFatalCase{"PresentBeforeTheFirstWait", {},
                        [](DeviceFixture& gpu) {
                          gpu.initFramework();
                          baxPresentCurrentSwapchainImage();
                        },
                        fixed(PRESENT_BEFORE_WAIT)},
        DeviceFatalCase{"EndBeforeAnyBegin", {},
                        [](DeviceFixture& gpu) {
                          gpu.initFramework();
                          baxEndCommandBuffer();
                        },
                        fixed(NOTHING_RECORDING)},
        DeviceFatalCase{"BindDescriptorSetWithoutCommandBuffer", {},
                        [](DeviceFixture& gpu) {
                          gpu.initFramework();
                          // The pipeline is the basic one the framework just built, so the missing
                          // begin is the only thing left to refuse.
                          baxBindDescriptorSetToPipeline(VK_NULL_HANDLE, baxGetBasicPipeline());
                        },
                        fixed(NOTHING_TO_RECORD_INTO)},
        DeviceFatalCase{"BindDescriptorSetToAnUnknownPipeline", {},
                        [](DeviceFixture& gpu) {
                          gpu.initFramework();
                          baxBeginCommandBuffer();
                          // Recording is now open, so the refusal comes from the pipeline lookup
                          // for a handle that was never created.
                          baxBindDescriptorSetToPipeline(VK_NULL_HANDLE, reinterpret_cast<VkPipeline>(uintptr_t(77)));
                        },
                        fixed("Couldn't find the VkPipeline passed to baxBindDescriptorSetToPipeline. Is it a valid "
                              "handle and has it been created with baxCreateGraphicsPipeline(...)?")},
        DeviceFatalCase{"FramebufferIndexEqualToTheCount", {},
                        [](DeviceFixture& gpu) {
                          gpu.initFramework();
                          // An index equal to the count is refused, although the message calls it
                          // larger. With three images it reads index[3] against framebuffers[3].
                          baxGetFramebuffer(baxGetNumFramebuffers());
                        },
                        [](std::size_t imageCount) {
                          const std::string count = std::to_string(imageCount);
                          return "The given index[" + count + "] is larger than the number of available framebuffers[" +
                                 count + "]";
                        }},
        DeviceFatalCase{"LastEntryWithoutDepth", withDepth(),
                        [](DeviceFixture& gpu) {
                          // Entry 0 keeps its depth image while the last entry loses it. The
                          // message names index imageCount - 1, for example swapchainImages[2] for
                          // three images.
                          gpu.config.swapchainImages.back().depthAttachmentImageDetails = {};
                          gpu.initFramework();
                        },
                        [](std::size_t imageCount) {
                          return DEPTH_PRESENCE + "swapchainImages[0] has a valid handle, while swapchainImages[" +
                                 std::to_string(imageCount - 1) + "]  has a invalid handle";
                        }},
        DeviceFatalCase{"OnlyEntryOneWithDepth", {},
                        [](DeviceFixture& gpu) {
                          // Only entry 1 gains depth details, copied from its colour details so
                          // that its handle is valid. The mismatch is then reported against entry
                          // 0.
                          BaxSwapchainImageDetails& depth = gpu.config.swapchainImages[1].depthAttachmentImageDetails;
                          depth = gpu.config.swapchainImages[1].colorAttachmentImageDetails;
                          gpu.initFramework();
                        },
                        fixed(DEPTH_PRESENCE + "swapchainImages[0] has a invalid handle, while swapchainImages[1]  has "
                                               "a valid handle")},
        DeviceFatalCase{"ColourFormatOfEntryOne", {},
                        [](DeviceFixture& gpu) {
                          // Element indices read [entry, attachment], with attachment 0 for colour
                          // and 1 for depth. Entry 0 keeps the fixture's B8G8R8A8Srgb, as the
                          // expected text shows.
                          gpu.config.swapchainImages[1].colorAttachmentImageDetails.imageFormat =
                              VK_FORMAT_B8G8R8A8_UNORM;
                          gpu.initFramework();
                        },
                        fixed("Corresponding BaxSwapchainImageDetails::imageFormat entries must be set to the same "
                              "formats! However, element[1, 0] is set to B8G8R8A8Unorm, while element[0, 0] is set "
                              "to B8G8R8A8Srgb")},
        DeviceFatalCase{"ColourUsageOfEntryOne", {},
                        [](DeviceFixture& gpu) {
                          // Entry 0's colour usage is TransferSrc with ColorAttachment, so setting
                          // entry 1 to ColorAttachment alone breaks the match.
                          gpu.config.swapchainImages[1].colorAttachmentImageDetails.imageUsage =
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
                          gpu.initFramework();
                        },
                        fixed("Corresponding BaxSwapchainImageDetails::imageUsage entries must be set to the same "
                              "values! However, element[1, 0] is set to { ColorAttachment }, while element[0, 0] is "
                              "set to { TransferSrc | ColorAttachment }")},
        DeviceFatalCase{"DepthUsageOfTheLastEntry", withDepth(),
                        [](DeviceFixture& gpu) {
                          // Adding Sampled to the last entry only makes its depth usage differ
                          // from entry 0's. The message prints the flags in the order shown.
                          gpu.config.swapchainImages.back().depthAttachmentImageDetails.imageUsage |=
                              VK_IMAGE_USAGE_SAMPLED_BIT;
                          gpu.initFramework();
                        },
                        [](std::size_t imageCount) {
                          return "Corresponding BaxSwapchainImageDetails::imageUsage entries must be set to the same "
                                 "values! However, element[" +
                                 std::to_string(imageCount - 1) +
                                 ", 1] is set to { Sampled | DepthStencilAttachment }, while element[0, 1] is set to "
                                 "{ DepthStencilAttachment }";
                        }},
        DeviceFatalCase{"PipelineWithAShaderThatDoesNotCompile", {},
                        [](DeviceFixture& gpu) {
                          // printedBefore holds the glslang log the framework prints before it
                          // ends, down to its spacing.
                          gpu.initFramework();
                          BaxGraphicsPipelineConfig config;
                          config.vertexShader = GOOD_VERTEX_SHADER;
                          config.fragmentShader = BROKEN_FRAGMENT_SHADER;
                          baxCreateGraphicsPipeline(config, true);
                        },
                        fixed("Failed to create graphics pipeline. Check console output if there were any problems "
                              "with shader compilation!"),
                        "\nERROR:   Failed to parse shader[fragment shader from memory] of kind[GLSLANG_STAGE_FRAGMENT]"
                        "\n         Log[ERROR: 0:2: 'x' : undeclared identifier \nERROR: 0:2: '' : compilation "
                        "terminated \nERROR: 2 compilation errors.  No code generated.\n\n]\n         Debug-Log[]\n"},
        DeviceFatalCase{"PipelineWithAMissingShaderFile", {},
                        [](DeviceFixture& gpu) {
                          gpu.initFramework();
                          BaxGraphicsPipelineConfig config;
                          // Neither file exists. Only the vertex path appears in the message, so
                          // the vertex shader's file is the one reported.
                          config.vertexShader = "/tmp/zor-missing.vert";
                          config.fragmentShader = "/tmp/zor-missing.frag";
                          baxCreateGraphicsPipeline(config, false);
                        },
                        fixed("Unable to load file[/tmp/zor-missing.vert].")}),
    [](const testing::TestParamInfo<DeviceFatalCase>& info) { return info.param.name; });

TEST(FrameworkLifecycle, InitialisationBuildsPerImageObjectsAndTeardownLeavesTheGetters) {
  // Captures reports for the whole block. The final check runs after the fixture is destroyed, so
  // anything reported during its teardown counts too.
  ValidationCapture capture;
  {
    DeviceFixture gpu(withDepth());
    const uint32_t images = static_cast<uint32_t>(gpu.swapchainImages.size());
    // At least two images are needed for the check on distinct framebuffers to mean something.
    ASSERT_GE(images, 2u);
    EXPECT_TRUE(gpu.initFramework());
    EXPECT_TRUE(baxFrameworkInitialized());
    EXPECT_EQ(baxGetDevice(), gpu.device);
    EXPECT_NE(baxGetRenderpass(), VK_NULL_HANDLE);
    EXPECT_NE(baxGetBasicPipeline(), VK_NULL_HANDLE);
    EXPECT_NE(baxGetLayoutForPipeline(baxGetBasicPipeline()), VK_NULL_HANDLE);
    EXPECT_EQ(baxGetNumFramebuffers(), images);
    EXPECT_EQ(baxGetNumClearValues(), images);  // lists per image, not values (two each here)
    std::set<VkFramebuffer> framebuffers;
    for (uint32_t i = 0; i < images; ++i) {
      framebuffers.insert(baxGetFramebuffer(i));
    }
    EXPECT_EQ(framebuffers.size(), images);
    EXPECT_EQ(framebuffers.count(VK_NULL_HANDLE), 0u);
    // Before any frame is rendered, the current framebuffer is the one at index 0.
    EXPECT_EQ(baxGetCurrentFramebuffer(), baxGetFramebuffer(0));

    renderFrame(glm::vec3(0.0f));
    // After one frame, the current framebuffer follows the image index acquired for it.
    EXPECT_EQ(baxGetCurrentFramebuffer(), baxGetFramebuffer(baxGetCurrentSwapChainImageIndex()));

    // After teardown the renderpass is null and no framebuffers remain, but the device and the
    // clear-value count stay as they were.
    baxDestroyFramework();
    EXPECT_FALSE(baxFrameworkInitialized());
    EXPECT_EQ(baxGetRenderpass(), VK_NULL_HANDLE);
    EXPECT_EQ(baxGetDevice(), gpu.device);
    EXPECT_EQ(baxGetNumClearValues(), images);
    EXPECT_EQ(baxGetNumFramebuffers(), 0u);
  }
  EXPECT_EQ(capture.reports(), "");
}

TEST(FrameworkLifecycle, AnExtentOtherThanTheSurfacesIsOnlyAWarning) {
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    // 200x128 passes the 128 minimum but differs from the surface's own size.
    gpu.config.imageExtent = {200, 128};
    EXPECT_TRUE(gpu.initFramework());
    renderFrame(glm::vec3(0.2f, 0.3f, 0.4f));
    baxDestroyFramework();
  }
  // A default DeviceOptions gives the window size the fixture used, which the warning reports as
  // the surface's extent.
  const DeviceOptions window;
  // Line numbers are stripped, so the expectation does not depend on where in FRAMEWORK_FILE the
  // warning is raised. The whole captured output must equal this one warning line.
  EXPECT_EQ(withoutLineNumbers(capture.output()),
            reportLine("WARNING: ",
                       "Swapchain config's extents[200x128] do not match the surface capabilities' extents[" +
                           std::to_string(window.width) + "x" + std::to_string(window.height) + "]",
                       FRAMEWORK_FILE));
}
