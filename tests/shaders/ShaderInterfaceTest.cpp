// The nine shader files against what the renderer gives them: compiled through the framework's
// GLSL-to-SPIR-V route and validated, every block member at the offset of the host record, every
// binding one of the pipeline's set layout, the vertex inputs those of the pipeline's attributes,
// and the stages of each pipeline fitting each other.

#include <sys/wait.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ParticleManager.h"
#include "RenderRecords.h"
#include "SpirvReflection.h"
#include "TempPath.h"
#include "VulkanTressel.h"

namespace {

// Prefix used both to read each source and as the file name handed to the compiler, so the tests
// expect to run from a working directory that contains assets/shaders.
constexpr const char* SHADER_FOLDER = "assets/shaders/";

// A host record flattened the way ShaderResource::layout is: member paths to offsets, array paths
// ("lights[]") to strides. A size of 0 marks a block that is one runtime array.
struct HostRecord {
  // Compared with the byte extent reflection reports for the whole block; the value 0 turns that
  // comparison off.
  std::size_t size;
  // Keys are paths in the form reflection produces: a plain name maps to its offset in the block,
  // "name[]" to the array stride, and "name[].member" to the member's offset inside one element.
  std::map<std::string, uint32_t> layout;
};

// The member name is stringized, so a shader member must carry exactly the C++ member's name to be
// found in the record.
#define FIELD(record, member) \
  { #member, static_cast<uint32_t>(offsetof(record, member)) }
// The array literal is pasted with "[]." and the member name; for example, ELEMENT_FIELD("lights",
// PointLight, color) yields the key "lights[].color" with the offset of color inside a single
// PointLight.
#define ELEMENT_FIELD(array, record, member) \
  { array "[]." #member, static_cast<uint32_t>(offsetof(record, member)) }

const HostRecord OBJECT_UNIFORMS = {
    sizeof(ObjectUniforms),
    {FIELD(ObjectUniforms, reserved), FIELD(ObjectUniforms, model), FIELD(ObjectUniforms, normalMatrix),
     FIELD(ObjectUniforms, viewProjection), FIELD(ObjectUniforms, cameraPosition), FIELD(ObjectUniforms, material)}};
const HostRecord DIRECTIONAL_LIGHT = {sizeof(DirectionalLight),
                                      {FIELD(DirectionalLight, color), FIELD(DirectionalLight, direction)}};
// "lights" gives where the array starts in the block and "lights[]" gives the host stride, which
// also bounds the bytes a shader may read per element in compareWithRecord.
const HostRecord POINT_LIGHTS = {
    sizeof(PointLights),
    {FIELD(PointLights, lights),
     {"lights[]", sizeof(PointLight)},
     ELEMENT_FIELD("lights", PointLight, color),
     ELEMENT_FIELD("lights", PointLight, position),
     ELEMENT_FIELD("lights", PointLight, constantAttenuation),
     ELEMENT_FIELD("lights", PointLight, linearAttenuation),
     ELEMENT_FIELD("lights", PointLight, quadraticAttenuation),
     ELEMENT_FIELD("lights", PointLight, wrap),
     ELEMENT_FIELD("lights", PointLight, reserved)}};
const HostRecord HUD_UNIFORMS = {sizeof(HUDUniforms), {FIELD(HUDUniforms, transform), FIELD(HUDUniforms, color)}};
const HostRecord PARTICLE_UNIFORMS = {sizeof(ParticleUniforms), {FIELD(ParticleUniforms, viewProjection)}};
const HostRecord COMPUTE_UNIFORMS = {
    sizeof(ComputeUniforms),
    {FIELD(ComputeUniforms, frameTime), FIELD(ComputeUniforms, reserved), FIELD(ComputeUniforms, particleCount)}};
// Size 0 because the block is a single runtime array, so only offsets and the stride are compared;
// "particles" sits at 0 because the array opens the block.
const HostRecord PARTICLES = {0,
                              {{"particles", 0},
                               {"particles[]", sizeof(Particle)},
                               ELEMENT_FIELD("particles", Particle, position),
                               ELEMENT_FIELD("particles", Particle, velocity),
                               ELEMENT_FIELD("particles", Particle, color),
                               ELEMENT_FIELD("particles", Particle, lifetime),
                               ELEMENT_FIELD("particles", Particle, age),
                               ELEMENT_FIELD("particles", Particle, drag),
                               ELEMENT_FIELD("particles", Particle, energy)}};
// The game's collision record, 64 bytes: position, direction, colour, then the int32 flag at byte
// 48 that marks a record the compute shader has not turned into a burst yet.
const HostRecord COLLISIONS = {0,
                               {{"collisions", 0},
                                {"collisions[]", sizeof(Collision)},
                                {"collisions[].position", offsetof(Collision, position)},
                                {"collisions[].direction", offsetof(Collision, direction)},
                                {"collisions[].color", offsetof(Collision, params)},
                                {"collisions[].fresh", offsetof(Collision, active)}}};
// A single uint32, so a shader block reading past 4 bytes is reported.
const HostRecord COUNTER = {sizeof(uint32_t), {{"nextParticle", 0}}};

#undef FIELD
#undef ELEMENT_FIELD

// The set layouts of the renderer, binding by binding.
struct LayoutBinding {
  uint32_t binding;
  // Compared with the kind reflection reports; on a mismatch, neither the stage check nor the
  // record check runs for that resource.
  DescriptorKind kind;
  // A shader whose stage bit is absent from this mask is reported as unable to see the binding.
  VkShaderStageFlags stages;
  const HostRecord* record;  // null for images
};
using SetLayout = std::vector<LayoutBinding>;

// Aliases that keep the layout tables below on one line per binding.
constexpr VkShaderStageFlags VERTEX_AND_FRAGMENT = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
constexpr DescriptorKind UNIFORM_BUFFER = DescriptorKind::UniformBuffer;
constexpr DescriptorKind STORAGE_BUFFER = DescriptorKind::StorageBuffer;
constexpr DescriptorKind IMAGE = DescriptorKind::CombinedImageSampler;

// Shared by both HUD shaders; the image at binding 1 is visible only to the fragment stage.
const SetLayout HUD_LAYOUT = {{0, UNIFORM_BUFFER, VERTEX_AND_FRAGMENT, &HUD_UNIFORMS},
                              {1, IMAGE, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
const SetLayout PARTICLE_GRAPHICS_LAYOUT = {{0, UNIFORM_BUFFER, VERTEX_AND_FRAGMENT, &PARTICLE_UNIFORMS}};
// Compute-only layout: one uniform block, then three storage blocks checked against the particle,
// collision and counter records.
const SetLayout PARTICLE_COMPUTE_LAYOUT = {{0, UNIFORM_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT, &COMPUTE_UNIFORMS},
                                           {1, STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT, &PARTICLES},
                                           {2, STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT, &COLLISIONS},
                                           {3, STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT, &COUNTER}};
// Shared by the onscreen and offscreen shaders; the three images at bindings 3 to 5 are
// fragment-only, so a vertex shader sampling one of them is reported.
const SetLayout OBJECT_LAYOUT = {{0, UNIFORM_BUFFER, VERTEX_AND_FRAGMENT, &OBJECT_UNIFORMS},
                                 {1, UNIFORM_BUFFER, VERTEX_AND_FRAGMENT, &DIRECTIONAL_LIGHT},
                                 {2, UNIFORM_BUFFER, VERTEX_AND_FRAGMENT, &POINT_LIGHTS},
                                 {3, IMAGE, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
                                 {4, IMAGE, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
                                 {5, IMAGE, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};

struct ShaderFile {
  const char* name;
  // Chooses the glslang stage in compile and is masked against each binding's stage flags.
  VkShaderStageFlagBits stage;
  // Points at one of the constant layouts above; several files share the same layout.
  const SetLayout* layout;
  std::vector<uint32_t> unreadBindings;  // bindings of the layout that the shader must not read
};

// Each shader file appears once; the first two tests loop over this table, and shaderFile looks
// entries up by name.
const ShaderFile SHADER_FILES[] = {
    {"particles.vert", VK_SHADER_STAGE_VERTEX_BIT, &PARTICLE_GRAPHICS_LAYOUT, {}},
    {"particles.frag", VK_SHADER_STAGE_FRAGMENT_BIT, &PARTICLE_GRAPHICS_LAYOUT, {}},
    {"particles.comp", VK_SHADER_STAGE_COMPUTE_BIT, &PARTICLE_COMPUTE_LAYOUT, {}},
    {"hud.vert", VK_SHADER_STAGE_VERTEX_BIT, &HUD_LAYOUT, {}},
    {"hud.frag", VK_SHADER_STAGE_FRAGMENT_BIT, &HUD_LAYOUT, {}},
    {"onscreen.vert", VK_SHADER_STAGE_VERTEX_BIT, &OBJECT_LAYOUT, {}},
    // The offscreen depth image cannot be filtered linearly, which its sampler does.
    {"onscreen.frag", VK_SHADER_STAGE_FRAGMENT_BIT, &OBJECT_LAYOUT, {5}},
    // The offscreen pass renders into the images of bindings 4 and 5.
    {"offscreen.vert", VK_SHADER_STAGE_VERTEX_BIT, &OBJECT_LAYOUT, {4, 5}},
    {"offscreen.frag", VK_SHADER_STAGE_FRAGMENT_BIT, &OBJECT_LAYOUT, {4, 5}},
};

// Linear search by name that throws for an unknown name, so a file missing here makes compile
// throw instead of failing an expectation.
const ShaderFile& shaderFile(const std::string& name) {
  for (const ShaderFile& file : SHADER_FILES) {
    if (name == file.name) {
      return file;
    }
  }
  throw std::runtime_error("no shader file " + name);
}

// Vertex attributes of the graphics pipelines: every one is 32-bit float.
struct Attribute {
  uint32_t location;
  VkFormat format;
};

struct GraphicsPipeline {
  // Both names must be entries of SHADER_FILES, because allMismatches matches them and shipped
  // compiles them through shaderFile.
  const char* vertexShader;
  const char* fragmentShader;
  // Compared with the reflected inputs by whole-vector equality, so the order counts; the drift
  // row for particles.vert expects reflection to list inputs by ascending location, so these are
  // kept in that order.
  std::vector<Attribute> attributes;
};

// Shared by the onscreen and offscreen pipelines: three-, three- and two-component floats at
// locations 0 to 2.
const std::vector<Attribute> OBJECT_ATTRIBUTES = {
    {0, VK_FORMAT_R32G32B32_SFLOAT}, {1, VK_FORMAT_R32G32B32_SFLOAT}, {2, VK_FORMAT_R32G32_SFLOAT}};

// Only graphics pipelines appear here; particles.comp belongs to none, so only its bindings are
// checked.
const GraphicsPipeline GRAPHICS_PIPELINES[] = {
    {"particles.vert",
     "particles.frag",
     {{0, VK_FORMAT_R32G32B32_SFLOAT}, {1, VK_FORMAT_R32_SFLOAT}, {2, VK_FORMAT_R32G32B32A32_SFLOAT}}},
    {"hud.vert", "hud.frag", {{0, VK_FORMAT_R32G32_SFLOAT}, {1, VK_FORMAT_R32G32_SFLOAT}}},
    {"onscreen.vert", "onscreen.frag", OBJECT_ATTRIBUTES},
    {"offscreen.vert", "offscreen.frag", OBJECT_ATTRIBUTES},
};

// Each render pass has one colour attachment; the fragment shaders write it as one vec4.
const std::vector<InterfaceVariable> COLOUR_ATTACHMENT_OUTPUT = {{0, 4, 'f'}};

// Covers only the four 32-bit float formats the pipelines use; any other format throws, and the
// exception propagates out of the running test.
uint32_t componentsOf(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R32_SFLOAT: return 1;
    case VK_FORMAT_R32G32_SFLOAT: return 2;
    case VK_FORMAT_R32G32B32_SFLOAT: return 3;
    case VK_FORMAT_R32G32B32A32_SFLOAT: return 4;
    default: throw std::runtime_error("unexpected vertex format");
  }
}

// Reads the whole file in binary mode; a file that cannot be opened throws rather than yielding
// empty text.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Any stage other than vertex or fragment maps to compute; SHADER_FILES uses just these three.
glslang_stage_t glslangStage(VkShaderStageFlagBits stage) {
  switch (stage) {
    case VK_SHADER_STAGE_VERTEX_BIT: return GLSLANG_STAGE_VERTEX;
    case VK_SHADER_STAGE_FRAGMENT_BIT: return GLSLANG_STAGE_FRAGMENT;
    default: return GLSLANG_STAGE_COMPUTE;
  }
}

// Each variable becomes location, colon, base type and component count, joined by spaces; for
// example {1, 1, 'f'} gives "1:f1", and an empty list gives "none". The drift rows contain these
// strings verbatim, so a change of format breaks them.
std::string describe(const std::vector<InterfaceVariable>& variables) {
  std::string text;
  for (const InterfaceVariable& v : variables) {
    text += (text.empty() ? "" : " ") + std::to_string(v.location) + ":" + v.baseType + std::to_string(v.components);
  }
  return text.empty() ? "none" : text;
}

// ---- The checks: each returns one line per mismatch, empty when the shader fits ----------------

void compareWithRecord(const std::string& where, const ShaderResource& resource, const HostRecord& record,
                       std::vector<std::string>& mismatches) {
  // Every member path the shader declares must be present in the host record; host keys the shader
  // omits are not reported, so a shader may declare only a prefix of a record.
  for (const auto& [path, value] : resource.layout) {
    const auto host = record.layout.find(path);
    if (host == record.layout.end()) {
      mismatches.push_back(where + resource.typeName + "." + path + " is not in the host record");
    } else if (host->second != value) {
      mismatches.push_back(where + resource.typeName + "." + path + " is " + std::to_string(value) +
                           ", the host record has " + std::to_string(host->second));
    }
  }
  // The extent is the number of bytes the shader's block spans; for example, moving model from
  // offset 16 to 32 in onscreen.vert pushes the block to 256 bytes against the host's 240.
  if (record.size != 0 && resource.extent > record.size) {
    mismatches.push_back(where + "reads " + std::to_string(resource.extent) + " bytes, the host record has " +
                         std::to_string(record.size));
  }
  for (const auto& [path, extent] : resource.elementExtents) {
    // The stride is read from the shader's own layout, which throws if reflection reports an
    // element extent for a path that has no stride entry.
    if (extent > resource.layout.at(path)) {
      mismatches.push_back(where + resource.typeName + "." + path + " elements read " + std::to_string(extent) +
                           " bytes, more than their stride");
    }
  }
  // Every matrix that reflection flags is reported without any lookup in the host record.
  for (const std::string& matrix : resource.unusualMatrices) {
    mismatches.push_back(where + resource.typeName + "." + matrix +
                         " is not a column-major matrix with 16-byte columns");
  }
}

std::vector<std::string> bindingMismatches(const ShaderFile& file, const ShaderInterface& shader) {
  std::vector<std::string> mismatches;
  // Reported once per shader; no layout table above has push constants.
  if (shader.hasPushConstants) {
    mismatches.push_back(std::string(file.name) + ": push constants, which no pipeline layout has");
  }
  for (const ShaderResource& resource : shader.resources) {
    const std::string where = std::string(file.name) + " set " + std::to_string(resource.set) + " binding " +
                              std::to_string(resource.binding) + ": ";
    const LayoutBinding* binding = nullptr;
    // Matches by binding number alone and keeps the last hit; each table has distinct binding
    // numbers, so at most one candidate matches.
    for (const LayoutBinding& candidate : *file.layout) {
      binding = candidate.binding == resource.binding ? &candidate : binding;
    }
    // Every table describes set 0, so any other set is reported regardless of the binding number.
    if (resource.set != 0 || binding == nullptr) {
      mismatches.push_back(where + "not in the set layout");
      continue;
    }
    // A binding the file must not read is reported, and the kind, stage and record checks below
    // still run for it.
    for (uint32_t unread : file.unreadBindings) {
      if (unread == resource.binding) {
        mismatches.push_back(where + "must not be read");
      }
    }
    // Only a binding whose kind and stage both fit reaches the record comparison; images carry a
    // null record and stop here.
    if (resource.kind != binding->kind) {
      mismatches.push_back(where + to_string(resource.kind) + ", the set layout has " + to_string(binding->kind));
    } else if ((binding->stages & file.stage) == 0) {
      mismatches.push_back(where + "not visible to this stage in the set layout");
    } else if (binding->record != nullptr) {
      compareWithRecord(where, resource, *binding->record, mismatches);
    }
  }
  return mismatches;
}

std::vector<std::string> vertexInputMismatches(const GraphicsPipeline& pipeline, const ShaderInterface& vertex) {
  std::vector<InterfaceVariable> attributes;
  // Every attribute is a float, so the expected list carries base type 'f' and the format's
  // component count.
  for (const Attribute& attribute : pipeline.attributes) {
    attributes.push_back({attribute.location, componentsOf(attribute.format), 'f'});
  }
  // Locations, order, counts and base types must all agree; any difference, including an extra or
  // a missing input, yields a single line listing both sides.
  if (vertex.inputs == attributes) {
    return {};
  }
  return {std::string(pipeline.vertexShader) + " inputs " + describe(vertex.inputs) + ", the pipeline gives " +
          describe(attributes)};
}

std::vector<std::string> stageMismatches(const GraphicsPipeline& pipeline, const ShaderInterface& vertex,
                                         const ShaderInterface& fragment) {
  std::vector<std::string> mismatches;
  // Each fragment input must equal some vertex output exactly; vertex outputs the fragment ignores
  // are allowed.
  for (const InterfaceVariable& input : fragment.inputs) {
    bool written = false;
    for (const InterfaceVariable& output : vertex.outputs) {
      written = written || output == input;
    }
    if (!written) {
      mismatches.push_back(std::string(pipeline.fragmentShader) + " input " + describe({input}) +
                           " is not an output of " + pipeline.vertexShader);
    }
  }
  // The fragment stage must write exactly one four-component float at location 0 and nothing more.
  if (fragment.outputs != COLOUR_ATTACHMENT_OUTPUT) {
    mismatches.push_back(std::string(pipeline.fragmentShader) + " outputs " + describe(fragment.outputs) +
                         ", the render pass takes " + describe(COLOUR_ATTACHMENT_OUTPUT));
  }
  return mismatches;
}

// ---- Compilation ---------------------------------------------------------------------------------

class ShaderFiles : public testing::Test {
 protected:
  // glslang is initialised before each test and finalised after it, so all compilation happens
  // inside a test body.
  void SetUp() override { glslang_initialize_process(); }
  void TearDown() override { glslang_finalize_process(); }

  static std::string source(const std::string& name) { return readFile(SHADER_FOLDER + name); }

  // Fails the test (and returns no words) when the source does not compile.
  static std::vector<uint32_t> compile(const std::string& name, const std::string& text) {
    // shaderFile throws for a name that is not in SHADER_FILES.
    const std::vector<uint32_t> words =
        compileShaderSourceToSpirv(text, SHADER_FOLDER + name, glslangStage(shaderFile(name).stage));
    // EXPECT rather than ASSERT, so the test continues and callers receive empty words.
    EXPECT_FALSE(words.empty()) << name << " does not compile";
    return words;
  }

  static ShaderInterface reflect(const std::string& name, const std::string& text) {
    const std::vector<uint32_t> words = compile(name, text);
    // A failed compile yields a default interface, and the checks then run against it, which can
    // add further mismatches.
    return words.empty() ? ShaderInterface{} : reflectSpirv(words);
  }

  // The unmodified file on disk; allMismatches uses it for the partner stage, so an edit to one
  // file is checked against the other stage as shipped.
  static ShaderInterface shipped(const std::string& name) { return reflect(name, source(name)); }

  // Every mismatch that the file's text has against its layout and its pipeline.
  static std::vector<std::string> allMismatches(const std::string& name, const std::string& text) {
    // Binding checks run for every file; the pipeline loop then adds interface checks only for the
    // pipelines that name this file.
    const ShaderInterface shader = reflect(name, text);
    std::vector<std::string> mismatches = bindingMismatches(shaderFile(name), shader);
    for (const GraphicsPipeline& pipeline : GRAPHICS_PIPELINES) {
      std::vector<std::string> more;
      // As a vertex stage, the file is checked against the pipeline's attributes and against the
      // shipped fragment stage; as a fragment stage, it is checked against the shipped vertex
      // stage.
      if (name == pipeline.vertexShader) {
        more = vertexInputMismatches(pipeline, shader);
        const std::vector<std::string> stages = stageMismatches(pipeline, shader, shipped(pipeline.fragmentShader));
        more.insert(more.end(), stages.begin(), stages.end());
      } else if (name == pipeline.fragmentShader) {
        more = stageMismatches(pipeline, shipped(pipeline.vertexShader), shader);
      }
      mismatches.insert(mismatches.end(), more.begin(), more.end());
    }
    return mismatches;
  }
};

// spirv-val's verdict on a module under the Vulkan 1.1 rules (block layouts included).
struct ValidatorResult {
  // The tool's exit code, or -1 when it could not be started or did not exit normally.
  int status;
  // The tool's stdout and stderr together, since the command redirects 2>&1.
  std::string output;
};

ValidatorResult validateSpirv(const std::vector<uint32_t>& words, const std::string& name) {
  // The module goes through a temporary file because spirv-val is run as a separate process
  // through the shell.
  const std::string path = uniqueTempPath(name + ".spv");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
  // The path is single-quoted for the shell.
  FILE* pipe = popen(("spirv-val --target-env vulkan1.1 '" + path + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return {-1, "cannot run spirv-val"};
  }
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  // pclose returns a wait status, which is decoded with WIFEXITED and WEXITSTATUS.
  const int status = pclose(pipe);
  std::remove(path.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace

TEST_F(ShaderFiles, CompileThroughTheFrameworkAndPassTheSpirvValidator) {
  for (const ShaderFile& file : SHADER_FILES) {
    SCOPED_TRACE(file.name);
    const std::vector<uint32_t> words = compile(file.name, source(file.name));
    // ASSERT inside the loop ends the whole test at the first file that fails to compile.
    ASSERT_FALSE(words.empty());
    const ValidatorResult result = validateSpirv(words, file.name);
    EXPECT_EQ(result.status, 0);
    // A passing module must also produce no output at all, not just a zero exit code.
    EXPECT_EQ(result.output, "");
  }
}

TEST_F(ShaderFiles, FitTheirSetLayoutsTheHostRecordsAndTheirPipelines) {
  for (const ShaderFile& file : SHADER_FILES) {
    SCOPED_TRACE(file.name);
    // Compared with an empty vector, so gtest prints every mismatch line when a file does not fit.
    EXPECT_EQ(allMismatches(file.name, source(file.name)), std::vector<std::string>{});
  }
}

TEST_F(ShaderFiles, TheParticleDispatchCoversEveryParticle) {
  const ShaderInterface compute = shipped("particles.comp");
  // Local size times group count must reach PARTICLE_COUNT; y and z must be 1, so the dispatch
  // indexes particles along x only.
  EXPECT_GE(compute.localSize[0] * PARTICLE_DISPATCH_GROUPS, PARTICLE_COUNT);
  EXPECT_EQ(compute.localSize[1], 1u);
  EXPECT_EQ(compute.localSize[2], 1u);
}

// The checks above must see a shader that drifts from the host: each row changes one shipped file.
TEST_F(ShaderFiles, TheChecksReportAShaderThatDriftsFromTheHost) {
  // Only the first occurrence of from is replaced with to, and report must appear verbatim among
  // the resulting mismatches.
  struct Drift {
    const char* file;
    const char* from;
    const char* to;
    const char* report;
  };
  // Each from string, including its indentation and newlines, must occur in the shipped source,
  // otherwise its row fails at the ASSERT below.
  const Drift drifts[] = {
      {"hud.vert", "    mat4 transform;\n    vec4 color;\n", "    vec4 color;\n    mat4 transform;\n",
       "hud.vert set 0 binding 0: HUDUniforms.color is 0, the host record has 64"},
      {"particles.comp", "    int fresh;", "    float spare;\n    int fresh;",
       "particles.comp set 0 binding 2: Collisions.collisions[].fresh is 52, the host record has 48"},
      {"particles.comp", "    float age;\n    float drag;\n", "    float drag;\n    float age;\n",
       "particles.comp set 0 binding 1: Particles.particles[].drag is 52, the host record has 56"},
      {"onscreen.frag", "    float linearAttenuation;\n    float quadraticAttenuation;\n",
       "    float quadraticAttenuation;\n    float linearAttenuation;\n",
       "onscreen.frag set 0 binding 2: PointLights.lights[].quadraticAttenuation is 32, the host record has 36"},
      {"onscreen.frag", "    int reserved;\n", "    int flags;\n",
       "onscreen.frag set 0 binding 2: PointLights.lights[].flags is not in the host record"},
      {"offscreen.vert", "layout(offset = 16) mat4 model;", "layout(offset = 16, row_major) mat4 model;",
       "offscreen.vert set 0 binding 0: ObjectUniforms.model is not a column-major matrix with 16-byte columns"},
      {"onscreen.vert", "layout(offset = 16) mat4 model;", "layout(offset = 32) mat4 model;",
       "onscreen.vert set 0 binding 0: reads 256 bytes, the host record has 240"},
      {"onscreen.frag", "binding = 4) uniform sampler2D", "binding = 5) uniform sampler2D",
       "onscreen.frag set 0 binding 5: must not be read"},
      {"particles.vert", "set = 0, binding = 0) uniform", "set = 1, binding = 0) uniform",
       "particles.vert set 1 binding 0: not in the set layout"},
      {"hud.vert", "set = 0, binding = 0) uniform", "set = 0, binding = 1) uniform",
       "hud.vert set 0 binding 1: uniform buffer, the set layout has combined image sampler"},
      {"particles.vert", "layout(location = 1) in float inEnergy;", "layout(location = 3) in float inEnergy;",
       "particles.vert inputs 0:f3 2:f4 3:f1, the pipeline gives 0:f3 1:f1 2:f4"},
      {"hud.frag", "layout(location = 0) in vec2 texCoord;", "layout(location = 1) in vec2 texCoord;",
       "hud.frag input 1:f2 is not an output of hud.vert"},
      {"offscreen.frag", "layout(location = 0) out vec4", "layout(location = 1) out vec4",
       "offscreen.frag outputs 1:f4, the render pass takes 0:f4"},
  };
  for (const Drift& drift : drifts) {
    SCOPED_TRACE(drift.report);
    std::string text = source(drift.file);
    const std::size_t at = text.find(drift.from);
    // A missing from string means the shipped source changed and the row needs new text; ASSERT
    // ends the test at that row.
    ASSERT_NE(at, std::string::npos) << drift.from;
    text.replace(at, std::string(drift.from).size(), drift.to);
    // The modified text is never written to disk; the partner stage is still compiled from the
    // shipped file.
    const std::vector<std::string> mismatches = allMismatches(drift.file, text);
    EXPECT_NE(std::find(mismatches.begin(), mismatches.end(), drift.report), mismatches.end())
        << testing::PrintToString(mismatches);
  }
}
