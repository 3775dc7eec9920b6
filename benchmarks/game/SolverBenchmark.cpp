// The level solver against the literal form of its rules, on levels of the kind the game ships
// (8 to 10 moves) and on the slowest unsolvable levels that a random search and hill climbing on
// the solver's time found. Prints Google Benchmark's figures, then one line per level with both
// times and the speed-up.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "GameDepthLevels.h"
#include "LevelSolver.h"
#include "LevelText.h"
#include "LiteralSolver.h"

namespace {

constexpr uint32_t GAME_DEPTH = 10;

// What the game may spend on a level load's search.
constexpr double GOAL_MILLISECONDS_SOLVED = 20;
constexpr double GOAL_MILLISECONDS_UNSOLVED = 100;

double goalMilliseconds(const DepthLevel& level) {
  return level.solution.empty() ? GOAL_MILLISECONDS_UNSOLVED : GOAL_MILLISECONDS_SOLVED;
}

CollisionCallback noCollisions = [](glm::vec3, glm::vec3, ObjectType, bool) {};

template <typename Solver>
void solveLevel(benchmark::State& state, const DepthLevel& level) {
  std::vector<GameObject> objects = levelFromText(level.text, noCollisions);
  for (auto _ : state) {
    Solver solver;
    bool found = false;
    benchmark::DoNotOptimize(solver.findOptimalSolution_ID(pointersTo(objects), GAME_DEPTH, found));
  }
}

// Keeps the time per iteration of every run, by name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      milliseconds[run.benchmark_name()] =
          run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
          benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> milliseconds;
};

std::string solverName(const DepthLevel& level) { return std::string("solver/") + level.name; }
std::string literalName(const DepthLevel& level) { return std::string("literal/") + level.name; }

void printSummary(const std::map<std::string, double>& milliseconds) {
  std::printf("\n%-38s %6s %12s %12s %10s %8s  %s\n", "level", "moves", "solver ms", "literal ms", "speed-up",
              "goal ms", "result");
  for (const DepthLevel& level : gameDepthLevels()) {
    const auto solver = milliseconds.find(solverName(level));
    const auto literal = milliseconds.find(literalName(level));
    if (solver == milliseconds.end() || literal == milliseconds.end()) {
      continue;
    }
    std::vector<GameObject> objects = levelFromText(level.text, noCollisions);
    bool found = false;
    bool literalFound = false;
    const std::vector<SlideDirection> moves =
        LevelSolver().findOptimalSolution_ID(pointersTo(objects), GAME_DEPTH, found);
    const bool agree =
        literal::LiteralSolver().findOptimalSolution_ID(pointersTo(objects), GAME_DEPTH, literalFound) == moves &&
        found == literalFound;
    const std::string moveCount = found ? std::to_string(moves.size()) : "none";
    std::printf("%-38s %6s %12.3f %12.1f %9.0fx %8.0f  %s%s\n", level.name, moveCount.c_str(), solver->second,
                literal->second, literal->second / solver->second, goalMilliseconds(level),
                solver->second < goalMilliseconds(level) ? "goal met" : "GOAL MISSED",
                agree ? "" : ", RESULTS DIFFER FROM THE LITERAL FORM");
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const DepthLevel& level : gameDepthLevels()) {
    benchmark::RegisterBenchmark(solverName(level).c_str(), solveLevel<LevelSolver>, level)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(literalName(level).c_str(), solveLevel<literal::LiteralSolver>, level)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printSummary(reporter.milliseconds);
  return 0;
}
