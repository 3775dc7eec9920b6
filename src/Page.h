#pragma once

// A full-screen text view: the help page or the win page, read from "assets/pages/<name>.txt".

#include <string>

struct Page {
  std::string title;
  std::string left;
  std::string center;
  std::string right;
  std::string exit;
};
