#include "LevelSolver.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

// The search runs on bit sets of the 125 cells (bit x * 25 + y * 5 + z), so that one move is a few
// shifts; it goes breadth first, meets every state once however many move orders lead to it, and
// drops the states from which a player cannot reach a goal within the moves left.

namespace {

__extension__ typedef unsigned __int128 Cells;

constexpr Cells ALL_CELLS = (Cells(1) << SOLVER_GRID_CELLS) - 1;
constexpr int DIRECTION_COUNT = 6;
constexpr SlideDirection SEARCH_ORDER[DIRECTION_COUNT] = {SlideDirection::Right, SlideDirection::Left,
                                                          SlideDirection::Up,    SlideDirection::Down,
                                                          SlideDirection::Forward, SlideDirection::Backward};

Cells cellBit(int index) { return Cells(1) << index; }

int indexOfDirection(SlideDirection direction) { return static_cast<int>(direction); }

// One direction as a shift of the bit set.
struct Shift {
  int distance;       // between a cell and its neighbour in the direction
  bool towardsHigher;  // the neighbour has the higher index
  Cells canStep;      // cells that have such a neighbour
};

constexpr int AXIS_STRIDE[3] = {GRID_SIZE * GRID_SIZE, GRID_SIZE, 1};

int coordinateOf(int cell, int axis) { return cell / AXIS_STRIDE[axis] % GRID_SIZE; }

Shift shiftOf(SlideDirection direction) {
  const GridStep step = gridStepOf(direction);
  Shift shift{AXIS_STRIDE[step.axis], step.step > 0, 0};
  for (int cell = 0; cell < SOLVER_GRID_CELLS; ++cell) {
    const int next = coordinateOf(cell, step.axis) + step.step;
    if (next >= 0 && next < GRID_SIZE) {
      shift.canStep |= cellBit(cell);
    }
  }
  return shift;
}

const Shift& shiftFor(SlideDirection direction) {
  static const Shift SHIFTS[DIRECTION_COUNT] = {
      shiftOf(SlideDirection::Right), shiftOf(SlideDirection::Left),    shiftOf(SlideDirection::Up),
      shiftOf(SlideDirection::Down),  shiftOf(SlideDirection::Forward), shiftOf(SlideDirection::Backward)};
  return SHIFTS[indexOfDirection(direction)];
}

Cells stepForward(Cells cells, const Shift& shift) {
  cells &= shift.canStep;
  return shift.towardsHigher ? cells << shift.distance : cells >> shift.distance;
}

Cells stepBack(Cells cells, const Shift& shift) {
  return shift.towardsHigher ? cells >> shift.distance : cells << shift.distance;
}

// The blocks that move.
struct Board {
  Cells players = 0;
  Cells obstacles = 0;

  bool operator==(const Board& other) const { return players == other.players && obstacles == other.obstacles; }
};

// The cells that never move while a branch goes on: a goal entry ends it.
struct Layout {
  Cells immovable = 0;
  Cells goals = 0;

  bool operator==(const Layout& other) const { return immovable == other.immovable && goals == other.goals; }
};

void readGrid(const SolverGrid& grid, Board& board, Layout& layout) {
  board = Board{};
  layout = Layout{};
  for (int i = 0; i < SOLVER_GRID_CELLS; ++i) {
    switch (grid.cells[i]) {
      case SolverObjectType::Player:
        board.players |= cellBit(i);
        break;
      case SolverObjectType::MovableObstacle:
        board.obstacles |= cellBit(i);
        break;
      case SolverObjectType::ImmovableObstacle:
        layout.immovable |= cellBit(i);
        break;
      case SolverObjectType::Goal:
        layout.goals |= cellBit(i);
        break;
      case SolverObjectType::Empty:
        break;
    }
  }
}

void writeGrid(const Board& board, const Layout& layout, SolverGrid& grid) {
  for (int i = 0; i < SOLVER_GRID_CELLS; ++i) {
    const Cells bit = cellBit(i);
    SolverObjectType kind = SolverObjectType::Empty;
    if (board.players & bit) {
      kind = SolverObjectType::Player;
    } else if (board.obstacles & bit) {
      kind = SolverObjectType::MovableObstacle;
    } else if (layout.immovable & bit) {
      kind = SolverObjectType::ImmovableObstacle;
    } else if (layout.goals & bit) {
      kind = SolverObjectType::Goal;
    }
    grid.cells[i] = kind;
  }
}

int lowestIndex(Cells cells) {
  const auto low = static_cast<uint64_t>(cells);
  return low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(static_cast<uint64_t>(cells >> 64));
}

// With several goals entered in one move, the entry whose block the sweep visits last decides.
// A goal's block is the first one behind it on its line: only empty cells lie between them.
int lastEntryInVisitingOrder(const Board& before, const Board& after, Cells entered, SlideDirection direction) {
  const Shift& shift = shiftFor(direction);
  const Cells blocksBefore = before.players | before.obstacles;
  // The sweep visits the cells by falling index when it moves towards higher ones, else by rising index.
  int decidingOrigin = -1;
  int result = SLIDE_NO_GOAL;
  while (entered) {
    const int goal = lowestIndex(entered);
    entered &= entered - 1;
    Cells behind = cellBit(goal);
    do {
      behind = stepBack(behind, shift);
    } while (!(behind & blocksBefore));
    const int origin = lowestIndex(behind);
    const bool later = decidingOrigin < 0 || (shift.towardsHigher ? origin < decidingOrigin : origin > decidingOrigin);
    if (later) {
      decidingOrigin = origin;
      result = (after.players & cellBit(goal)) ? SLIDE_PLAYER_IN_GOAL : SLIDE_OBSTACLE_IN_GOAL;
    }
  }
  return result;
}

// Every block steps on while the cell ahead is empty; one that steps into a goal stays there. All
// blocks step together, which ends where the sweep of the movement grid ends, front blocks first.
int slide(Board& board, const Layout& layout, SlideDirection direction, bool& changed) {
  const Shift& shift = shiftFor(direction);
  const Board before = board;
  Cells inGoal = 0;
  while (true) {
    const Cells blocks = board.players | board.obstacles;
    const Cells open = ALL_CELLS & ~(blocks | layout.immovable);
    const Cells targets = stepForward(blocks & ~inGoal, shift) & open;
    if (!targets) {
      break;
    }
    const Cells sources = stepBack(targets, shift);
    const Cells players = board.players & sources;
    const Cells obstacles = board.obstacles & sources;
    board.players = (board.players & ~players) | stepForward(players, shift);
    board.obstacles = (board.obstacles & ~obstacles) | stepForward(obstacles, shift);
    inGoal |= targets & layout.goals;
  }
  changed = (board.players | board.obstacles) != (before.players | before.obstacles);
  if (!inGoal) {
    return SLIDE_NO_GOAL;
  }
  if (!(inGoal & (inGoal - 1))) {
    return (board.players & inGoal) ? SLIDE_PLAYER_IN_GOAL : SLIDE_OBSTACLE_IN_GOAL;
  }
  return lastEntryInVisitingOrder(before, board, inGoal, direction);
}

// A node of the search is a board together with the axis of the move that led to it, which
// decides the moves allowed next; the start has no such axis.
constexpr int NO_MOVE = -1;

struct Node {
  Board board;
  uint32_t parent;
  int8_t lastMove;  // NO_MOVE at the start
};

uint64_t hashOf(const Board& board, int axisSlot) {
  const uint64_t words[4] = {static_cast<uint64_t>(board.players), static_cast<uint64_t>(board.players >> 64),
                             static_cast<uint64_t>(board.obstacles), static_cast<uint64_t>(board.obstacles >> 64)};
  uint64_t h = static_cast<uint64_t>(axisSlot);
  for (uint64_t word : words) {
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
  }
  // The final mix of MurmurHash3: every input bit reaches the low bits that pick the slot.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// The nodes reached so far, as indices into the node list, open addressing. Each slot keeps the
// upper half of the node's hash, so that a probe rarely has to look at the node itself.
class VisitedNodes {
 public:
  void clear() {
    slots.assign(INITIAL_CAPACITY, Slot{});
    used = 0;
  }

  // Adds the node unless an equal one is there; false when it was there already.
  bool insert(const std::vector<Node>& nodes, uint32_t index, int axisSlot, const int8_t* slotOfMove) {
    if (2 * (used + 1) > slots.size()) {
      grow();
    }
    const size_t mask = slots.size() - 1;
    const Board& board = nodes[index].board;
    const uint64_t hash = hashOf(board, axisSlot);
    const auto tag = static_cast<uint32_t>(hash >> 32);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot slot = slots[at];
      if (slot.index == EMPTY) {
        slots[at] = Slot{index, tag, static_cast<uint32_t>(hash)};
        ++used;
        return true;
      }
      if (slot.tag == tag && nodes[slot.index].board == board && slotOf(nodes[slot.index], slotOfMove) == axisSlot) {
        return false;
      }
    }
  }

  static int slotOf(const Node& node, const int8_t* slotOfMove) {
    return node.lastMove == NO_MOVE ? 0 : slotOfMove[node.lastMove];
  }

 private:
  static constexpr size_t INITIAL_CAPACITY = 1 << 12;
  static constexpr uint32_t EMPTY = UINT32_MAX;

  struct Slot {
    uint32_t index = EMPTY;
    uint32_t tag = 0;  // upper half of the hash
    uint32_t low = 0;  // lower half, to place the slot again when the table grows
  };

  void grow() {
    std::vector<Slot> old(2 * slots.size());
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.index != EMPTY) {
        size_t at = slot.low & mask;
        while (slots[at].index != EMPTY) {
          at = (at + 1) & mask;
        }
        slots[at] = slot;
      }
    }
  }

  std::vector<Slot> slots;
  size_t used = 0;
};

constexpr unsigned NEVER = UINT_MAX;

// A lower bound of the moves that bring a player into a goal. Before its last move the player
// stands on an entry cell: on a line through a goal with no immovable block between. Every move
// changes one coordinate of a block, so a player that differs from every entry cell in k
// coordinates needs k + 1 moves at least; on an entry cell it needs one more when it came along
// the entry's axis, which may not follow itself directly.
class GoalDistance {
 public:
  explicit GoalDistance(const Layout& layout) {
    for (int goal = 0; goal < SOLVER_GRID_CELLS; ++goal) {
      if (layout.goals & cellBit(goal)) {
        addEntriesOf(goal, layout.immovable);
      }
    }
    const Cells entries = entryAlong[0] | entryAlong[1] | entryAlong[2];
    for (int cell = 0; cell < SOLVER_GRID_CELLS; ++cell) {
      int fewest = 3;
      for (int entry = 0; entry < SOLVER_GRID_CELLS; ++entry) {
        if (entries & cellBit(entry)) {
          int differing = 0;
          for (int axis = 0; axis < 3; ++axis) {
            differing += coordinateOf(cell, axis) != coordinateOf(entry, axis);
          }
          fewest = std::min(fewest, differing);
        }
      }
      if (fewest == 1) {
        oneAway |= cellBit(cell);
      } else if (fewest == 2) {
        twoAway |= cellBit(cell);
      } else if (fewest == 3 && entries) {
        threeAway |= cellBit(cell);
      }
    }
  }

  // `lastAxis` is that of the move that led to the board, -1 for none.
  unsigned atLeast(Cells players, int lastAxis) const {
    for (int axis = 0; axis < 3; ++axis) {
      if (axis != lastAxis && (players & entryAlong[axis])) {
        return 1;
      }
    }
    if ((lastAxis >= 0 && (players & entryAlong[lastAxis])) || (players & oneAway)) {
      return 2;
    }
    if (players & twoAway) {
      return 3;
    }
    return (players & threeAway) ? 4 : NEVER;
  }

 private:
  void addEntriesOf(int goal, Cells immovable) {
    for (SlideDirection direction : SEARCH_ORDER) {
      const Shift& shift = shiftFor(direction);
      const int axis = gridStepOf(direction).axis;
      for (Cells cell = stepForward(cellBit(goal), shift); cell && !(cell & immovable);
           cell = stepForward(cell, shift)) {
        entryAlong[axis] |= cell;
      }
    }
  }

  Cells entryAlong[3] = {0, 0, 0};  // entry cells by the axis of the move into the goal
  Cells oneAway = 0;
  Cells twoAway = 0;
  Cells threeAway = 0;
};

}  // namespace

// Breadth first, one layer of nodes per move, each node expanded once. A layer lists its nodes in
// the order of their first shortest move sequences, so the first solving move met is the first of
// the shortest solutions. Asked again for more moves from the same start, it goes on from the
// layers it has. A node from which no solution fits within `mostMoves` is dropped.
class LevelSolver::Search {
 public:
  Search(const std::map<SlideDirection, SlideDirection>& oppositeDirection, unsigned mostMoves)
      : mostMoves(mostMoves) {
    for (SlideDirection direction : SEARCH_ORDER) {
      const int d = indexOfDirection(direction);
      exclusionAfter[d] = (1u << d) | (1u << indexOfDirection(oppositeDirection.at(direction)));
      slotOfMove[d] = static_cast<int8_t>(1 + gridStepOf(direction).axis);
    }
  }

  // `lastMove` led to `start` (NO_MOVE for none) and rules out itself and its opposite next.
  // At most min(maxMoves, mostMoves) moves.
  bool solve(const Board& start, const Layout& layout, int lastMove, unsigned maxMoves,
             std::vector<SlideDirection>& solution) {
    maxMoves = std::min(maxMoves, mostMoves);
    if (nodes.empty() || !(nodes[0].board == start) || nodes[0].lastMove != lastMove ||
        !(currentLayout == layout)) {
      restart(start, layout, lastMove);
    }
    while (!solved && layerStarts.size() - 1 <= maxMoves && expandLastLayer()) {
    }
    if (!solved || solutionLength > maxMoves) {
      return false;
    }
    solution.assign(solutionLength, SlideDirection::Right);
    solution.back() = solvingMove;
    for (uint32_t at = solvingNode, i = solutionLength - 1; at != 0; at = nodes[at].parent) {
      solution[--i] = static_cast<SlideDirection>(nodes[at].lastMove);
    }
    return true;
  }

 private:
  void restart(const Board& start, const Layout& layout, int lastMove) {
    currentLayout = layout;
    goalDistance = GoalDistance(layout);
    nodes.assign(1, Node{start, 0, static_cast<int8_t>(lastMove)});
    layerStarts.assign({0, 1});
    visited.clear();
    visited.insert(nodes, 0, VisitedNodes::slotOf(nodes[0], slotOfMove), slotOfMove);
    solved = false;
  }

  // Tries every allowed move of the last layer's nodes and lists the new nodes as the next layer;
  // false when there was nothing to expand.
  bool expandLastLayer() {
    const uint32_t first = layerStarts[layerStarts.size() - 2];
    const uint32_t end = layerStarts.back();
    if (first == end) {
      return false;
    }
    const unsigned depth = static_cast<unsigned>(layerStarts.size() - 1);
    for (uint32_t at = first; at < end; ++at) {
      const unsigned exclusion = nodes[at].lastMove == NO_MOVE ? 0u : exclusionAfter[nodes[at].lastMove];
      for (SlideDirection direction : SEARCH_ORDER) {
        const int d = indexOfDirection(direction);
        if (exclusion & (1u << d)) {
          continue;
        }
        Board next = nodes[at].board;
        bool changed = false;
        const int result = slide(next, currentLayout, direction, changed);
        if (result == SLIDE_PLAYER_IN_GOAL) {
          solved = true;
          solvingNode = at;
          solvingMove = direction;
          solutionLength = depth;
          return true;
        }
        if (!changed || result == SLIDE_OBSTACLE_IN_GOAL) {
          continue;
        }
        if (goalDistance.atLeast(next.players, slotOfMove[d] - 1) > mostMoves - depth) {
          continue;
        }
        nodes.push_back(Node{next, at, static_cast<int8_t>(d)});
        if (!visited.insert(nodes, static_cast<uint32_t>(nodes.size() - 1), slotOfMove[d], slotOfMove)) {
          nodes.pop_back();
        }
      }
    }
    layerStarts.push_back(static_cast<uint32_t>(nodes.size()));
    return true;
  }

  unsigned exclusionAfter[DIRECTION_COUNT] = {};
  int8_t slotOfMove[DIRECTION_COUNT] = {};
  unsigned mostMoves;
  Layout currentLayout;
  GoalDistance goalDistance{Layout{}};
  std::vector<Node> nodes;             // every layer, one after the other
  std::vector<uint32_t> layerStarts;   // where each layer begins, then the end of the last
  VisitedNodes visited;
  bool solved = false;
  uint32_t solvingNode = 0;
  SlideDirection solvingMove = SlideDirection::Right;
  unsigned solutionLength = 0;
};

LevelSolver::LevelSolver()
    : oppositeDirection{{SlideDirection::Right, SlideDirection::Left},   {SlideDirection::Left, SlideDirection::Right},
                        {SlideDirection::Up, SlideDirection::Down},      {SlideDirection::Down, SlideDirection::Up},
                        {SlideDirection::Forward, SlideDirection::Backward},
                        {SlideDirection::Backward, SlideDirection::Forward}} {}

std::vector<SlideDirection> LevelSolver::findOptimalSolution_ID(std::vector<GameObject*> objects, uint32_t maxDepth,
                                                               bool& found) {
  // One search for all depths: each depth goes on from the layers of the one before.
  Search search(oppositeDirection, maxDepth);
  for (uint32_t depth = 1; depth <= maxDepth; ++depth) {
    bool foundAtDepth = false;
    std::vector<SlideDirection> solution = findOptimalSolution(objects, depth, foundAtDepth, search);
    if (foundAtDepth) {
      found = true;
      return solution;
    }
  }
  found = false;
  return {};
}

std::vector<SlideDirection> LevelSolver::findOptimalSolution(std::vector<GameObject*> objects, uint32_t depth,
                                                             bool& found) {
  Search search(oppositeDirection, depth);
  return findOptimalSolution(objects, depth, found, search);
}

std::pair<bool, std::vector<SlideDirection>> LevelSolver::findOptimalSolutionRecursive(
    SolverGrid grid, std::vector<SlideDirection> path) {
  Search search(oppositeDirection, maxDepth > path.size() ? maxDepth - static_cast<uint32_t>(path.size()) : 0);
  return findOptimalSolutionRecursive(grid, std::move(path), search);
}

int LevelSolver::performSlide(SolverGrid& grid, SlideDirection direction, bool& changed) {
  Board board;
  Layout layout;
  readGrid(grid, board, layout);
  const int result = slide(board, layout, direction, changed);
  writeGrid(board, layout, grid);
  return result;
}

namespace {

SolverObjectType cellKindOf(const GameObject& object) {
  switch (object.getObjectType()) {
    case ObjectType::Player:
      return SolverObjectType::Player;
    case ObjectType::Goal:
      return SolverObjectType::Goal;
    case ObjectType::Obstacle:
      return object.isMovable() ? SolverObjectType::MovableObstacle : SolverObjectType::ImmovableObstacle;
  }
  throw std::runtime_error("[Level Solver] Unkown Object Type!!");
}

SolverGrid gridOf(const std::vector<GameObject*>& objects) {
  SolverGrid grid;
  for (const GameObject* object : objects) {
    warnIfOutsideGrid(object->getPosition(), "[Level Solver] ");
    const SolverObjectType kind = cellKindOf(*object);
    glm::ivec3 cell;
    // A position that rounds to no cell is left out of the grid.
    if (gridCellOf(object->getPosition(), cell)) {
      grid.at(cell.x, cell.y, cell.z) = kind;
    }
  }
  return grid;
}

}  // namespace

std::vector<SlideDirection> LevelSolver::findOptimalSolution(const std::vector<GameObject*>& objects, uint32_t depth,
                                                             bool& found, Search& search) {
  maxDepth = depth;
  std::pair<bool, std::vector<SlideDirection>> result = findOptimalSolutionRecursive(gridOf(objects), {}, search);
  found = result.first;
  return std::move(result.second);
}

std::pair<bool, std::vector<SlideDirection>> LevelSolver::findOptimalSolutionRecursive(
    const SolverGrid& grid, std::vector<SlideDirection> path, Search& search) {
  Board board;
  Layout layout;
  readGrid(grid, board, layout);
  int lastMove = NO_MOVE;
  if (!path.empty()) {
    const SlideDirection last = path.back();
    bool changed = false;
    const int result = slide(board, layout, last, changed);
    if (result == SLIDE_PLAYER_IN_GOAL) {
      return {true, std::move(path)};
    }
    if (!changed || result == SLIDE_OBSTACLE_IN_GOAL) {
      return {false, {}};
    }
    lastMove = indexOfDirection(last);
  }
  if (path.size() >= maxDepth) {
    return {false, {}};
  }
  std::vector<SlideDirection> rest;
  if (!search.solve(board, layout, lastMove, maxDepth - static_cast<uint32_t>(path.size()), rest)) {
    return {false, {}};
  }
  path.insert(path.end(), rest.begin(), rest.end());
  return {true, std::move(path)};
}
