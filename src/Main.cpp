#include "Utils.h"

int main(int argc, char** argv) {
  CMDLineArgs args;
  zorParseArgs(args, argc, argv);
  return 0;
}
