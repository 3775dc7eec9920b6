/*
 * Tests page loading and the help and win page views of GameManager. loadPageFromFile splits a
 * page file into a title line plus the LEFT, CENTER, RIGHT and EXIT sections, and pageTexts reads
 * the same five fields back from the HUD texts on screen. toggleHelpPage shows and hides the page
 * view. Once every level is solved, any level request shows the win page, with [time] replaced by
 * the play time to one decimal. continueFromWinpage resets progress to Easy level 1, restarts the
 * clock and reads the win page file again.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

// Same field order as fieldsOf, so the shown page and a loaded Page compare as plain string
// vectors.
std::vector<std::string> pageTexts(const TestGame& test) {
  std::vector<std::string> texts;
  for (HudText text : {PAGE_TITLE_TEXT, PAGE_LEFT_TEXT, PAGE_CENTER_TEXT, PAGE_RIGHT_TEXT, PAGE_EXIT_TEXT}) {
    texts.push_back(test.text(text).getText());
  }
  return texts;
}

std::vector<std::string> fieldsOf(const Page& page) {
  return {page.title, page.left, page.center, page.right, page.exit};
}

// One Right slide, run to its end by finishSlides, solves level one of the folders these tests
// build.
void solveTheOnlyEasyLevel(TestGame& test) {
  test.game->loadLevel(Difficulty::Easy, 1);
  test.game->slide(SlideDirection::Right);
  test.finishSlides();
}

}  // namespace

// Each line collected into a section keeps its newline, and the title is the first line without
// one. In "T\n<LEFT>\nA\n<RIGHT>\nB\n</LEFT>\nC\n", opening RIGHT switches sections, so left is
// "A\n" and right is "B\n". The closing </LEFT> then ends RIGHT, and C, outside any section, is
// dropped.
TEST(PageFile, SectionsCollectTheLinesBetweenTheirTags) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> fields;  // title, left, center, right, exit
  };
  const Case cases[] = {
      {"a title alone", "Only a title", {"Only a title", "", "", "", ""}},
      {"every section",
       "T\n<LEFT>\nl1\nl2\n</LEFT>\n<CENTER>\nc\n</CENTER>\n<RIGHT>\nr\n</RIGHT>\n<EXIT>\ne\n</EXIT>\n",
       {"T", "l1\nl2\n", "c\n", "r\n", "e\n"}},
      {"lines outside sections are ignored",
       "T\nbefore\n<CENTER>\nc\n</CENTER>\nbetween\n<EXIT>\ne\n</EXIT>\nafter\n",
       {"T", "", "c\n", "", "e\n"}},
      {"any closing tag closes the open section", "T\n<LEFT>\nA\n<RIGHT>\nB\n</LEFT>\nC\n",
       {"T", "A\n", "", "B\n", ""}},
      {"a section opened again goes on collecting", "T\n<LEFT>\nA\n</LEFT>\n<LEFT>\nB\n", {"T", "A\nB\n", "", "", ""}},
      {"a tag with a trailing blank is text", "T\n<LEFT>\n</LEFT> \n<RIGHT> \nA\n",
       {"T", "</LEFT> \n<RIGHT> \nA\n", "", "", ""}},
      {"tags match case and whole lines", "T\n<left>\n<CENTER>\n<center>\n [time]\n", {"T", "", "<center>\n [time]\n", "", ""}},
      {"nothing is trimmed", "T \r\n<EXIT>\ne\r\n\n", {"T \r", "", "", "", "e\r\n\n"}},
      {"a tag line as the title is the title", "<LEFT>\nA\n", {"<LEFT>", "", "", "", ""}},
  };
  // The file is rewritten for every case and read by the name page, without an extension; the
  // error text below shows that ".txt" is added.
  const ScratchFolder folder;
  for (const Case& c : cases) {
    folder.write("assets/pages/page.txt", c.text);
    EXPECT_EQ(fieldsOf(GameManager::loadPageFromFile("page")), c.fields) << c.name;
  }
  // An empty file and a missing file fail with the same too-short error.
  folder.write("assets/pages/empty.txt", "");
  for (const std::string name : {"empty", "missing"}) {
    try {
      GameManager::loadPageFromFile(name);
      ADD_FAILURE() << name << " was read";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "Page file " + name + ".txt is too short!!");
    }
  }
}

// The help texts stay in the page fields whether the view is shown or hidden; only isPageActive
// changes.
TEST(HelpPage, F1ShowsAndHidesThePageViewWithTheHelpTexts) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}});
  TestGame test;
  const std::vector<std::string> help = {"Help", "keys\n", "", "actions\n", ""};
  for (bool shown : {true, false}) {
    test.game->toggleHelpPage();
    EXPECT_EQ(test.game->isPageActive(), shown);
    EXPECT_EQ(pageTexts(test), help);
  }
  // A level requested behind the page loads there.
  test.game->toggleHelpPage();
  test.game->loadLevel(Difficulty::Easy, 1);
  EXPECT_TRUE(test.game->isPageActive());
}

// The play time is rounded to one decimal: 83.46 shows as 83.5, 99.94 as 99.9, and 3725.04 as
// 3725.0. Every request, including restart and a level given by number, shows the win page instead
// of loading a scene.
TEST(WinPage, EveryLevelRequestAfterTheLastSolvedLevelShowsThePlayTime) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}});
  TestGame test;
  GameManager& game = *test.game;
  solveTheOnlyEasyLevel(test);
  EXPECT_FALSE(game.isPageActive()) << "the last level ends as any other";
  struct Request {
    std::string name;
    std::function<void()> ask;
    double time;
    std::string shown;
  };
  const Request requests[] = {
      {"E", [&] { game.loadLevel(Difficulty::Easy); }, 83.46, "in 83.5 seconds\n"},
      {"M", [&] { game.loadLevel(Difficulty::Medium); }, 5.0, "in 5.0 seconds\n"},
      {"H", [&] { game.loadLevel(Difficulty::Hard); }, 3725.04, "in 3725.0 seconds\n"},
      {"I", [&] { game.loadLevel(Difficulty::Impossible); }, 99.94, "in 99.9 seconds\n"},
      {"R", [&] { game.restart(); }, 100.0, "in 100.0 seconds\n"},
      {"a given level", [&] { game.loadLevel(Difficulty::Easy, 1); }, 7.21, "in 7.2 seconds\n"},
  };
  for (const Request& request : requests) {
    const size_t loads = test.loadedSceneIds.size();
    // The shown time equals the value set here, so this run's start reads as zero on the GLFW
    // clock.
    glfwSetTime(request.time);
    request.ask();
    EXPECT_TRUE(game.isPageActive()) << request.name;
    EXPECT_EQ(pageTexts(test), (std::vector<std::string>{"You won", "", request.shown, "", ""})) << request.name;
    // The scene count is unchanged, so showing the win page loads no level.
    EXPECT_EQ(test.loadedSceneIds.size(), loads) << request.name;
    // F1 hides the page view; the next request shows the win page again.
    game.toggleHelpPage();
    EXPECT_FALSE(game.isPageActive()) << request.name;
    EXPECT_EQ(test.text(PAGE_TITLE_TEXT).getText(), "Help") << request.name;
  }
}

// continueFromWinpage also resets during ordinary play: Easy level 1, with every level unsolved
// again. After a win it also hides the page, restarts the clock and reads the win page file again.
TEST(WinPage, CStartsANewRunWithTheClockAndTheWinPageReadAgain) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight(), solvedByMovingRight(1.0f)}},
                           {Difficulty::Medium, {solvedByMovingRight()}}});
  TestGame test;
  GameManager& game = *test.game;
  // Hard and Impossible are empty because this folder holds no levels for them.
  const std::map<Difficulty, std::vector<uint32_t>> everyLevel = {
      {Difficulty::Easy, {1, 2}}, {Difficulty::Medium, {1}}, {Difficulty::Hard, {}}, {Difficulty::Impossible, {}}};
  const auto solve = [&](Difficulty difficulty, uint32_t level) {
    game.loadLevel(difficulty, level);
    game.slide(SlideDirection::Right);
    test.finishSlides();
  };
  solve(Difficulty::Medium, 1);
  solve(Difficulty::Easy, 2);
  game.loadLevel(Difficulty::Medium, 1);
  // During ordinary play.
  game.continueFromWinpage();
  EXPECT_EQ(game.getCurrentDifficulty(), Difficulty::Easy);
  EXPECT_EQ(game.getCurrentLevel(), 1u);
  EXPECT_EQ(game.getUnsolvedLevels(), everyLevel);

  solve(Difficulty::Easy, 1);
  solve(Difficulty::Easy, 2);
  solve(Difficulty::Medium, 1);
  game.loadLevel(Difficulty::Easy);
  ASSERT_TRUE(game.isPageActive());
  // Written after the game started; the "Again" title shown at the end proves continueFromWinpage
  // read the file again.
  folder.writePage("win_page", "Again\n<CENTER>\n[time] s, [time]\n</CENTER>\n");
  glfwSetTime(200.0);
  game.continueFromWinpage();
  EXPECT_FALSE(game.isPageActive());
  EXPECT_EQ(game.getCurrentDifficulty(), Difficulty::Easy);
  EXPECT_EQ(game.getCurrentLevel(), 1u);
  EXPECT_EQ(game.getUnsolvedLevels(), everyLevel);
  EXPECT_FALSE(game.isLevelOver());

  solve(Difficulty::Easy, 1);
  solve(Difficulty::Easy, 2);
  solve(Difficulty::Medium, 1);
  glfwSetTime(205.04);
  game.loadLevel(Difficulty::Hard);
  // The clock restarted at 200, so 205.04 shows as 5.0. Only the first [time] is replaced.
  EXPECT_EQ(pageTexts(test), (std::vector<std::string>{"Again", "", "5.0 s, [time]\n", "", ""}));
}

// The only [time] here sits in LEFT, so the CENTER section lacks it. The game starts and plays
// normally, and the error comes only when the win page is about to be shown.
TEST(WinPage, APageWithoutTheTimeFailsWhenDueNotWhenRead) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}});
  folder.writePage("win_page", "You won\n<CENTER>\nno time here\n</CENTER>\n<LEFT>\n[time]\n</LEFT>\n");
  TestGame test;
  solveTheOnlyEasyLevel(test);
  try {
    test.game->loadLevel(Difficulty::Easy);
    ADD_FAILURE() << "the win page was shown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "[time] not found in win_page file!");
  }
}
