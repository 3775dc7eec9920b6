#include "ObjFaceIndices.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

// The text is read the way tinyobjloader reads it (its LoadObj stream form, its parseTriple and
// fixIndex), so that each index checked here is the one the library turns into a corner.

namespace {

enum Attribute { POSITION, TEXTURE_COORDINATE, NORMAL, ATTRIBUTE_COUNT };
using Counts = std::array<std::size_t, ATTRIBUTE_COUNT>;

constexpr const char* ATTRIBUTE_NAMES[ATTRIBUTE_COUNT] = {"position", "texture coordinate", "normal"};

// The library's blanks between statement and values, its line ends, and what ends an index.
constexpr const char* BLANKS = " \t";
constexpr const char* BLANKS_AND_RETURN = " \t\r";
constexpr const char* INDEX_END = "/ \t\r";
// What atoi skips before a number (the C locale's white space).
constexpr const char* NUMBER_LEAD = " \t\n\v\f\r";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool endsLine(char c) { return c == '\r' || c == '\n' || c == '\0'; }

std::string outOfRange(Attribute attribute, const std::string& written, std::size_t count) {
  return std::string("a face corner's ") + ATTRIBUTE_NAMES[attribute] + " index " + written +
         " is out of range: the file has " + std::to_string(count) + " " + ATTRIBUTE_NAMES[attribute] + "s";
}

// The lines as the library splits them, at "\n", "\r" or "\r\n", each read up to a NUL byte.
// visit(line, number) returns false to stop.
template <typename Visit>
void forEachLine(const std::string& text, Visit&& visit) {
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string line = text.substr(start, end - start);
    if (!visit(line.c_str(), ++number)) {
      return;
    }
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

enum class Statement { Position, TextureCoordinate, Normal, Face, Other };

// The statement a line holds; token is left after its keyword.
Statement statementOf(const char*& token) {
  token += std::strspn(token, BLANKS);
  if (token[0] == 'v' && isBlank(token[1])) {
    token += 2;
    return Statement::Position;
  }
  if (token[0] == 'v' && token[1] == 'n' && isBlank(token[2])) {
    token += 3;
    return Statement::Normal;
  }
  if (token[0] == 'v' && token[1] == 't' && isBlank(token[2])) {
    token += 3;
    return Statement::TextureCoordinate;
  }
  if (token[0] == 'f' && isBlank(token[1])) {
    token += 2;
    return Statement::Face;
  }
  return Statement::Other;
}

void count(Statement statement, Counts& counts) {
  switch (statement) {
    case Statement::Position:
      ++counts[POSITION];
      break;
    case Statement::TextureCoordinate:
      ++counts[TEXTURE_COORDINATE];
      break;
    case Statement::Normal:
      ++counts[NORMAL];
      break;
    default:
      break;
  }
}

// One index as written: the text atoi reads (sign and digits), whether it is negative, and its
// magnitude, held at a ceiling above any count a file can have.
struct WrittenIndex {
  std::string text;
  bool negative = false;
  unsigned long long magnitude = 0;
};

WrittenIndex readIndex(const char* token) {
  constexpr unsigned long long CEILING = std::numeric_limits<unsigned long long>::max() / 10 - 1;
  const char* start = token + std::strspn(token, NUMBER_LEAD);
  const char* digit = start;
  WrittenIndex index;
  if (*digit == '+' || *digit == '-') {
    index.negative = *digit == '-';
    ++digit;
  }
  for (; *digit >= '0' && *digit <= '9'; ++digit) {
    index.magnitude = std::min(index.magnitude * 10 + static_cast<unsigned>(*digit - '0'), CEILING);
  }
  index.text.assign(start, digit);
  return index;
}

// Checks the face statements of a text against the counts of the whole file (positive indices)
// and of the lines above (relative ones).
class FaceCheck {
 public:
  explicit FaceCheck(const Counts& total) : total(total) {}

  // False once the check is over: at a fault or at a zero index.
  bool line(const char* token, std::size_t number) {
    const Statement statement = statementOf(token);
    count(statement, above);
    if (statement != Statement::Face) {
      return true;
    }
    lineNumber = number;
    token += std::strspn(token, BLANKS);
    while (!endsLine(*token)) {
      if (!corner(token)) {
        return false;
      }
      token += std::strspn(token, BLANKS_AND_RETURN);
    }
    return true;
  }

  const std::optional<std::string>& fault() const { return found; }

 private:
  // One corner, "i", "i/j", "i//k" or "i/j/k", with token left where the library leaves it.
  bool corner(const char*& token) {
    if (!index(POSITION, token)) {
      return false;
    }
    token += std::strcspn(token, INDEX_END);
    if (*token != '/') {
      return true;
    }
    ++token;
    const bool normalOnly = *token == '/';
    if (normalOnly) {
      ++token;
    }
    if (!index(normalOnly ? NORMAL : TEXTURE_COORDINATE, token)) {
      return false;
    }
    token += std::strcspn(token, INDEX_END);
    if (normalOnly || *token != '/') {
      return true;
    }
    ++token;
    if (!index(NORMAL, token)) {
      return false;
    }
    token += std::strcspn(token, INDEX_END);
    return true;
  }

  bool index(Attribute attribute, const char* token) {
    const WrittenIndex written = readIndex(token);
    if (written.magnitude == 0) {
      return false;
    }
    if (written.negative && written.magnitude > above[attribute]) {
      found = outOfRange(attribute, written.text, above[attribute]) + " before line " + std::to_string(lineNumber);
      return false;
    }
    if (!written.negative && written.magnitude > total[attribute]) {
      found = outOfRange(attribute, written.text, total[attribute]);
      return false;
    }
    return true;
  }

  const Counts total;
  Counts above{};
  std::size_t lineNumber = 0;
  std::optional<std::string> found;
};

std::optional<std::string> cornerIndexFault(Attribute attribute, int index, std::size_t count) {
  if (index < 0) {
    return std::string("a face corner has no ") + ATTRIBUTE_NAMES[attribute] + " index";
  }
  if (static_cast<std::size_t>(index) >= count) {
    return outOfRange(attribute, std::to_string(static_cast<long long>(index) + 1), count);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> findObjFaceIndexOutOfRange(const std::string& text) {
  Counts total{};
  forEachLine(text, [&total](const char* token, std::size_t) {
    count(statementOf(token), total);
    return true;
  });
  FaceCheck check(total);
  forEachLine(text, [&check](const char* token, std::size_t number) { return check.line(token, number); });
  return check.fault();
}

std::optional<std::string> findObjCornerFault(int positionIndex, int textureCoordinateIndex, int normalIndex,
                                              const ObjAttributeCounts& counts) {
  if (auto fault = cornerIndexFault(POSITION, positionIndex, counts.positions)) {
    return fault;
  }
  if (auto fault = cornerIndexFault(TEXTURE_COORDINATE, textureCoordinateIndex, counts.textureCoordinates)) {
    return fault;
  }
  return cornerIndexFault(NORMAL, normalIndex, counts.normals);
}
