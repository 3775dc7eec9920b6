/*
 * Checks GameObject through its public calls: the four level factories and the box constructor,
 * the six spinning decorations made by createChildren, and the slide that moves an object and then
 * reports through its collision callback. CollisionLog, from GameTestSupport.h, records each
 * callback call so the tests can count the reports and read their arguments. The two matrix
 * helpers compare glm column-major matrices entry by entry. The slide tests also cover replacing a
 * running slide, decorations spinning in the frame that ends a slide, an empty callback, and the
 * refusal to copy or move an object while it slides.
 */
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "GameObject.h"
#include "GameTestSupport.h"

namespace {

// The float nearest 2π. It is the threshold above which a decoration's spin angle is reduced by
// one turn.
constexpr float FULL_TURN = 6.2831855f;

// Large entries must match to the bit (1 and 0.99999994 differ by one ulp); the tiny cosines and
// sines of the rotations are listed with seven digits.
void expectMatrix(const glm::mat4& actual, const float (&expected)[4][4], const std::string& label) {
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      const float want = expected[column][row];
      // Entries larger than 1e-3 and exact zeros must match bit for bit. The leftovers of
      // single-precision cosines, such as -4.371139e-8, are compared with EXPECT_FLOAT_EQ, which
      // accepts a difference of a few ulps.
      if (std::fabs(want) > 1e-3f || want == 0.0f) {
        EXPECT_EQ(actual[column][row], want) << label << " [" << column << "][" << row << "]";
      } else {
        EXPECT_FLOAT_EQ(actual[column][row], want) << label << " [" << column << "][" << row << "]";
      }
    }
  }
}

// Bit-exact comparison of all 16 entries. Use it only when the expected matrix is built with the
// same glm calls, in the same order, as the code under test.
void expectSameMatrix(const glm::mat4& actual, const glm::mat4& expected, const std::string& label) {
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(actual[column][row], expected[column][row]) << label << " [" << column << "][" << row << "]";
    }
  }
}

}  // namespace

// Each factory is given id 7 and position (1, 2, 3). All of them share one material and start
// idle. Only the Goal factory gets no decorations.
TEST(GameObjectFactories, BuildTheLevelObjectsWithTheirNamesAndDecorations) {
  struct Case {
    GameObject (*factory)(uint32_t, glm::vec3, CollisionCallback&);
    ObjectType type;
    std::string geometry, texture;
    bool movable;
    std::string decoration;  // empty: none
  };
  const Case cases[] = {
      {GameObject::Player, ObjectType::Player, "movable_base", "player_texture.dds", true, "player_deco"},
      {GameObject::MovableObstacle, ObjectType::Obstacle, "movable_base", "movable_texture.dds", true,
       "obstacle_deco"},
      {GameObject::ImmovableObstacle, ObjectType::Obstacle, "immovable_base", "immovable_texture.dds", false,
       "obstacle_deco"},
      {GameObject::Goal, ObjectType::Goal, "goal", "goal_texture.dds", false, ""},
  };
  CollisionLog log;
  for (const Case& c : cases) {
    // The factories take the callback by reference, and log outlives every object built here.
    const GameObject object = c.factory(7, {1, 2, 3}, log.callback);
    EXPECT_EQ(object.getId(), 7u) << c.geometry;
    EXPECT_EQ(object.getObjectType(), c.type) << c.texture;
    EXPECT_EQ(object.getGeometryName(), c.geometry);
    EXPECT_EQ(object.getTextureName(), c.texture);
    EXPECT_EQ(object.isMovable(), c.movable) << c.texture;
    EXPECT_FALSE(object.backFacesShouldBeCalled()) << c.texture;
    EXPECT_EQ(object.getPosition(), glm::vec3(1, 2, 3));
    const MaterialProperties& material = object.getMaterialProperties();
    // The four material scalars are packed into one vec4, so a single comparison checks them all.
    EXPECT_EQ(glm::vec4(material.ambient, material.diffuse, material.specular, material.shininess),
              glm::vec4(0.5f, 0.3f, 0.0f, 1.0f));
    EXPECT_FALSE(object.isSliding());
    const std::vector<AnimatedChild>& children = object.getAnimatedChildren();
    // A failed ASSERT returns from the whole test, so the remaining factories in the table go
    // unchecked.
    ASSERT_EQ(children.size(), c.decoration.empty() ? 0u : 6u) << c.texture;
    for (const AnimatedChild& child : children) {
      // The decorations reuse their parent's texture and take the case's decoration geometry.
      EXPECT_EQ(child.getGeometryName(), c.decoration);
      EXPECT_EQ(child.getTextureName(), c.texture);
    }
  }
}

// The box is the only object in these tests whose culling flag is set. LevelLoad checks the same
// material and position on the box that a loaded scene starts with.
TEST(GameObjectFactories, TheBoxConstructorSetsTheCullingFlag) {
  // A no-op callback is enough because the box never slides here.
  CollisionCallback none = [](glm::vec3, glm::vec3, ObjectType, bool) {};
  const GameObject box(ObjectType::Obstacle, true, 0, "box", "box_texture.dds", false, {0.4f, 0.1f, 0.0f, 8.0f},
                       {2, 2, 2}, {}, none);
  EXPECT_TRUE(box.backFacesShouldBeCalled());
  EXPECT_EQ(box.getId(), 0u);
  EXPECT_EQ(box.getMaterialProperties().shininess, 8.0f);
  EXPECT_TRUE(box.getAnimatedChildren().empty());
}

// With speed 0.7, createChildren yields six children. Child i maps local up (0,1,0) onto
// upMapsTo[i] and spins about axes[i]. Both vectors lie on the same line, but for children 2 and 3
// they point in opposite directions, so those children spin in the opposite sense about that line.
TEST(Decorations, SixPlacementsTurnUpOntoEachDirectionAndSpinAboutThatLine) {
  // Column by column, as single-precision rotations of the identity give them.
  const float expected[6][4][4] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
      {{1, 0, 0, 0}, {0, -1, -8.742278e-8f, 0}, {0, 8.742278e-8f, -1, 0}, {0, 0, 0, 1}},
      {{-4.371139e-8f, 1, 0, 0}, {-1, -4.371139e-8f, 0, 0}, {0, 0, 0.99999994f, 0}, {0, 0, 0, 1}},
      {{-4.371139e-8f, -1, 0, 0}, {1, -4.371139e-8f, 0, 0}, {0, 0, 0.99999994f, 0}, {0, 0, 0, 1}},
      {{0.99999994f, 0, 0, 0}, {0, -4.371139e-8f, 1, 0}, {0, -1, -4.371139e-8f, 0}, {0, 0, 0, 1}},
      {{0.99999994f, 0, 0, 0}, {0, -4.371139e-8f, -1, 0}, {0, 1, -4.371139e-8f, 0}, {0, 0, 0, 1}},
  };
  // The axes have length 0.5. glm::rotate normalises its axis, so only their directions matter.
  const glm::vec3 axes[6] = {{0, 0.5f, 0}, {0, -0.5f, 0}, {0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}};
  const glm::vec3 upMapsTo[6] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  const std::vector<AnimatedChild> children = GameObject::createChildren("deco", "tex.dds", 0.7f);
  ASSERT_EQ(children.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    // At angle 0 the local matrix is the placement itself.
    const glm::mat4 placement = children[i].getLocalTransformationMatrix();
    expectMatrix(placement, expected[i], "decoration " + std::to_string(i + 1));
    // A w of 0 makes this a direction, so any translation in the placement would not shift it.
    const glm::vec4 up = placement * glm::vec4(0, 1, 0, 0);
    // The tolerance absorbs the -4.371139e-8 entries of the rotated placements.
    EXPECT_NEAR(glm::length(glm::vec3(up) - upMapsTo[i]), 0.0f, 1e-6f) << i;
    // After a second of spin: the rotation about the decoration's own axis, applied after the placement.
    AnimatedChild spun = children[i];
    spun.updateRotation(1.0f);
    // One second at speed 0.7 gives an angle of 0.7. The spin matrix multiplies the placement from
    // the left, so it acts after the placement.
    expectSameMatrix(spun.getLocalTransformationMatrix(), glm::rotate(glm::mat4(1.0f), 0.7f, axes[i]) * placement,
                     "spun decoration " + std::to_string(i + 1));
  }
}

// With speed 1 each step adds exactly its value to the angle. The angle drops by one turn only
// when it is strictly above FULL_TURN, and by at most one turn per update. Example: 14 gives
// 7.7168145, which is still above a turn. The extra step of 0 then brings it to about 1.433629.
TEST(Decorations, SpinAngleDropsOneTurnOnlyWhenItPassesAFullTurn) {
  struct Case {
    std::vector<float> steps;
    float angle;
  };
  const Case cases[] = {
      {{6.0f, 0.5f}, 6.5f - FULL_TURN},  // about 0.2168145
      {{FULL_TURN}, FULL_TURN},          // exactly a turn stays
      {{7.0f}, 7.0f - FULL_TURN},
      {{14.0f}, 14.0f - FULL_TURN},      // no modulo: still above a turn
      {{14.0f, 0.0f}, (14.0f - FULL_TURN) - FULL_TURN},
  };
  const glm::vec3 axis(0, 0, 2);
  for (const Case& c : cases) {
    // An identity placement makes the local matrix the spin rotation alone.
    AnimatedChild child("deco", "tex.dds", glm::mat4(1.0f), axis, 1.0f);
    for (float step : c.steps) {
      child.updateRotation(step);
    }
    expectSameMatrix(child.getLocalTransformationMatrix(), glm::rotate(glm::mat4(1.0f), c.angle, axis),
                     "after " + testing::PrintToString(c.steps));
  }
}

TEST(GameObjectSlide, ToItsOwnPositionDoesNothing) {
  CollisionLog log;
  GameObject block = GameObject::MovableObstacle(1, {2, 0, 3}, log.callback);
  // A target equal to the current position starts no slide, so update has nothing to report.
  block.slideTo({2, 0, 3}, true);
  EXPECT_FALSE(block.isSliding());
  block.update(1.0f);
  EXPECT_TRUE(log.records.empty());
}

// A slide of 3 units along x is still running after 0.2 s and has ended by 0.4 s. On arrival the
// position snaps exactly to the target and the callback fires once with (target, start, type,
// flag). The true passed to slideTo comes back as the last argument.
TEST(GameObjectSlide, ReportsTargetAndStartOnceWhenItArrives) {
  CollisionLog log;
  GameObject player = GameObject::Player(1, {0, 1, 2}, log.callback);
  player.slideTo({3, 1, 2}, true);
  EXPECT_TRUE(player.isSliding());
  player.update(0.2f);
  EXPECT_TRUE(player.isSliding());
  EXPECT_TRUE(log.records.empty());
  EXPECT_GT(player.getPosition().x, 0.0f);
  player.update(0.2f);
  EXPECT_FALSE(player.isSliding());
  EXPECT_EQ(player.getPosition(), glm::vec3(3, 1, 2));
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].newPosition, glm::vec3(3, 1, 2));
  EXPECT_EQ(log.records[0].oldPosition, glm::vec3(0, 1, 2));
  EXPECT_EQ(log.records[0].objectType, ObjectType::Player);
  EXPECT_TRUE(log.records[0].enteredGoal);
  // A later frame after the arrival must not report the same slide again.
  player.update(1.0f);
  EXPECT_EQ(log.records.size(), 1u);
}

// The second slideTo starts from midway, not from the original start. The replaced slide is never
// reported, so a single record, with midway as its old position, appears.
TEST(GameObjectSlide, ANewSlideReplacesTheRunningOneFromWhereItStands) {
  CollisionLog log;
  GameObject block = GameObject::MovableObstacle(1, {0, 0, 0}, log.callback);
  block.slideTo({4, 0, 0}, false);
  block.update(0.2f);
  const glm::vec3 midway = block.getPosition();
  ASSERT_GT(midway.x, 0.0f);
  ASSERT_LT(midway.x, 4.0f);
  block.slideTo({midway.x, 3, 0}, true);
  block.update(0.1f);
  // Exact equality: a slide along y alone leaves the x coordinate untouched.
  EXPECT_EQ(block.getPosition().x, midway.x);
  block.update(1.0f);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].newPosition, glm::vec3(midway.x, 3, 0));
  EXPECT_EQ(log.records[0].oldPosition, midway);
  EXPECT_TRUE(log.records[0].enteredGoal);
}

TEST(GameObjectSlide, DecorationsSpinEveryFrameAlsoWhenASlideEnds) {
  CollisionLog log;
  GameObject player = GameObject::Player(1, {0, 0, 0}, log.callback);
  // Child 2 spins about (0.5, 0, 0) at 0.7 per second, as in the Decorations test.
  const glm::mat4 placement = player.getAnimatedChildren()[2].getLocalTransformationMatrix();
  player.slideTo({1, 0, 0}, false);
  player.update(0.5f);
  ASSERT_EQ(log.records.size(), 1u);
  // The frame of 0.5 s both ends the slide and turns the decoration by the full 0.5 * 0.7.
  expectSameMatrix(player.getAnimatedChildren()[2].getLocalTransformationMatrix(),
                   glm::rotate(glm::mat4(1.0f), 0.5f * 0.7f, glm::vec3(0.5f, 0, 0)) * placement, "after the slide");
}

TEST(GameObjectSlide, EmptyCallbackThrowsOutOfTheUpdateThatEndsTheSlide) {
  CollisionCallback empty;
  // A default-constructed std::function; calling it throws std::bad_function_call.
  GameObject goal = GameObject::Goal(1, {0, 0, 0}, empty);
  goal.slideTo({0, 0, 1}, false);
  // A 0.01 s frame leaves the slide running, so the callback is not invoked yet.
  EXPECT_NO_THROW(goal.update(0.01f));
  EXPECT_THROW(goal.update(1.0f), std::bad_function_call);
}

TEST(GameObjectSlide, ObjectsThatDoNotSlideCanBeCopiedAndMoved) {
  CollisionLog log;
  std::vector<GameObject> objects;
  // Twenty push_backs make the vector reallocate and relocate idle objects, which must succeed.
  for (uint32_t id = 1; id <= 20; ++id) {
    objects.push_back(GameObject::MovableObstacle(id, {0, 0, static_cast<float>(id % 5)}, log.callback));
  }
  // objects[3] has id 4 and therefore z = 4 % 5 = 4. The copy keeps the callback, so its report
  // reaches the same log, while the original stays where it was.
  GameObject copy = objects[3];
  copy.slideTo({4, 0, 4}, false);
  copy.update(1.0f);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].newPosition, glm::vec3(4, 0, 4));
  EXPECT_EQ(objects[3].getPosition(), glm::vec3(0, 0, 4));
}

// Copy construction, move construction and copy assignment of a sliding object each throw
// runtime_error with the same message.
TEST(GameObjectSlide, ASlidingObjectRefusesToBeCopiedOrMoved) {
  CollisionLog log;
  GameObject block = GameObject::MovableObstacle(1, {0, 0, 0}, log.callback);
  block.slideTo({1, 0, 0}, false);
  const auto expectRefusal = [](const std::function<void()>& relocate, const char* what) {
    try {
      relocate();
      // This is reached only when relocate returned without throwing.
      ADD_FAILURE() << what;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "A sliding GameObject cannot be copied or moved") << what;
    }
  };
  expectRefusal([&] { GameObject copy(block); }, "copy");
  expectRefusal([&] { GameObject moved(std::move(block)); }, "move");
  GameObject idle = GameObject::Goal(2, {3, 3, 3}, log.callback);
  // The assignment target is idle; it is the sliding source that triggers the refusal.
  expectRefusal([&] { idle = block; }, "assignment");
  // The original still slides and reports where it went.
  block.update(1.0f);
  // The failed move left block intact, so it still finishes its slide and reports once.
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].newPosition, glm::vec3(1, 0, 0));
}
