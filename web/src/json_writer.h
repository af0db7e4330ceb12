#pragma once

// The little JSON the Worker hands the page: objects of strings, numbers, booleans and lists.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::web {

// `text` as a JSON string; it must be valid UTF-8 (control characters are escaped).
std::string JsonString(std::string_view text);

// Fields in the order added.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view text);
  JsonObject& Add(std::string_view key, const char* text) {
    return Add(key, std::string_view(text));
  }
  JsonObject& Add(std::string_view key, std::uint64_t number);
  JsonObject& Add(std::string_view key, bool value);
  // Already JSON: an object, a list, null.
  JsonObject& AddRaw(std::string_view key, std::string_view json);
  std::string Text() const { return text_ + '}'; }

 private:
  void Key(std::string_view key);
  std::string text_ = "{";
};

}  // namespace tolvane::web
