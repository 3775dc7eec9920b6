/*
 * Checks zorParseArgs on hand-built argument lists. A table of command lines fixes the fields each
 * one leaves set. One test shows that fields no given option names keep their values. Another
 * shows that a value option given as the last word ends the process with an error naming that
 * option.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ReportText.h"
#include "Utils.h"

namespace {

// Prepends the program name as argv[0]. words is a copy, so data() gives writable char pointers
// that stay valid until the parse returns.
CMDLineArgs parse(std::vector<std::string> words) {
  words.insert(words.begin(), "zor");
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  CMDLineArgs args;
  zorParseArgs(args, static_cast<int>(argv.size()), argv.data());
  return args;
}

}  // namespace

TEST(ParseArgs, TableOfCommandLines) {
  struct Case {
    std::vector<std::string> words;
    bool headless, hasFilename, hasCamera, hasRenderer;
    std::string filename, camera, renderer;
  };
  // Options match only as exact, lowercase, double-dash words, with the value in the next word:
  // every variant in the last row is ignored. A repeated option keeps its last value, and an empty
  // value still sets hasFilename.
  const Case cases[] = {
      {{}, false, false, false, false, "", "", ""},
      {{"--run_headless"}, true, false, false, false, "", "", ""},
      {{"--filename", "shot"}, false, true, false, false, "shot", "", ""},
      // A value is examined as an option word in turn.
      {{"--filename", "--run_headless"}, true, true, false, false, "--run_headless", "", ""},
      {{"--init_camera", "a.ini", "--init_camera", "b.ini"}, false, false, true, false, "", "b.ini", ""},
      {{"--init_renderer", "r.ini", "--filename", ""}, false, true, false, true, "", "", "r.ini"},
      {{"--RUN_HEADLESS", "-run_headless", "--run_headless=1", "--filenames", "x"}, false, false, false, false, "", "", ""},
  };
  for (const Case& c : cases) {
    const CMDLineArgs args = parse(c.words);
    // Each failure names the words of its row.
    const std::string label = testing::PrintToString(c.words);
    EXPECT_EQ(args.runHeadless, c.headless) << label;
    EXPECT_EQ(args.hasFilename, c.hasFilename) << label;
    EXPECT_EQ(args.hasInitCamera, c.hasCamera) << label;
    EXPECT_EQ(args.hasInitRenderer, c.hasRenderer) << label;
    EXPECT_EQ(args.filename, c.filename) << label;
    EXPECT_EQ(args.initCameraPath, c.camera) << label;
    EXPECT_EQ(args.initRendererPath, c.renderer) << label;
  }
}

TEST(ParseArgs, FieldsThatNoOptionTouchesKeepTheirValues) {
  CMDLineArgs args;
  args.filename = "kept";
  args.hasInitCamera = true;
  char program[] = "zor";
  char headless[] = "--run_headless";
  char* argv[] = {program, headless};
  zorParseArgs(args, 2, argv);
  EXPECT_TRUE(args.runHeadless);
  EXPECT_EQ(args.filename, "kept");
  EXPECT_TRUE(args.hasInitCamera);
}

TEST(ParseArgs, ValueOptionGivenLastIsFatalAndNamesTheOption) {
  // --run_headless comes first so that the value option is the final word.
  for (const std::string option : {"--filename", "--init_camera", "--init_renderer"}) {
    const ChildResult child = runInChild([&option] { parse({"--run_headless", option}); });
    EXPECT_EQ(child.status, STATUS_ABORTED) << option;
    // withoutLineNumbers puts #N in place of the reported source line, so the expected text does
    // not depend on where the check sits in Utils.cpp.
    EXPECT_EQ(withoutLineNumbers(child.out),
              "ERROR:   Missing value after the command-line option " + option + " (in Utils.cpp at line #N)\n");
  }
}
