// The particle compute shader on a real device, dispatched as the renderer does, (4, 1, 1) over
// 1000 particles, 125 collision records and the counter: bursts at fresh records, records cleared,
// particles moved, kept inside the box and faded out, and nothing touched past the particle count.

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "RenderRecords.h"
#include "ShaderDevice.h"

namespace {

// The inside of the level box.
constexpr float BOX_MIN = -0.5f;
// Together with BOX_MIN, the bound every live particle must keep on each axis.
constexpr float BOX_MAX = 4.5f;
// Slack for float comparisons of positions and ages.
constexpr float TOLERANCE = 1e-4f;

// The renderer's compute set-up around "assets/shaders/particles.comp", with host-visible buffers.
class ParticleSimulation {
 public:
  // Creates the four buffers, then the descriptor layout, pool and set, writes the buffers into
  // the set and builds the pipeline on the layout; the layout must exist before the set and the
  // pipeline that use it.
  explicit ParticleSimulation(DeviceFixture& gpu) : gpu_(gpu) {
    // Particles as their type default-constructs them; the burst test's counter check expects none
    // of them to be alive before a record is placed.
    const std::vector<Particle> initial(PARTICLE_COUNT);
    // Value-initialised records are all zero, so none carries the fresh flag.
    const std::vector<CollisionRecord> noRecords(COLLISION_RECORD_COUNT, CollisionRecord{});
    const uint32_t zero = 0;
    constexpr VkBufferUsageFlags STORAGE = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    particles_ = gpu.createHostBuffer(sizeof(Particle) * PARTICLE_COUNT, STORAGE, initial.data());
    collisions_ = gpu.createHostBuffer(sizeof(CollisionRecord) * COLLISION_RECORD_COUNT, STORAGE, noRecords.data());
    counter_ = gpu.createHostBuffer(sizeof(uint32_t), STORAGE, &zero);
    // Left without data; step writes it before each dispatch.
    uniforms_ = gpu.createHostBuffer(sizeof(ComputeUniforms), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);

    setLayout_ = createSetLayout(gpu.device, particleComputeBindings());
    pool_ = createDescriptorPool(gpu.device);
    set_ = allocDescriptorSet(gpu.device, pool_, setLayout_);
    writeParticleDescriptorSetComp(gpu.device, set_, uniforms_.buffer, particles_.buffer, collisions_.buffer,
                                   counter_.buffer);
    pipeline_ = createComputePipeline(gpu.device, setLayout_);
  }

  // Tears down in reverse order of creation: the pipeline, then the pool, which frees the set,
  // then the layout, then the buffers. It must run while the device still exists.
  ~ParticleSimulation() {
    destroyComputePipeline(gpu_.device, pipeline_);
    vkDestroyDescriptorPool(gpu_.device, pool_, nullptr);
    vkDestroyDescriptorSetLayout(gpu_.device, setLayout_, nullptr);
    for (HostBuffer* buffer : {&particles_, &collisions_, &counter_, &uniforms_}) {
      gpu_.destroyHostBuffer(*buffer);
    }
  }

  // A copy would destroy the same handles a second time.
  ParticleSimulation(const ParticleSimulation&) = delete;
  ParticleSimulation& operator=(const ParticleSimulation&) = delete;

  // Tests write these mappings before a step and read them after it, never during one.
  Particle* particles() { return static_cast<Particle*>(particles_.mapped); }
  // A copy of all particles, so later comparisons see the state before a step.
  std::vector<Particle> snapshot() { return std::vector<Particle>(particles(), particles() + PARTICLE_COUNT); }
  CollisionRecord* collisions() { return static_cast<CollisionRecord*>(collisions_.mapped); }
  // How many particles the shader has spawned; it starts at zero, and the tests compare it with
  // what a single step spawned.
  uint32_t counter() const { return *static_cast<const uint32_t*>(counter_.mapped); }

  // One frame of the renderer's compute work.
  void step(float frameTime, int32_t particleCount = PARTICLE_COUNT) {
    ComputeUniforms uniforms;
    uniforms.frameTime = frameTime;
    uniforms.particleCount = particleCount;
    // The uniforms are written before the dispatch is recorded and submitted, so the shader sees
    // this frame's values.
    std::memcpy(uniforms_.mapped, &uniforms, sizeof uniforms);
    gpu_.submitAndWait([&](VkCommandBuffer commandBuffer) { recordParticleDispatch(commandBuffer, pipeline_, set_); });
  }

 private:
  DeviceFixture& gpu_;
  HostBuffer particles_;
  HostBuffer collisions_;
  HostBuffer counter_;
  HostBuffer uniforms_;
  VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  ComputePipeline pipeline_;
};

// Runs the body on a fresh device and simulation; the whole run must give no validation report.
void withSimulation(const std::function<void(ParticleSimulation&)>& body) {
  // Created before the device, so it gathers reports from creation through destruction.
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    // A fatal assertion returns from this function, skipping the body when the framework fails.
    ASSERT_TRUE(gpu.initFramework());
    {
      // The inner scope destroys the simulation's Vulkan objects before baxDestroyFramework runs.
      ParticleSimulation simulation(gpu);
      body(simulation);
    }
    baxDestroyFramework();
  }
  // Any report text at all fails the test.
  EXPECT_EQ(capture.reports(), "");
}

// Positive energy is the only sign of life the tests use.
bool alive(const Particle& p) { return p.energy > 0.0f; }

// Compares raw bytes, so any change to any field shows, the padding included.
bool sameBytes(const Particle& a, const Particle& b) { return std::memcmp(&a, &b, sizeof(Particle)) == 0; }

// Indices come in ascending order, so the results of two calls can be compared as vectors.
std::vector<uint32_t> aliveIndices(ParticleSimulation& simulation) {
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < PARTICLE_COUNT; ++i) {
    if (alive(simulation.particles()[i])) {
      indices.push_back(i);
    }
  }
  return indices;
}

// Per axis, inside the box plus TOLERANCE.
void expectInsideTheBox(const Particle& p) {
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_GE(p.position[axis], BOX_MIN - TOLERANCE);
    EXPECT_LE(p.position[axis], BOX_MAX + TOLERANCE);
  }
}

}  // namespace

TEST(ParticleCompute, AFreshRecordBecomesABurstOnTheFaceThatHitAndIsCleared) {
  withSimulation([](ParticleSimulation& simulation) {
    // A block that slid in +x and stopped at cell (4, 2, 3): its leading face lies at x = 4.5.
    const glm::vec3 impact(4.5f, 2.0f, 3.0f);
    // Back against the slide is -x, away from the obstacle.
    const glm::vec3 back(-1.0f, 0.0f, 0.0f);
    simulation.collisions()[0] = freshCollision(impact, back);
    const std::vector<Particle> before = simulation.snapshot();
    // A zero frame time leaves each spawned particle where it was placed, so positions can be
    // checked right on the face.
    simulation.step(0.0f);

    // The record must come back with its flag cleared, so that it bursts only once.
    EXPECT_EQ(simulation.collisions()[0].fresh, 0);
    const std::vector<uint32_t> burst = aliveIndices(simulation);
    EXPECT_GT(burst.size(), 8u);
    // Only spawned particles are alive, so the counter must equal their number.
    EXPECT_EQ(simulation.counter(), burst.size());
    int up = 0, down = 0, towards = 0, away = 0;
    for (uint32_t i = 0; i < PARTICLE_COUNT; ++i) {
      const Particle& p = simulation.particles()[i];
      if (!alive(p)) {
        // Particles not used by the burst must be left byte for byte.
        EXPECT_TRUE(sameBytes(p, before[i])) << i;
        continue;
      }
      SCOPED_TRACE(i);
      EXPECT_NEAR(p.position.x, impact.x, TOLERANCE);  // on the face
      // The burst spreads over the face, within half a unit of the impact in y and z.
      EXPECT_LE(std::abs(p.position.y - impact.y), 0.5f);
      EXPECT_LE(std::abs(p.position.z - impact.z), 0.5f);
      EXPECT_EQ(p.color, DUST_COLOR);
      EXPECT_EQ(p.energy, 1.0f);
      EXPECT_GT(p.lifetime, 0.0f);
      EXPECT_GT(glm::dot(glm::vec3(p.velocity), back), 0.0f);  // never into the obstacle
      // Counts the signs of the velocity along the face's two axes, y and z.
      up += p.velocity.y > 0.0f;
      down += p.velocity.y < 0.0f;
      towards += p.velocity.z > 0.0f;
      away += p.velocity.z < 0.0f;
    }
    // A spray along the face, in every direction of it.
    EXPECT_GT(up, 0);
    EXPECT_GT(down, 0);
    EXPECT_GT(towards, 0);
    EXPECT_GT(away, 0);
  });
}

TEST(ParticleCompute, RecordsWithoutTheFlagSpawnNothing) {
  withSimulation([](ParticleSimulation& simulation) {
    for (uint32_t r = 0; r < COLLISION_RECORD_COUNT; ++r) {
      // Every record gets a valid impact and direction, so the missing flag alone must keep it
      // from bursting.
      simulation.collisions()[r] = freshCollision(glm::vec3(2.0f), glm::vec3(0.0f, 1.0f, 0.0f));
      simulation.collisions()[r].fresh = 0;
    }
    const std::vector<Particle> before = simulation.snapshot();
    // A non-zero frame time, so even a moved particle would show; no particle is alive, so nothing
    // may change.
    simulation.step(0.016f);
    for (uint32_t i = 0; i < PARTICLE_COUNT; ++i) {
      EXPECT_TRUE(sameBytes(simulation.particles()[i], before[i])) << i;
    }
    EXPECT_EQ(simulation.counter(), 0u);
  });
}

TEST(ParticleCompute, EveryFreshRecordGetsABurstOfItsOwn) {
  withSimulation([](ParticleSimulation& simulation) {
    // Records anywhere in the buffer, the first and the last included, far apart from each other.
    const std::vector<std::pair<uint32_t, glm::vec3>> records = {
        {0, {0.5f, 0.0f, 0.0f}}, {1, {4.0f, 0.5f, 4.0f}}, {2, {0.0f, 4.0f, 2.5f}}, {124, {3.5f, 2.0f, 0.0f}}};
    for (const auto& [index, impact] : records) {
      simulation.collisions()[index] = freshCollision(impact, glm::vec3(-1.0f, 0.0f, 0.0f));
    }
    simulation.step(0.0f);

    std::vector<uint32_t> perRecord(records.size(), 0);
    const std::vector<uint32_t> spawned = aliveIndices(simulation);
    for (uint32_t i : spawned) {
      // Each alive particle must lie within 0.75 of exactly one impact; the impacts are all more
      // than 1.5 apart, so a second match means a particle between records.
      int nearest = -1;
      for (std::size_t r = 0; r < records.size(); ++r) {
        if (glm::distance(glm::vec3(simulation.particles()[i].position), records[r].second) < 0.75f) {
          EXPECT_EQ(nearest, -1) << i;
          nearest = static_cast<int>(r);
        }
      }
      ASSERT_NE(nearest, -1) << "particle " << i << " is near no record";
      ++perRecord[nearest];
    }
    for (std::size_t r = 0; r < records.size(); ++r) {
      EXPECT_EQ(simulation.collisions()[records[r].first].fresh, 0) << records[r].first;
      EXPECT_GT(perRecord[r], 0u) << records[r].first;
      // Each burst must be as large as the first record's, so all bursts are the same size.
      EXPECT_EQ(perRecord[r], perRecord[0]) << records[r].first;
    }
    EXPECT_EQ(simulation.counter(), spawned.size());
  });
}

TEST(ParticleCompute, ParticlesMoveFallStayInTheBoxAndFadeUntilTheyDie) {
  withSimulation([](ParticleSimulation& simulation) {
    // Two bursts: one off a wall at mid height, one off the floor, which the dust falls back onto.
    const glm::vec3 wallImpact(-0.5f, 2.0f, 2.0f);
    // A wall burst on the box's -x face, pushing back into the box along +x.
    simulation.collisions()[0] = freshCollision(wallImpact, glm::vec3(1.0f, 0.0f, 0.0f));
    // A floor burst at y = -0.5, pushing up.
    simulation.collisions()[1] = freshCollision(glm::vec3(2.0f, -0.5f, 2.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    simulation.step(0.0f);
    const std::vector<uint32_t> spawned = aliveIndices(simulation);
    std::vector<uint32_t> offTheWall;
    for (uint32_t i : spawned) {
      // After the zero-time step, particles still sit on their faces; only the wall burst lies at
      // x = -0.5, since the floor burst is centred at x = 2.
      if (simulation.particles()[i].position.x < wallImpact.x + TOLERANCE) {
        offTheWall.push_back(i);
      }
    }
    ASSERT_FALSE(offTheWall.empty());

    constexpr float FRAME = 1.0f / 60.0f;
    constexpr int MAX_FRAMES = 600;  // ten seconds
    int frame = 0;
    // Runs until every particle is dead or 600 frames pass, recounting the living before each
    // frame.
    for (; frame < MAX_FRAMES && !aliveIndices(simulation).empty(); ++frame) {
      const std::vector<Particle> before = simulation.snapshot();
      simulation.step(FRAME);
      for (uint32_t i : spawned) {
        const Particle& p = simulation.particles()[i];
        // Both records were consumed by the first step, so a particle dead at the frame's start
        // may not be revived or touched.
        if (!alive(before[i])) {
          EXPECT_TRUE(sameBytes(p, before[i])) << "a dead particle changed: " << i;
          continue;
        }
        SCOPED_TRACE(i);
        // A living particle must age by exactly one frame, lose energy and move while staying
        // inside the box.
        EXPECT_NEAR(p.age, before[i].age + FRAME, TOLERANCE);
        EXPECT_LT(p.energy, before[i].energy);
        EXPECT_NE(glm::vec3(p.position), glm::vec3(before[i].position));
        expectInsideTheBox(p);
      }
      // Half a second in, at 60 frames per second, the wall particles' mean height must have
      // dropped below the impact at y = 2.
      if (frame == 30) {
        float height = 0.0f;
        for (uint32_t i : offTheWall) {
          height += simulation.particles()[i].position.y;
        }
        EXPECT_LT(height / static_cast<float>(offTheWall.size()), wallImpact.y) << "the dust does not fall";
      }
    }
    // Reaching MAX_FRAMES means the loop ended with particles still alive.
    EXPECT_LT(frame, MAX_FRAMES) << "particles still alive after ten seconds";
  });
}

TEST(ParticleCompute, AStalledFrameMovesTheParticlesByOneShortStepOnly) {
  withSimulation([](ParticleSimulation& simulation) {
    // A burst from the ceiling at y = 4.5, pushing down.
    simulation.collisions()[0] = freshCollision(glm::vec3(2.0f, 4.5f, 2.0f), glm::vec3(0.0f, -1.0f, 0.0f));
    simulation.step(0.0f);
    const std::vector<uint32_t> spawned = aliveIndices(simulation);
    simulation.step(10.0f);  // a level load that took ten seconds
    // The same particles are alive after the stall, so it may neither kill nor spawn any.
    EXPECT_EQ(aliveIndices(simulation), spawned);
    for (uint32_t i : spawned) {
      const Particle& p = simulation.particles()[i];
      EXPECT_GT(p.age, 0.0f);
      // An age of at most 0.1 after a 10-second frame requires the step to be capped, which also
      // keeps the particles inside the box.
      EXPECT_LE(p.age, 0.1f);
      expectInsideTheBox(p);
    }
  });
}

TEST(ParticleCompute, NothingPastTheParticleCountIsTouched) {
  withSimulation([](ParticleSimulation& simulation) {
    // Only the first 300 particles are in range for this step.
    constexpr int32_t COUNT = 300;
    // Every particle is made alive and moving, so any particle the shader touches will differ from
    // its snapshot.
    for (uint32_t i = 0; i < PARTICLE_COUNT; ++i) {
      Particle& p = simulation.particles()[i];
      p.position = glm::vec4(2.0f, 2.0f, 2.0f, 1.0f);
      p.velocity = glm::vec4(0.5f, 0.0f, 0.0f, 0.0f);
      p.lifetime = 100.0f;
      p.energy = 1.0f;
    }
    // One fresh record, whose burst must land within the first 300 particles.
    simulation.collisions()[0] = freshCollision(glm::vec3(1.0f, 1.0f, 1.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const std::vector<Particle> before = simulation.snapshot();
    simulation.step(0.02f, COUNT);

    EXPECT_EQ(simulation.collisions()[0].fresh, 0);
    int spawned = 0;
    for (uint32_t i = 0; i < PARTICLE_COUNT; ++i) {
      const Particle& p = simulation.particles()[i];
      if (i >= static_cast<uint32_t>(COUNT)) {
        EXPECT_TRUE(sameBytes(p, before[i])) << i;
      } else {
        EXPECT_FALSE(sameBytes(p, before[i])) << "not advanced: " << i;
        // A particle spawned in this dispatch has an age of exactly zero, while one that only
        // moved has aged by the 0.02 step.
        spawned += p.age == 0.0f;
      }
    }
    // The counter must match the spawned particles, all of which lie below COUNT.
    EXPECT_EQ(static_cast<uint32_t>(spawned), simulation.counter());
    EXPECT_GT(spawned, 0);
  });
}
