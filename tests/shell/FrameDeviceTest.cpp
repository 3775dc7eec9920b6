// The program's frame through the shell's own functions, on a real device with a game of the
// test's levels: every record it writes, taken from the game, the camera and the frame time; every
// command it records, in order; the sparks of a slide's end on screen, from the game's collision
// list to the particle draw; and the background of a running, solved and failed level.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "CameraShaker.h"
#include "FrameCallProbe.h"
#include "ShellFrames.h"

namespace {

// One frame at 60 Hz, in seconds, for frames that should only draw.
constexpr float FRAME = 1.0f / 60.0f;
// A frame long enough to end every slide, and one that the shake outlasts.
constexpr float ENDS_EVERY_SLIDE = 10.0f;
constexpr float SHAKEN = 0.01f;
// std::rand is reseeded with this before the test's shaker draws its offset and again before
// rendering, so both draws start from the same numbers.
constexpr unsigned SHAKE_SEED = 20261216;
// Frames this long age every spark to its end within a few dozen.
constexpr float LONG_FRAME = 1.0f;
// With LONG_FRAME, sixty one-second frames are rendered to let every spark age out.
constexpr int FRAMES_UNTIL_SPARKS_DIE = 60;

// The starting eye for placeEye: yaw and pitch of the orbit and the eye's distance from its
// centre.
constexpr float EYE_YAW = 0.5f;
constexpr float EYE_PITCH = 0.3f;
constexpr float EYE_DISTANCE = 9.0f;

// Seen from the starting eye: the player in the middle, a movable block low at the right, an
// immovable one high at the back, the goal up at the front right. Left slides the player against
// the left wall and the movable block along the floor to it, and ends nothing else.
const std::vector<PlacedCell> SLIDING = {{'P', {2, 2, 2}}, {'M', {4, 0, 2}}, {'I', {2, 4, 0}}, {'G', {4, 4, 4}}};

// One level per difficulty; the background test loads each through loadLevel(difficulty, 1), and
// Medium and Hard end with a single move right.
const std::map<Difficulty, std::vector<std::vector<PlacedCell>>> LEVELS = {
    {Difficulty::Easy, {SLIDING}},
    {Difficulty::Medium, {solvedByMovingRight()}},
    {Difficulty::Hard, {failedByMovingRight()}},
};

// Runs the body with the program's frames on a fresh device; the whole run must give no
// validation report.
void withShell(const std::function<void(ShellFrames&)>& body) {
  // Constructed before the device, so its capture spans creation, every frame and teardown; it is
  // read only after both scopes have closed.
  ValidationCapture capture;
  {
    // The nested scopes end the shell before baxDestroyFramework and the framework before the
    // fixture.
    DeviceFixture gpu(ShellFrames::deviceOptions());
    // An ASSERT here returns from withShell only; the body never runs on a device that failed to
    // start.
    ASSERT_TRUE(gpu.initFramework());
    {
      ShellFrames shell(gpu, LEVELS);
      body(shell);
    }
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.reports(), "");
}

// glm indexes a matrix column first; each element is its own EXPECT, so every mismatch is reported
// with its place.
void expectNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance, const std::string& what) {
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      EXPECT_NEAR(actual[column][row], expected[column][row], tolerance)
          << what << ", column " << column << ", row " << row;
    }
  }
}

void expectNear(glm::vec4 actual, glm::vec4 expected, float tolerance, const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", component " << i;
  }
}

// A bitwise comparison for records written by copying; padding bytes are compared as well.
template <typename Record>
bool sameBytes(const Record& a, const Record& b) {
  return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

// In the order of getGameObjectsToRender, which collisionsBetween relies on to pair before[i] with
// object i.
std::vector<glm::vec3> positionsOf(const GameManager& game) {
  std::vector<glm::vec3> positions;
  for (const GameObject& object : game.getGameObjectsToRender()) {
    positions.push_back(object.getPosition());
  }
  return positions;
}

// The records the game makes for the slides that ended between two sets of positions.
std::vector<Collision> collisionsBetween(const GameManager& game, const std::vector<glm::vec3>& before) {
  // The records come from a fresh ParticleManager fed each object that moved, so they have its
  // format and order; before must be positionsOf the same game, index for index.
  ParticleManager expected;
  const std::vector<GameObject>& objects = game.getGameObjectsToRender();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].getPosition() != before[i]) {
      expected.addCollision(objects[i].getPosition(), before[i], objects[i].getObjectType());
    }
  }
  return expected.fetchCollisionsLastFrame();
}

// The shake that a frame's view-projection carries: the translation it adds to the camera's own
// view-projection and the scene's move to the orbit centre. Fails unless it adds only a translation.
glm::vec3 shakeIn(const glm::mat4& viewProjection, const ShellFrames& shell) {
  // Multiplying by the inverse of the camera's own view-projection leaves only what the frame
  // added, whose upper 3x3 must be the identity.
  const glm::mat4 added = glm::inverse(shell.camera.getViewProjectionMatrix()) * viewProjection;
  expectNear(glm::mat4(glm::mat3(added)), glm::mat4(1.0f), 1e-4f, "the view-projection adds only a translation");
  // The added translation is the shake minus the scene's centre, so adding the centre back gives
  // the shake; with no shake the result is near zero, as the next frame's check expects.
  return glm::vec3(added[3]) + shell.game->getCenterOfScene();
}

// The uniforms of every scene object and decoration: their model matrices from the object's place
// and the decoration's turn, the frame's view-projection, the eye and the object's material.
void expectObjectUniforms(const ShellFrames& shell, const glm::mat4& viewProjection) {
  // The eye in scene coordinates: the camera's position around the orbit centre moved by that
  // centre, with w 1.
  const glm::vec4 eye(shell.camera.getPosition() + shell.game->getCenterOfScene(), 1.0f);
  for (const GameObject& object : shell.game->getGameObjectsToRender()) {
    SCOPED_TRACE(testing::Message() << "object " << object.getId());
    // Slots are indexed by object id; at() throws for an object without one, which fails the test.
    const ObjRenderData& slot = shell.renderer.renderData.at(object.getId());
    const MaterialProperties& m = object.getMaterialProperties();
    // The material goes to the shader as one vec4: ambient, diffuse, specular, shininess.
    const glm::vec4 material(m.ambient, m.diffuse, m.specular, m.shininess);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), object.getPosition());
    // First the object itself, then one entry per decoration, whose model is the object's
    // translation times the decoration's local transform.
    std::vector<std::pair<VkBuffer, glm::mat4>> expected = {{slot.uniformBuffer, model}};
    const std::vector<AnimatedChild>& children = object.getAnimatedChildren();
    ASSERT_EQ(slot.children.size(), children.size());
    for (std::size_t k = 0; k < children.size(); ++k) {
      expected.emplace_back(slot.children[k].uniformBuffer, model * children[k].getLocalTransformationMatrix());
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(k == 0 ? std::string("the object") : "decoration " + std::to_string(k - 1));
      const auto uniforms = shell.recordIn<ObjectUniforms>(expected[k].first);
      expectNear(uniforms.model, expected[k].second, 1e-5f, "model");
      // The normal matrix is the inverse transpose of the model; the wider tolerance allows for
      // the inverse.
      expectNear(uniforms.normalMatrix, glm::transpose(glm::inverse(expected[k].second)), 1e-4f, "normal matrix");
      // Bitwise: every object carries the very matrix that the particle uniforms carry.
      EXPECT_TRUE(sameBytes(uniforms.viewProjection, viewProjection)) << "the frame's view-projection";
      expectNear(uniforms.cameraPosition, eye, 1e-5f, "camera position");
      EXPECT_EQ(uniforms.material, material);
    }
  }
}

// Every HUD element's transform and colour, and its mesh in its buffers once it changed.
void expectHUDUniformsAndMeshes(const ShellFrames& shell) {
  for (const std::unique_ptr<HUDElement>& element : shell.game->getHUDElementsToRender()) {
    SCOPED_TRACE(testing::Message() << "HUD element " << element->getId());
    // HUD slots are indexed by the element's id.
    const HUDObjRenderData& slot = shell.renderer.hud.at(static_cast<std::size_t>(element->getId()));
    const auto uniforms = shell.recordIn<HUDUniforms>(slot.uniformBuffer);
    const glm::vec2 at = element->getPosition();
    // A vertex (x, y) of the element lands at (-1 + 1.9 (at.x + x / aspect), -1 + 1.74 (at.y + y)).
    const glm::vec4 vertex(0.3f, 0.2f, 0.0f, 1.0f);
    const glm::vec4 clip(-1.0f + 1.9f * (at.x + vertex.x / shell.aspect()), -1.0f + 1.74f * (at.y + vertex.y), 0.0f,
                         1.0f);
    expectNear(uniforms.transform * vertex, clip, 1e-5f, "clip position");
    EXPECT_EQ(uniforms.color, element->getColor());

    // After a render no element is left dirty: every changed mesh has been uploaded.
    EXPECT_FALSE(element->geomDataIsDirty());
    const HUDGeometryData& data = element->getGeometryData();
    // Capacity may exceed the face count, since a mesh that shrinks keeps its buffers.
    EXPECT_GE(slot.faceCapacity, data.getFaceCount());
    ASSERT_EQ(slot.geometry.numberOfIndices, data.indices.size());
    // An empty mesh has nothing to read back from its buffers.
    if (data.indices.empty()) {
      continue;
    }
    EXPECT_EQ(shell.recordsIn<glm::vec2>(slot.geometry.positionsBuffer, data.positions.size()), data.positions);
    EXPECT_EQ(shell.recordsIn<glm::vec2>(slot.geometry.textureCoordinatesBuffer, data.textureCoordinates.size()),
              data.textureCoordinates);
    EXPECT_EQ(shell.recordsIn<uint32_t>(slot.geometry.indicesBuffer, data.indices.size()), data.indices);
  }
}

// at() throws if the game has no MESSAGE_TEXT element.
const HUDElement& messageText(const ShellFrames& shell) { return *shell.game->getAllHUDElements().at(MESSAGE_TEXT); }

const HUDObjRenderData& messageSlot(const ShellFrames& shell) {
  return shell.renderer.hud.at(static_cast<std::size_t>(messageText(shell).getId()));
}


// The pixels where two images of the shell's window differ.
std::vector<glm::ivec2> differences(const ShellFrames& shell, const std::vector<uint8_t>& a,
                                    const std::vector<uint8_t>& b) {
  std::vector<glm::ivec2> pixels;
  // Row by row over the whole window, giving pixel coordinates of each texel that differs.
  for (uint32_t y = 0; y < shell.gpu.options.height; ++y) {
    for (uint32_t x = 0; x < shell.gpu.options.width; ++x) {
      if (shell.gpu.texel(a, x, y) != shell.gpu.texel(b, x, y)) {
        pixels.emplace_back(x, y);
      }
    }
  }
  return pixels;
}

// The sRGB encoding of one linear value, rounded to the nearest byte: 0.5 gives 1.055 *
// 0.5^(1/2.4) - 0.055 = 0.7354, times 255 = 187.5, so 188.
uint8_t srgbByte(float linear) {
  const float encoded = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::lround(encoded * 255.0f));
}

// ---- The commands of a frame ----

// A command the frame must record, with the step of the frame it belongs to.
struct Expected {
  std::string step;
  std::string line;
};

// Every line is tagged with its step, so a mismatch can name the step it belongs to.
void expect(std::vector<Expected>& frame, const std::string& step, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    frame.push_back({step, line});
  }
}

// Descriptor set 0 with the pipeline's layout, then the pipeline, then the vertex buffers from
// binding 0, each at offset 0.
std::vector<std::string> graphicsDraw(VkPipeline pipeline, VkDescriptorSet set, const std::vector<VkBuffer>& vertices) {
  namespace line = frameprobe::line;
  return {line::bindDescriptorSets(VK_PIPELINE_BIND_POINT_GRAPHICS, baxGetLayoutForPipeline(pipeline), 0, {set}, 0),
          line::bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline),
          line::bindVertexBuffers(0, vertices, std::vector<VkDeviceSize>(vertices.size(), 0))};
}

// The index buffer is 32-bit at offset 0, drawn as one instance from index 0.
std::vector<std::string> indexedDraw(VkPipeline pipeline, VkDescriptorSet set, const std::vector<VkBuffer>& vertices,
                                     VkBuffer indices, uint32_t indexCount) {
  namespace line = frameprobe::line;
  std::vector<std::string> lines = graphicsDraw(pipeline, set, vertices);
  lines.push_back(line::bindIndexBuffer(indices, 0, VK_INDEX_TYPE_UINT32));
  lines.push_back(line::drawIndexed(indexCount, 1, 0, 0, 0));
  return lines;
}

std::vector<std::string> meshDraw(VkPipeline pipeline, const Geometry& mesh, VkDescriptorSet set) {
  // The third vertex stream is the colours when the mesh has them, else its texture coordinates.
  const VkBuffer third = mesh.colorsBuffer != VK_NULL_HANDLE ? mesh.colorsBuffer : mesh.textureCoordinatesBuffer;
  return indexedDraw(pipeline, set, {mesh.positionsBuffer, mesh.normalsBuffer, third}, mesh.indicesBuffer,
                     mesh.numberOfIndices);
}

// Every scene object with its slot's set, the box with the culling pipeline, then its decorations.
void expectSceneObjects(std::vector<Expected>& frame, const std::string& step, const ShellFrames& shell,
                        VkPipeline pipeline, VkPipeline cullingPipeline) {
  const MeshMap& meshes = shell.renderer.meshes;
  for (const GameObject& object : shell.game->getGameObjectsToRender()) {
    const ObjRenderData& slot = shell.renderer.renderData.at(object.getId());
    // Only the object itself may take the culling pipeline; its decorations always use the plain
    // one.
    const VkPipeline chosen = object.backFacesShouldBeCalled() ? cullingPipeline : pipeline;
    expect(frame, step, meshDraw(chosen, meshes.at(object.getGeometryName()), slot.descriptorSet));
    const std::vector<AnimatedChild>& children = object.getAnimatedChildren();
    for (std::size_t k = 0; k < children.size(); ++k) {
      expect(frame, step, meshDraw(pipeline, meshes.at(children[k].getGeometryName()), slot.children[k].descriptorSet));
    }
  }
}

VkClearValue colourClear(glm::vec4 colour) {
  VkClearValue value{};
  value.color = {{colour.r, colour.g, colour.b, colour.a}};
  return value;
}

// The frame that the program records in the game's present state.
std::vector<Expected> expectedFrame(const ShellFrames& shell, glm::vec3 background) {
  namespace line = frameprobe::line;
  const Renderer& renderer = shell.renderer;
  const RenderPipelines& pipelines = renderer.resources.pipelines;
  const ComputePipeline& compute = renderer.resources.compute;
  // The whole window for render area and scissor, with a viewport over it and depths 0 to 1.
  const VkRect2D window = {{0, 0}, {shell.gpu.options.width, shell.gpu.options.height}};
  const VkViewport viewport = {0.0f, 0.0f, static_cast<float>(window.extent.width),
                               static_cast<float>(window.extent.height), 0.0f, 1.0f};
  // Makes the compute shader's writes visible to vertex input and vertex shader reads, matching
  // the stages of the barrier below.
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_SHADER_READ_BIT;

  std::vector<Expected> frame;
  expect(frame, "1 command buffer", {line::beginCommandBuffer()});
  expect(frame, "2 particle compute",
         {line::bindPipeline(VK_PIPELINE_BIND_POINT_COMPUTE, compute.pipeline),
          line::bindDescriptorSets(VK_PIPELINE_BIND_POINT_COMPUTE, compute.layout, 0,
                                   {renderer.particleSets.computeSet}, 0),
          line::dispatch(4, 1, 1)});
  expect(frame, "3 barrier",
         {line::pipelineBarrier(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, {barrier},
                                0, 0)});
  // The offscreen pass clears colour to zero and depth to 1.
  VkClearValue depth{};
  depth.depthStencil = {1.0f, 0};
  expect(frame, "4 offscreen pass",
         {line::beginRenderPass(renderer.offscreen.renderPass, renderer.offscreen.framebuffer, window,
                                {colourClear(glm::vec4(0.0f)), depth}, VK_SUBPASS_CONTENTS_INLINE),
          line::setViewports(0, {viewport}), line::setScissors(0, {window})});
  expectSceneObjects(frame, "4 offscreen pass", shell, pipelines.offscreen, pipelines.offscreenCulling);
  expect(frame, "4 offscreen pass", {line::endRenderPass()});
  // Between the passes the frame acquires a swapchain image and makes a submit with no command
  // buffers.
  expect(frame, "5 swapchain image", {line::acquire(), line::submit({})});
  // The swapchain pass clears to the level's background with alpha 1 and to the fixture's depth
  // clear value.
  expect(frame, "6 swapchain pass",
         {line::beginRenderPass(baxGetRenderpass(), baxGetCurrentFramebuffer(), window,
                                {colourClear(glm::vec4(background, 1.0f)), shell.gpu.options.depthClear},
                                VK_SUBPASS_CONTENTS_INLINE)});
  expectSceneObjects(frame, "7 scene objects", shell, pipelines.onscreen, pipelines.onscreenCulling);
  // HUD draws only while the HUD is enabled, and only for active elements, in the order the game
  // lists them.
  if (InputManager::isHUDEnabled()) {
    for (const std::unique_ptr<HUDElement>& element : shell.game->getHUDElementsToRender()) {
      if (element->isActive()) {
        const HUDObjRenderData& slot = renderer.hud.at(static_cast<std::size_t>(element->getId()));
        const HUDGeometry& mesh = slot.geometry;
        expect(frame, "8 HUD",
               indexedDraw(pipelines.hud, slot.descriptorSet, {mesh.positionsBuffer, mesh.textureCoordinatesBuffer},
                           mesh.indicesBuffer, mesh.numberOfIndices));
      }
    }
  }
  std::vector<std::string> particles =
      graphicsDraw(pipelines.particles, renderer.particleSets.particleSet, {renderer.resources.particleBuffer});
  // The particle draw: 1000 vertices from the particle buffer, one instance.
  particles.push_back(line::draw(1000, 1, 0, 0));
  expect(frame, "9 particles", particles);
  // After the pass, the frame's command buffer is submitted, then an empty submit follows before
  // present.
  expect(frame, "10 end and present",
         {line::endRenderPass(), line::endCommandBuffer(), line::submit({baxGetCurrentCommandBuffer()}),
          line::submit({}), line::present()});
  return frame;
}

// Handles by what they are, for readable lines.
void nameHandles(const ShellFrames& shell) {
  // Names the handles for frameprobe so recorded lines show them readably; the shell's resources
  // must exist, so the test calls it after a first frame.
  const Renderer& renderer = shell.renderer;
  const RenderPipelines& p = renderer.resources.pipelines;
  const std::pair<VkPipeline, std::string> pipelines[] = {
      {p.particles, "particles"},      {p.hud, "HUD"},
      {p.onscreen, "onscreen"},        {p.onscreenCulling, "onscreen culling"},
      {p.offscreen, "offscreen"},      {p.offscreenCulling, "offscreen culling"},
  };
  for (const auto& [pipeline, name] : pipelines) {
    frameprobe::name(pipeline, name + " pipeline");
    frameprobe::name(baxGetLayoutForPipeline(pipeline), name + " layout");
  }
  frameprobe::name(renderer.resources.compute.pipeline, "compute pipeline");
  frameprobe::name(renderer.resources.compute.layout, "compute layout");
  frameprobe::name(renderer.particleSets.computeSet, "compute set");
  frameprobe::name(renderer.particleSets.particleSet, "particle set");
  frameprobe::name(renderer.resources.particleBuffer, "particle buffer");
  frameprobe::name(renderer.offscreen.renderPass, "offscreen render pass");
  frameprobe::name(renderer.offscreen.framebuffer, "offscreen framebuffer");
  frameprobe::name(baxGetRenderpass(), "swapchain render pass");
  // Every swapchain framebuffer gets a name, since the current one can differ from frame to frame.
  for (unsigned i = 0; i < baxGetNumFramebuffers(); ++i) {
    frameprobe::name(baxGetFramebuffer(i), "swapchain framebuffer " + std::to_string(i));
  }
  for (std::size_t i = 0; i < renderer.renderData.size(); ++i) {
    frameprobe::name(renderer.renderData[i].descriptorSet, "set of object " + std::to_string(i));
    for (std::size_t k = 0; k < renderer.renderData[i].children.size(); ++k) {
      frameprobe::name(renderer.renderData[i].children[k].descriptorSet,
                       "set of object " + std::to_string(i) + " decoration " + std::to_string(k));
    }
  }
  for (std::size_t i = 0; i < renderer.hud.size(); ++i) {
    frameprobe::name(renderer.hud[i].descriptorSet, "set of HUD element " + std::to_string(i));
  }
}

// The first command that differs, with the step it belongs to.
void expectCommands(const std::vector<Expected>& expected, const std::vector<std::string>& recorded) {
  // Runs to the longer list, so missing or extra commands fail too; it stops at the first
  // difference to report one failure only.
  for (std::size_t i = 0; i < std::max(expected.size(), recorded.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i].line : "(nothing more)";
    const std::string got = i < recorded.size() ? recorded[i] : "(nothing more)";
    if (want != got) {
      ADD_FAILURE() << "command " << i << ", step " << (i < expected.size() ? expected[i].step : "past the end")
                    << ":\n  expected: " << want << "\n  recorded: " << got;
      return;
    }
  }
}
}  // namespace

// Renders one frame after a slide, a shake and a longer message, checks every record the renderer
// wrote against the game and the camera, then checks that a quiet frame changes only what it
// should.
TEST(ShellFrame, WritesEveryRecordOfTheFrameFromTheGameTheCameraAndTheFrameTime) {
  withShell([](ShellFrames& shell) {
    GameManager& game = *shell.game;
    const Renderer& renderer = shell.renderer;
    shell.placeEye(EYE_YAW, EYE_PITCH, EYE_DISTANCE);
    // A first frame, so that the collision buffer has a state to compare against later.
    shell.frame(FRAME);
    const auto untouchedRecords = shell.collisionRecords();

    // A move: both blocks end their slides, their records wait for the renderer, the camera shakes;
    // the moves text changes and a message longer than any before outgrows its buffers.
    const std::vector<glm::vec3> before = positionsOf(game);
    const glm::vec3 playerBefore = game.getPlayerPosition();
    // Left moves the player and the movable block; ENDS_EVERY_SLIDE ends both slides in one step.
    game.slide(SlideDirection::Left);
    game.update(ENDS_EVERY_SLIDE);
    const std::vector<Collision> slideEnds = collisionsBetween(game, before);
    ASSERT_EQ(slideEnds.size(), 2u);
    // The game steps once more by SHAKEN, and the test's shaker below is advanced by the same
    // time.
    game.update(SHAKEN);
    game.showMessage("A message that is longer than every message the game has shown so far");
    // Counted before the render, which retires the message's outgrown mesh.
    const std::size_t retired = renderer.retiredHUDMeshes.size();
    // The game's shaker, started by the slide ends and advanced as the game's was, draws the same
    // offset from the same random numbers.
    CameraShaker shaker;
    // Started and advanced as the game's shaker was; its offset is drawn right after the reseed,
    // then the seed is set again so the render draws the same numbers.
    shaker.shake();
    shaker.update(SHAKEN);
    std::srand(SHAKE_SEED);
    const glm::vec3 shake = shaker.getCamShakeOffset();
    std::srand(SHAKE_SEED);
    constexpr float FRAME_TIME = 0.0123f;
    // A frame time unlike FRAME, so the compute uniforms show it was passed through.
    shell.render(FRAME_TIME);

    // The frame's view-projection, read back from the particle uniforms; each object's copy must
    // match it bitwise.
    const glm::mat4 viewProjection =
        shell.recordIn<ParticleUniforms>(renderer.particleSets.particleUniformBuffer).viewProjection;
    {
      SCOPED_TRACE("1, 2, 4: the view-projection with the shake, the eye and every object's uniforms");
      // A shake above 0.1 keeps the check below from passing on a zero offset.
      ASSERT_GT(glm::length(shake), 0.1f) << "a frame of a shaking camera";
      const glm::vec3 shaken = shakeIn(viewProjection, shell);
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(shaken[axis], shake[axis], 1e-4f) << "axis " << axis;
      }
      expectObjectUniforms(shell, viewProjection);
    }
    {
      SCOPED_TRACE("3: the player's light where the player is now, the goal's where it was");
      const auto lights = shell.recordIn<PointLights>(renderer.resources.pointLightBuffer);
      PointLight player;
      // Light 1 follows the player with these values, while light 0 stays the goal's starting
      // light.
      player.color = glm::vec4(20.0f, 16.0f, 11.2f, 0.0f);
      player.position = game.getPlayerPosition();
      player.constantAttenuation = 1.0f;
      player.linearAttenuation = 1.5f;
      player.quadraticAttenuation = 0.4f;
      EXPECT_NE(game.getPlayerPosition(), playerBefore);
      EXPECT_TRUE(sameBytes(lights.lights[1], player));
      EXPECT_TRUE(sameBytes(lights.lights[0], startingPointLights(game.getGoalPosition()).lights[0]));
    }
    {
      SCOPED_TRACE("5: every HUD element's uniforms and changed meshes");
      expectHUDUniformsAndMeshes(shell);
      // The grown message gets buffers of exactly its new face count.
      EXPECT_EQ(messageSlot(shell).faceCapacity, messageText(shell).getGeometryData().getFaceCount());
      EXPECT_EQ(renderer.retiredHUDMeshes.size(), retired + 1) << "the outgrown mesh waits for the teardown";
    }
    const uint32_t grownCapacity = messageSlot(shell).faceCapacity;
    const auto records = shell.collisionRecords();
    {
      SCOPED_TRACE("6: the frame's slide ends at the start of the collision buffer, the rest as it was");
      // The first records hold this frame's slide ends, in the order collisionsBetween gives, made
      // inactive by the dispatch; every later record must be byte for byte as before the move.
      for (std::size_t i = 0; i < COLLISION_RECORD_COUNT; ++i) {
        if (i >= slideEnds.size()) {
          EXPECT_TRUE(sameBytes(records[i], untouchedRecords[i])) << "record " << i;
          continue;
        }
        EXPECT_EQ(records[i].position, slideEnds[i].position) << "record " << i;
        EXPECT_EQ(records[i].direction, slideEnds[i].direction) << "record " << i;
        EXPECT_EQ(records[i].params, slideEnds[i].params) << "record " << i;
        EXPECT_EQ(records[i].active, 0) << "record " << i << ": the frame's dispatch took it";
      }
    }
    {
      SCOPED_TRACE("7: the particles' view-projection, the frame time and the particle count");
      const auto compute = shell.recordIn<ComputeUniforms>(renderer.particleSets.computeUniformBuffer);
      // Exact equality, since the frame time is copied, not computed.
      EXPECT_EQ(compute.frameTime, FRAME_TIME);
      EXPECT_EQ(compute.particleCount, 1000);
    }

    // The shake is over, nothing slid, the message shrinks back.
    game.update(LONG_FRAME);
    game.showMessage("Short");
    shell.render(FRAME);
    {
      SCOPED_TRACE("the next frame: no shake, no new records, the message in its old buffers");
      const glm::mat4 still =
          shell.recordIn<ParticleUniforms>(renderer.particleSets.particleUniformBuffer).viewProjection;
      // With the shake over, only the camera's own view-projection remains.
      EXPECT_LT(glm::length(shakeIn(still, shell)), 1e-4f);
      expectObjectUniforms(shell, still);
      const auto kept = shell.collisionRecords();
      for (std::size_t i = 0; i < COLLISION_RECORD_COUNT; ++i) {
        EXPECT_TRUE(sameBytes(kept[i], records[i])) << "record " << i;
      }
      expectHUDUniformsAndMeshes(shell);
      // The short message keeps the grown buffers, and no further mesh is retired.
      EXPECT_EQ(messageSlot(shell).faceCapacity, grownCapacity);
      EXPECT_EQ(renderer.retiredHUDMeshes.size(), retired + 1);
    }
  });
}

// Each case releases a key before the frame (F2 toggles the HUD, F1 opens the help page), then
// compares the whole recorded command list with expectedFrame.
TEST(ShellFrame, RecordsItsStepsInOrderWithTheHUDAndThePagesAsTheGameShowsThem) {
  withShell([](ShellFrames& shell) {
    shell.frame(FRAME);
    nameHandles(shell);
    struct Case {
      const char* name;
      int key;  // released before the frame, 0 for none
    };
    const Case cases[] = {
        {"a running level", 0},
        {"the HUD hidden", GLFW_KEY_F2},
        {"the HUD shown again", GLFW_KEY_F2},
        {"the help page", GLFW_KEY_F1},
        {"the help page with the HUD hidden", GLFW_KEY_F2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.key != 0) {
        shell.releaseKey(c.key);
      }
      // Settled first, so the colour read next is the one this frame clears with.
      shell.settleBackground();
      const glm::vec3 background = shell.game->getCurrentBGColor();
      // Cleared just before the render, so only this frame's commands are compared.
      frameprobe::clearCommands();
      shell.render(FRAME);
      expectCommands(expectedFrame(shell, background), frameprobe::commands());
    }
    // The last cases show the help page, which has no scene objects, so their frames expect no
    // scene draws.
    EXPECT_TRUE(shell.game->isPageActive());
    EXPECT_TRUE(shell.game->getGameObjectsToRender().empty()) << "a page shows no scene object";
  });
}

TEST(ShellFrame, ABlockThatEndsItsSlideThrowsSparksAroundItsImpactThatMoveAndDie) {
  withShell([](ShellFrames& shell) {
    GameManager& game = *shell.game;
    shell.placeEye(EYE_YAW, EYE_PITCH, EYE_DISTANCE);
    // Settled so that the background cannot change the compared frames.
    shell.settleBackground();
    shell.frame(FRAME);

    // The slides end within one step of the game; from then on it stands still, so that only the
    // sparks change the frames.
    const std::vector<glm::vec3> before = positionsOf(game);
    game.slide(SlideDirection::Left);
    game.update(ENDS_EVERY_SLIDE);
    std::vector<glm::vec2> impacts;
    float cell = 0.0f;
    // Each impact's pixel and the size of one cell on screen, taken as the pixel distance of one
    // unit up from the impact; the last impact's value is kept.
    for (const Collision& slideEnd : collisionsBetween(game, before)) {
      const glm::vec3 impact(slideEnd.position);
      impacts.push_back(shell.pixelOf(impact));
      cell = glm::distance(impacts.back(), shell.pixelOf(impact + glm::vec3(0.0f, 1.0f, 0.0f)));
    }
    ASSERT_EQ(impacts.size(), 2u);
    // Five frames right after the slides show the sparks; the long frames that follow age them
    // out, giving the still image to compare with.
    constexpr int BURST_FRAMES = 5;
    std::vector<std::vector<uint8_t>> burst;
    for (int frame = 0; frame < BURST_FRAMES; ++frame) {
      shell.render(FRAME);
      burst.push_back(shell.image());
    }
    for (int frame = 0; frame < FRAMES_UNTIL_SPARKS_DIE; ++frame) {
      shell.render(LONG_FRAME);
    }
    const std::vector<uint8_t> afterwards = shell.image();

    // Only the sparks differ, and only around the impacts.
    const auto nearAnImpact = [&](glm::ivec2 pixel) {
      for (const glm::vec2& impact : impacts) {
        // A change counts as near when it lies within one and a half cells of an impact.
        if (glm::distance(glm::vec2(pixel), impact) < 1.5f * cell) {
          return true;
        }
      }
      return false;
    };
    const auto expectSparksOnly = [&](const std::vector<glm::ivec2>& changed, const std::string& what) {
      // Each comparison must find more than 100 changed pixels, and every one near an impact.
      EXPECT_GT(changed.size(), 100u) << what;
      for (const glm::ivec2& pixel : changed) {
        ASSERT_TRUE(nearAnImpact(pixel)) << what << ": a change far from the impacts at " << pixel.x << ", "
                                         << pixel.y;
      }
    };
    for (int frame = 0; frame < BURST_FRAMES; ++frame) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << " of the burst");
      expectSparksOnly(differences(shell, burst[frame], afterwards), "against the frame after the burst");
      // Consecutive burst frames must differ as well, so the sparks move from frame to frame.
      if (frame > 0) {
        expectSparksOnly(differences(shell, burst[frame - 1], burst[frame]), "against the frame before");
      }
    }
  });
}

TEST(ShellFrame, TheBackgroundOutsideTheBoxShowsWhetherTheLevelRunsIsSolvedOrFailed) {
  struct Case {
    const char* name;
    Difficulty difficulty;
    bool moveRight;
    glm::vec3 colour;  // as the game's palette gives it
    bool over;
  };
  // Running again after solved, and failed after it, show that loading a level brings back the
  // running background.
  const Case cases[] = {
      {"running", Difficulty::Easy, false, LEVEL_BACKGROUND_RGB, false},
      {"solved", Difficulty::Medium, true, SOLVED_BACKGROUND_RGB, true},
      {"running again", Difficulty::Easy, false, LEVEL_BACKGROUND_RGB, false},
      {"failed", Difficulty::Hard, true, FAILED_BACKGROUND_RGB, true},
  };
  withShell([&](ShellFrames& shell) {
    GameManager& game = *shell.game;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      game.loadLevel(c.difficulty, 1);
      if (c.moveRight) {
        game.slide(SlideDirection::Right);
        // One long frame lets the move right finish, which ends these levels.
        shell.frame(ENDS_EVERY_SLIDE);
      }
      ASSERT_EQ(game.isLevelOver(), c.over);
      shell.settleBackground();
      shell.render(FRAME);
      const std::vector<uint8_t> image = shell.image();
      // The corners lie outside the box and every text; the swapchain encodes the colour again.
      const std::vector<uint8_t> expected = {srgbByte(toSRGB(c.colour.b)), srgbByte(toSRGB(c.colour.g)),
                                             srgbByte(toSRGB(c.colour.r)), 255};
      const uint32_t right = shell.gpu.options.width - 1;
      const uint32_t bottom = shell.gpu.options.height - 1;
      for (const glm::uvec2& corner : {glm::uvec2(0, 0), glm::uvec2(right, 0), glm::uvec2(0, bottom),
                                       glm::uvec2(right, bottom)}) {
        // expectTexelNear allows for rounding in the two encodings.
        expectTexelNear(shell.gpu.texel(image, corner.x, corner.y), expected, c.name);
      }
    }
  });
}
