#pragma once
// The output of `varnel-cli … --json` read back: one JSON object per line.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace varnel::support {

// Every line of `out` as a JSON object; a line that is no JSON object fails
// the test that reads it.
inline std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
      ADD_FAILURE() << "not a JSON object: " << line;
      continue;
    }
    objects.push_back(object);
  }
  return objects;
}

// How many objects there are of each "kind".
inline std::map<std::string, int> KindCounts(const std::vector<nlohmann::json>& objects) {
  std::map<std::string, int> counts;
  for (const nlohmann::json& object : objects) ++counts[object.value("kind", std::string("(none)"))];
  return counts;
}

// The first object of `kind` (an empty one when there is none).
inline nlohmann::json FirstOfKind(const std::vector<nlohmann::json>& objects, const std::string& kind) {
  for (const nlohmann::json& object : objects)
    if (object.value("kind", std::string()) == kind) return object;
  return nlohmann::json::object();
}

}  // namespace varnel::support
