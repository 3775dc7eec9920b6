/*
 * Keeps a fixed table of test levels, each a name, a level in the text form levelFromText reads,
 * and the move list the literal search returns at the game's depth, empty where that search finds
 * none.
 */
#include "GameDepthLevels.h"

namespace {

// One-letter aliases keep each expected solution to a single short row; F and B are Forward and
// Backward, unrelated to the level text's cell letters.
constexpr SlideDirection R = SlideDirection::Right;
constexpr SlideDirection L = SlideDirection::Left;
constexpr SlideDirection U = SlideDirection::Up;
constexpr SlideDirection D = SlideDirection::Down;
constexpr SlideDirection F = SlideDirection::Forward;
constexpr SlideDirection B = SlideDirection::Backward;

}  // namespace

// The vector is a function-local static: built on the first call, with initialisation the language
// makes thread-safe, and every later call returns a reference to the same object.
const std::vector<DepthLevel>& gameDepthLevels() {
  static const std::vector<DepthLevel> LEVELS = {
      {"shipped-style, 8 moves", R"(
--II-
-----
-----
-----
--II-

--I--
-----
I---I
I-II-
III-I

--I-I
II---
I-I--
---I-
I----

-IIIP
I----
-----
---I-
----I

--II-
-I---
-GI-I
---I-
-II--
)",
       {B, U, F, D, L, B, L, D}},
      {"shipped-style, 9 moves", R"(
-M--I
-MI-I
-----
--IM-
IMM--

--I--
M-I--
MI-MM
MIIII
-I---

-----
GIM--
-I--I
-IMM-
---IM

II-MI
II-M-
---I-
-M---
MI--M

M---I
II---
-I--M
---IP
--I-I
)",
       {B, U, R, D, B, L, B, U, F}},
      {"shipped-style, 10 moves", R"(
M----
I--I-
M--M-
-M--M
I--MI

M-M--
-I---
-M--I
M--I-
-I--I

-M---
----I
--G-M
---P-
M--M-

MMI--
II-I-
---II
IMM--
----I

-IMM-
--IMM
I-M-I
-M-IM
MIM-I
)",
       {B, L, U, B, L, B, R, U, L, F}},
      // On the way the player stands three coordinates away from every line into the goal with
      // four moves left.
      {"10 moves, far from the goal's lines", R"(
-----
-----
-----
I----
-----

I----
I-II-
---I-
-I--I
-----

-I---
-----
-----
-----
-----

II---
---I-
----I
---IG
-----

-----
-----
P-I--
-----
-----
)",
       {R, U, F, D, B, R, D, B, R, F}},
      {"unsolvable, crowded", R"(
-II-I
-I--M
-I--I
-M---
-M---

-IM--
M-M--
---II
--I--
----I

-I-II
MI---
-----
---II
--MIP

-IM--
---MI
II--G
-----
M--II

I-M-I
-MI--
---I-
-I---
II---
)",
       {}},
      {"unsolvable, the slowest found", R"(
-II-M
-I--M
-I--I
----M
-MMI-

-MM--
M-M--
---II
-II--
M-I-I

-M-II
MII--
-I---
---II
---IP

-IM--
--M-I
I--IG
----I
MM-II

M-M-I
--I--
-I-I-
MI---
-II-I
)",
       {}},
      {"unsolvable, goal walled in", R"(
--IM-
-M-IM
M--I-
--I-I
M---I

--I-M
-IIMM
-----
MI---
I--I-

II-I-
M-MMM
-II--
I-I--
-III-

-I-I-
I-I--
-M-II
P-I-I
M-MII

M--M-
--III
I-III
I-I-I
---IG
)",
       {}},
  };
  return LEVELS;
}
