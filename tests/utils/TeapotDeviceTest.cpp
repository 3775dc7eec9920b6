// The teapot on a real device: what starting the framework uploads, what stopping it frees, a
// draw through each form, and the fatal end of every failed step of the set-up.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "FatalError.h"
#include "TeapotMesh.h"
#include "Utils.h"
#include "VulkanCallProbe.h"

namespace {

// 512 positions × 3 floats × 4 bytes = 6144.
constexpr VkDeviceSize POSITIONS_SIZE = 6144;
// 1728 indices × 4 bytes each = 6912, matching the uint32_t read below.
constexpr VkDeviceSize INDICES_SIZE = 6912;

// Starts the framework on the fixture's own instance, surface and devices, and returns whether it
// succeeded.
bool startFramework(DeviceFixture& gpu) {
  return zorInitFramework(gpu.instance, gpu.surface, gpu.physicalDevice, gpu.device, gpu.queue, gpu.config);
}

template <typename T>
std::vector<T> valuesOf(const std::vector<uint8_t>& bytes) {
  // Any trailing bytes that do not fill a whole T are dropped. memcpy avoids reading the byte
  // buffer through a T pointer.
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

// The table with x and y scaled by 0.8 and z by -0.8.
std::vector<float> transformedTable() {
  std::vector<float> values(TEAPOT_POSITIONS.begin(), TEAPOT_POSITIONS.end());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Every third value is a z. For example, (1, 2, 3) becomes (0.8, 1.6, -2.4).
    values[i] *= i % 3 == 2 ? -0.8f : 0.8f;
  }
  return values;
}

// The basic pipeline's vertex stage, which takes the teapot's positions as they are stored.
const char* const POSITION_VERTEX_SHADER =
    "#version 450\n"
    "layout(location = 0) in vec3 position;\n"
    "void main() { gl_Position = vec4(position.x, -position.y, position.z, 1); }\n";
const char* const GREEN_FRAGMENT_SHADER =
    "#version 450\n"
    "layout(location = 0) out vec4 result;\n"
    "void main() { result = vec4(0, 1, 0, 1); }\n";
constexpr float BLUE[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// The 12-byte stride and the R32G32B32 attribute at offset 0 read one stored position per vertex.
VkPipeline teapotPipeline(const char* fragmentShader, std::vector<VkDescriptorSetLayoutBinding> bindings) {
  BaxGraphicsPipelineConfig config;
  config.vertexShader = POSITION_VERTEX_SHADER;
  config.fragmentShader = fragmentShader;
  config.vertexBindings = {{0, 3 * sizeof(float), VK_VERTEX_INPUT_RATE_VERTEX}};
  config.vertexAttributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}};
  config.descriptorBindings = std::move(bindings);
  return baxCreateGraphicsPipeline(config, true);
}

}  // namespace

TEST(Teapot, StartingUploadsTheTransformedTableAndStoppingFreesIt) {
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    // The log is cleared just before the start, so the only CreateBuffer events are the
    // framework's, positions first.
    probe::clearLog();
    ASSERT_TRUE(startFramework(gpu));
    const VkBuffer positions = zorGetTeapotPositionsBuffer();
    const VkBuffer indices = zorGetTeapotIndicesBuffer();
    EXPECT_EQ(zorGetNumTeapotIndices(), 1728u);
    const std::vector<ProbeEvent> created = probe::calls(ProbedCall::CreateBuffer);
    ASSERT_EQ(created.size(), 2u);
    // The event carries the created buffer, no memory yet, the size in bytes and the usage.
    EXPECT_EQ(created[0], (ProbeEvent{ProbedCall::CreateBuffer, positions, VK_NULL_HANDLE, POSITIONS_SIZE,
                                      VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}));
    EXPECT_EQ(created[1], (ProbeEvent{ProbedCall::CreateBuffer, indices, VK_NULL_HANDLE, INDICES_SIZE,
                                      VK_BUFFER_USAGE_INDEX_BUFFER_BIT}));

    // The uploaded positions are already scaled and mirrored, while the indices are the table as
    // stored.
    EXPECT_EQ(valuesOf<float>(probe::boundMemoryBytes(gpu.device, positions, POSITIONS_SIZE)), transformedTable());
    EXPECT_EQ(valuesOf<uint32_t>(probe::boundMemoryBytes(gpu.device, indices, INDICES_SIZE)),
              std::vector<uint32_t>(TEAPOT_INDICES.begin(), TEAPOT_INDICES.end()));

    const VkDeviceMemory positionsMemory = probe::memoryOf(positions);
    const VkDeviceMemory indicesMemory = probe::memoryOf(indices);
    // Each buffer has its own memory object.
    EXPECT_NE(positionsMemory, indicesMemory);
    probe::clearLog();
    zorDestroyFramework();
    // Indices are torn down before positions, and each buffer's memory is freed before the buffer
    // is destroyed.
    const std::vector<ProbeEvent> teardown = {{ProbedCall::FreeMemory, VK_NULL_HANDLE, indicesMemory},
                                              {ProbedCall::DestroyBuffer, indices},
                                              {ProbedCall::FreeMemory, VK_NULL_HANDLE, positionsMemory},
                                              {ProbedCall::DestroyBuffer, positions}};
    // callsOn keeps only the events that touch these buffers and memories.
    EXPECT_EQ(probe::callsOn({positions, indices}, {positionsMemory, indicesMemory}), teardown);
    // Stopping resets the count and the handle to what they were before the start.
    EXPECT_EQ(zorGetNumTeapotIndices(), 0u);
    EXPECT_EQ(zorGetTeapotPositionsBuffer(), VK_NULL_HANDLE);
  }
  // Neither start nor stop prints any line, check lines included.
  EXPECT_EQ(capture.output(), "");
}

// The teapot covers the centre of the screen, never a corner.
TEST(Teapot, DrawsInsideAFrameThroughEachFormWithoutValidationReports) {
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(startFramework(gpu));
    // One pipeline writes fixed green; the other reads its colour from COLOUR_BINDING.
    const VkPipeline green = teapotPipeline(GREEN_FRAGMENT_SHADER, {});
    const VkPipeline uniformColour = teapotPipeline(UNIFORM_COLOUR_FRAGMENT_SHADER, {COLOUR_BINDING});
    {
      ColourDescriptorSet blue(gpu, BLUE);
      struct Form {
        const char* name;
        std::function<void()> draw;
        std::vector<uint8_t> centre;  // B, G, R, A
      };
      // In B, G, R, A order, the basic pipeline's centre is red, the green pipeline's is green,
      // and the descriptor set's colour is blue.
      const Form forms[] = {
          {"the basic pipeline", [] { zorDrawTeapot(); }, {0, 0, 255, 255}},
          {"a given pipeline", [&] { zorDrawTeapot(green); }, {0, 255, 0, 255}},
          {"a given pipeline and descriptor set", [&] { zorDrawTeapot(uniformColour, blue.set); }, {255, 0, 0, 255}},
      };
      for (const Form& form : forms) {
        // Each frame is cleared to black, which the corner texel then shows.
        renderFrame(glm::vec3(0.0f), [&](VkCommandBuffer) { form.draw(); });
        const std::vector<uint8_t> pixels = gpu.readBack(baxGetCurrentSwapChainImageIndex());
        expectTexelNear(gpu.texel(pixels, gpu.options.width / 2, gpu.options.height / 2), form.centre, form.name);
        expectTexelNear(gpu.texel(pixels, 0, 0), {0, 0, 0, 255}, form.name);
      }
      // Waits until the device is idle before the blue descriptor set leaves scope, so no frame
      // still uses it.
      vkDeviceWaitIdle(gpu.device);
    }
    baxDestroyGraphicsPipeline(green);
    baxDestroyGraphicsPipeline(uniformColour);
    zorDestroyFramework();
  }
  // Only validation reports must be absent here; other output is allowed.
  EXPECT_EQ(capture.reports(), "");
}

namespace {

struct SetUpFailure {
  const char* name;
  ProbedCall call;
  int nth;  // 1 for the positions, 2 for the indices
  VkResult result;
  std::string message;
};

// gtest prints the failure's name instead of its raw bytes.
void PrintTo(const SetUpFailure& failure, std::ostream* out) { *out << failure.name; }

}  // namespace

class TeapotSetUp : public testing::TestWithParam<SetUpFailure> {};

TEST_P(TeapotSetUp, EndsTheProgramWithTheFailedStepAndItsResult) {
  const SetUpFailure& failure = GetParam();
  expectFatalError(
      [&] {
        // Never destroyed: the fatal end leaves the framework's objects alive on the device.
        auto* gpu = new DeviceFixture();
        // Arms the nth call of that kind to return the result. The positions' calls come first, so
        // the indices use nth 2.
        probe::failCall(failure.call, failure.nth, failure.result);
        startFramework(*gpu);
      },
      failure.message + to_string(failure.result), "Utils.cpp");
}

// Each instance is named after its failed step.
INSTANTIATE_TEST_SUITE_P(
    Steps, TeapotSetUp,
    testing::Values(
        SetUpFailure{"CreatePositions", ProbedCall::CreateBuffer, 1, VK_ERROR_OUT_OF_DEVICE_MEMORY,
                     "Failed to create buffer for teapot positions with error: "},
        SetUpFailure{"BindPositions", ProbedCall::BindBufferMemory, 1, VK_ERROR_OUT_OF_DEVICE_MEMORY,
                     "Failed to bind the buffer memory for the teapot positions with error: "},
        SetUpFailure{"MapPositions", ProbedCall::MapMemory, 1, VK_ERROR_MEMORY_MAP_FAILED,
                     "Failed to map the memory for the teapot positions with error: "},
        SetUpFailure{"CreateIndices", ProbedCall::CreateBuffer, 2, VK_ERROR_OUT_OF_HOST_MEMORY,
                     "Failed to create buffer for teapot indices with error: "},
        SetUpFailure{"BindIndices", ProbedCall::BindBufferMemory, 2, VK_ERROR_OUT_OF_DEVICE_MEMORY,
                     "Failed to bind the buffer memory for the teapot indices with error: "},
        SetUpFailure{"MapIndices", ProbedCall::MapMemory, 2, VK_ERROR_MEMORY_MAP_FAILED,
                     "Failed to map the memory for the teapot indices with error: "}),
    [](const testing::TestParamInfo<SetUpFailure>& info) { return info.param.name; });
