// GLSL to SPIR-V through glslang, without a device: the reports of failed compilations, the stage
// names, the resource limits and the file loader's errors.

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <glslang/Public/resource_limits_c.h>
#include <gtest/gtest.h>

#include "FrameworkFatalError.h"
#include "TempPath.h"
#include "VulkanTressel.h"

namespace {

// The SPIR-V specification puts this magic number in word 0 of every module, so a successful
// compilation is recognised by it.
constexpr uint32_t SPIRV_MAGIC = 0x07230203;
// Word 1 of a SPIR-V module holds the version, with the major number in bits 16 to 23 and the
// minor in bits 8 to 15, so this is 1.3: the compiler must target exactly that version.
constexpr uint32_t SPIRV_1_3 = 0x00010300;

// Compiles cleanly as a fragment shader. It is the success case here, and it is the valid source
// in the test where only the stage argument should cause the failure.
const char* const GOOD_FRAGMENT_SHADER =
    "#version 450\n"
    "layout(location = 0) out vec4 color;\n"
    "void main() { color = vec4(1); }\n";
const char* const SYNTAX_ERROR = "#version 450\nvoid main() { x = 1; }\n";

// Brackets each compiling test with glslang's process-wide initialise and finalise calls. Tests
// that compile nothing, such as stage names and resource limits, use plain TEST instead.
class ShaderCompilation : public testing::Test {
 protected:
  void SetUp() override { glslang_initialize_process(); }
  void TearDown() override { glslang_finalize_process(); }
};

// Builds the exact text printed when a compilation step fails: an empty line, the step, the
// shader's name and its glslang stage name, then glslang's log and an empty Debug-Log indented
// beneath. For example "parse", "undeclared.frag" and "GLSLANG_STAGE_FRAGMENT" give "\nERROR:
// Failed to parse shader[undeclared.frag] of kind[GLSLANG_STAGE_FRAGMENT]" and the two indented
// lines.
std::string failureReport(const std::string& step, const std::string& name, const std::string& kind,
                          const std::string& log) {
  return "\nERROR:   Failed to " + step + " shader[" + name + "] of kind[" + kind + "]\n         Log[" + log +
         "]\n         Debug-Log[]\n";
}

// glslang's log for SYNTAX_ERROR byte for byte, with the trailing space after each message and the
// blank line at the end. The in-memory and file tests compile the same source, so both expect this
// log.
const std::string PARSE_LOG =
    "ERROR: 0:2: 'x' : undeclared identifier \n"
    "ERROR: 0:2: '' : compilation terminated \n"
    "ERROR: 2 compilation errors.  No code generated.\n\n";

}  // namespace

// The three cases fail at the three steps in turn: preprocessing, parsing and linking. Each must
// print exactly one report and return no words.
TEST_F(ShaderCompilation, FailuresPrintTheStepTheNameTheKindAndGlslangsLogs) {
  struct Case {
    const char* source;
    const char* name;
    glslang_stage_t stage;
    std::string report;
  };
  const Case cases[] = {
      {"#version 450\n#if 1\nvoid main() {}\n", "unterminated.vert", GLSLANG_STAGE_VERTEX,
       failureReport("preprocess", "unterminated.vert", "GLSLANG_STAGE_VERTEX",
                     "ERROR: 0:4: '' : missing #endif \nERROR: 1 compilation errors.  No code generated.\n\n")},
      {SYNTAX_ERROR, "undeclared.frag", GLSLANG_STAGE_FRAGMENT,
       failureReport("parse", "undeclared.frag", "GLSLANG_STAGE_FRAGMENT", PARSE_LOG)},
      // The cause of a link failure is in the program's log, which the report does not show.
      {"#version 450\nvoid notMain() {}\n", "no main", GLSLANG_STAGE_COMPUTE,
       failureReport("link", "no main", "GLSLANG_STAGE_COMPUTE", "")},
  };
  for (const Case& c : cases) {
    // Several cases share one loop, so each failure is labelled with the name of its case.
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    // An empty vector is how failure comes back. The printed report is the only detail a caller
    // gets.
    const std::vector<uint32_t> words = compileShaderSourceToSpirv(c.source, c.name, c.stage);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.report);
    EXPECT_TRUE(words.empty());
  }
}

TEST_F(ShaderCompilation, SuccessPrintsNothingEvenWithCompilerWarnings) {
  // An unknown extension marked `warn` makes glslang warn but still compile. Success must print
  // nothing even then.
  const std::string withWarning =
      "#version 450\n"
      "#extension GL_EXT_unknown_to_glslang : warn\n"
      "layout(location = 0) out vec4 color;\n"
      "void main() { color = vec4(1); }\n";
  for (const std::string& source : {std::string(GOOD_FRAGMENT_SHADER), withWarning}) {
    testing::internal::CaptureStdout();
    const std::vector<uint32_t> words = compileShaderSourceToSpirv(source, "good", GLSLANG_STAGE_FRAGMENT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A SPIR-V header is five words, so more than five means at least one instruction follows. It
    // also makes words[0] and words[1] safe to read.
    ASSERT_GT(words.size(), 5u);
    EXPECT_EQ(words[0], SPIRV_MAGIC);
    EXPECT_EQ(words[1], SPIRV_1_3);
  }
}

// Values 0 to 13 map to the enumerator names in enum order. Any other value, negative ones
// included, prints as its decimal digits.
TEST(ShaderStageNames, NameTheFourteenStagesAndGiveDigitsOtherwise) {
  const std::vector<std::string> names = {
      "GLSLANG_STAGE_VERTEX",     "GLSLANG_STAGE_TESSCONTROL",  "GLSLANG_STAGE_TESSEVALUATION",
      "GLSLANG_STAGE_GEOMETRY",   "GLSLANG_STAGE_FRAGMENT",     "GLSLANG_STAGE_COMPUTE",
      "GLSLANG_STAGE_RAYGEN_NV",  "GLSLANG_STAGE_INTERSECT_NV", "GLSLANG_STAGE_ANYHIT_NV",
      "GLSLANG_STAGE_CLOSESTHIT_NV", "GLSLANG_STAGE_MISS_NV",   "GLSLANG_STAGE_CALLABLE_NV",
      "GLSLANG_STAGE_TASK_NV",    "GLSLANG_STAGE_MESH_NV"};
  for (int stage = 0; stage < 14; ++stage) {
    EXPECT_EQ(to_string(static_cast<glslang_stage_t>(stage)), names[stage]);
  }
  // 14 is one past the last named stage, and -3 is below the first. Both come back as plain
  // digits.
  EXPECT_EQ(to_string(static_cast<glslang_stage_t>(14)), "14");
  EXPECT_EQ(to_string(static_cast<glslang_stage_t>(-3)), "-3");
}

// A source that does not compile reaches no device, and its report names the stage it was
// compiled for.
TEST_F(ShaderCompilation, EveryVulkanStageCompilesForItsGlslangStage) {
  // Pairs each single Vulkan stage bit with the glslang stage name its report must show. The
  // ray-tracing, task and mesh bits map to glslang's _NV stages.
  const std::pair<VkShaderStageFlagBits, const char*> stages[] = {
      {VK_SHADER_STAGE_VERTEX_BIT, "GLSLANG_STAGE_VERTEX"},
      {VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, "GLSLANG_STAGE_TESSCONTROL"},
      {VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, "GLSLANG_STAGE_TESSEVALUATION"},
      {VK_SHADER_STAGE_GEOMETRY_BIT, "GLSLANG_STAGE_GEOMETRY"},
      {VK_SHADER_STAGE_FRAGMENT_BIT, "GLSLANG_STAGE_FRAGMENT"},
      {VK_SHADER_STAGE_COMPUTE_BIT, "GLSLANG_STAGE_COMPUTE"},
      {VK_SHADER_STAGE_RAYGEN_BIT_KHR, "GLSLANG_STAGE_RAYGEN_NV"},
      {VK_SHADER_STAGE_INTERSECTION_BIT_KHR, "GLSLANG_STAGE_INTERSECT_NV"},
      {VK_SHADER_STAGE_ANY_HIT_BIT_KHR, "GLSLANG_STAGE_ANYHIT_NV"},
      {VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, "GLSLANG_STAGE_CLOSESTHIT_NV"},
      {VK_SHADER_STAGE_MISS_BIT_KHR, "GLSLANG_STAGE_MISS_NV"},
      {VK_SHADER_STAGE_CALLABLE_BIT_KHR, "GLSLANG_STAGE_CALLABLE_NV"},
      {VK_SHADER_STAGE_TASK_BIT_EXT, "GLSLANG_STAGE_TASK_NV"},
      {VK_SHADER_STAGE_MESH_BIT_EXT, "GLSLANG_STAGE_MESH_NV"},
  };
  for (const auto& [stage, kind] : stages) {
    SCOPED_TRACE(kind);
    testing::internal::CaptureStdout();
    // SYNTAX_ERROR fails for every stage, so the stage appears only as the kind in the report.
    const BaxShaderStageAndModule result =
        loadShaderFromMemoryAndCreateShaderModuleAndStageInfo(SYNTAX_ERROR, "broken", stage);
    const std::string output = testing::internal::GetCapturedStdout();
    // Ray-tracing stages fail earlier (preprocess) than the others (parse): compare the rest.
    const std::string firstLine = output.substr(0, output.find('\n', 1));
    // Compares from " shader[" onward, so the step word before it ("preprocess" or "parse") is
    // left out.
    EXPECT_EQ(firstLine.substr(firstLine.find(" shader[")), std::string(" shader[broken] of kind[") + kind + "]");
    // rfind with position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(firstLine.rfind("\nERROR:   Failed to ", 0), 0u) << firstLine;
    EXPECT_EQ(result.second, VK_NULL_HANDLE);
    // A failed load still returns a stage info with its sType set, but with the vertex bit
    // whatever stage was asked for, no module and no entry point name.
    EXPECT_EQ(result.first.sType, VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    EXPECT_EQ(result.first.stage, VK_SHADER_STAGE_VERTEX_BIT);
    EXPECT_EQ(result.first.module, VK_NULL_HANDLE);
    EXPECT_EQ(result.first.pName, nullptr);
  }
}

// None of these is exactly one GLSL-compilable bit: zero bits, two bits together, and a bit
// glslang has no stage for. The fatal message lists the flags by name inside braces.
TEST_F(ShaderCompilation, AStageGlslCannotCompileForIsFatal) {
  const std::pair<uint32_t, const char*> stages[] = {
      {0, "{}"},
      {VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, "{ Vertex | Fragment }"},
      {VK_SHADER_STAGE_SUBPASS_SHADING_BIT_HUAWEI, "{ SubpassShadingHUAWEI }"},
  };
  for (const auto& [stage, text] : stages) {
    expectFrameworkFatal(
        [stage = stage] {
          loadShaderFromMemoryAndCreateShaderModuleAndStageInfo(GOOD_FRAGMENT_SHADER, "any",
                                                                static_cast<VkShaderStageFlagBits>(stage));
        },
        std::string("Unsupported shader stage[") + text +
            "] passed to the shader loader: give exactly one stage bit that GLSL can compile for");
  }
}

TEST_F(ShaderCompilation, AMissingFileIsFatalAndAnExistingOneIsLoggedBeforeItCompiles) {
  const std::string missing = "/tmp/zor-no-such-shader.frag";
  // Removes any leftover file first, so the path is absent when the test starts.
  std::remove(missing.c_str());
  // A folder opens as an input stream too, and reads as nothing.
  const std::string folder = testing::TempDir();
  // A regular file whose first read fails with EIO.
  const std::string failingRead = "/proc/self/mem";
  // The path is either absent, a folder that opens but reads as nothing, or a file whose read
  // fails. Each is fatal with the same message naming the path.
  for (const std::string& path : {missing, folder, failingRead}) {
    expectFrameworkFatal(
        [&] { loadShaderFromFileAndCreateShaderModuleAndStageInfo(path, VK_SHADER_STAGE_FRAGMENT_BIT); },
        "Unable to load file[" + path + "].");
  }

  // This file exists but does not compile. The loader logs the load first, then prints the same
  // parse report as the in-memory case, with the path as the shader's name. The failure is not
  // fatal and yields a null module.
  const std::string broken = uniqueTempPath("broken.frag");
  std::ofstream(broken, std::ios::binary) << SYNTAX_ERROR;
  testing::internal::CaptureStdout();
  const BaxShaderStageAndModule result =
      loadShaderFromFileAndCreateShaderModuleAndStageInfo(broken, VK_SHADER_STAGE_FRAGMENT_BIT);
  EXPECT_EQ(withoutLineNumbers(testing::internal::GetCapturedStdout()),
            reportLine("LOG:     ", "Loading shader file from path[" + broken + "]...", FRAMEWORK_FILE) +
                failureReport("parse", broken, "GLSLANG_STAGE_FRAGMENT", PARSE_LOG));
  EXPECT_EQ(result.second, VK_NULL_HANDLE);
  std::remove(broken.c_str());
}

// get_default_resource must match glslang's own default limits field for field.
TEST(ShaderResourceLimits, AreGlslangsDefaults) {
  const glslang_resource_t ours = get_default_resource();
  const glslang_resource_t* theirs = glslang_default_resource();
  // 102 integer limits, then the nine flags.
  constexpr std::size_t integerBytes = offsetof(glslang_resource_t, limits);
  // Pins the layout, so the int-by-int loop below covers exactly the integer fields and stops
  // before the flags record.
  static_assert(integerBytes == 102 * sizeof(int), "the record of glslang 12 and 16 alike");
  // Viewing both records as int arrays compares all 102 integer limits in one loop without naming
  // each field.
  const auto* ourInts = reinterpret_cast<const int*>(&ours);
  const auto* theirInts = reinterpret_cast<const int*>(theirs);
  for (std::size_t i = 0; i < integerBytes / sizeof(int); ++i) {
    EXPECT_EQ(ourInts[i], theirInts[i]) << "integer limit " << i;
  }
  const glslang_limits_t& ourFlags = ours.limits;
  const glslang_limits_t& theirFlags = theirs->limits;
  const bool flags[][2] = {
      {ourFlags.non_inductive_for_loops, theirFlags.non_inductive_for_loops},
      {ourFlags.while_loops, theirFlags.while_loops},
      {ourFlags.do_while_loops, theirFlags.do_while_loops},
      {ourFlags.general_uniform_indexing, theirFlags.general_uniform_indexing},
      {ourFlags.general_attribute_matrix_vector_indexing, theirFlags.general_attribute_matrix_vector_indexing},
      {ourFlags.general_varying_indexing, theirFlags.general_varying_indexing},
      {ourFlags.general_sampler_indexing, theirFlags.general_sampler_indexing},
      {ourFlags.general_variable_indexing, theirFlags.general_variable_indexing},
      {ourFlags.general_constant_matrix_vector_indexing, theirFlags.general_constant_matrix_vector_indexing},
  };
  for (const auto& flag : flags) {
    // Each flag must be true in our record, not merely equal to glslang's.
    EXPECT_TRUE(flag[0]);
    EXPECT_EQ(flag[0], flag[1]);
  }
  // Fixed expected values for three fields, so the test also fails if both records change
  // together.
  EXPECT_EQ(ours.max_compute_work_group_size_z, 64);
  EXPECT_EQ(ours.min_program_texel_offset, -8);
  EXPECT_EQ(ours.max_dual_source_draw_buffers_ext, 1);
}
