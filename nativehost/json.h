#pragma once
// A small, strict JSON reader and writer for the browsers' messages: the whole of RFC 8259
// and nothing beyond it, valid UTF-8 only, with bounds on nesting and on the number of
// values so that a hostile message can cost neither the stack nor unbounded memory.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nativehost {

inline constexpr int kMaxJsonDepth = 64;
// Above the most URLs one call takes, so that "too many" is told as such.
inline constexpr size_t kMaxJsonValues = 256 * 1024;

class JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

class JsonValue {
public:
    using Data = std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject>;

    JsonValue() : data_(nullptr) {}
    explicit JsonValue(Data data) : data_(std::move(data)) {}

    const std::string* AsString() const { return std::get_if<std::string>(&data_); }
    const JsonArray* AsArray() const { return std::get_if<JsonArray>(&data_); }
    const JsonObject* AsObject() const { return std::get_if<JsonObject>(&data_); }
    // The member of that name when this is an object that has it.
    const JsonValue* Member(std::string_view name) const;

private:
    Data data_;
};

// The one value of `text` (blanks around it allowed); nullopt when the text is not JSON,
// not UTF-8, holds a member name twice, or goes beyond the bounds above.
std::optional<JsonValue> ParseJson(std::string_view text);

// `text` as a JSON string, quotes included; every byte above 0x7f is copied as it is.
std::string JsonQuoted(std::string_view text);

}  // namespace nativehost
