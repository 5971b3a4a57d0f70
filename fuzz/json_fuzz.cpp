// The native host's JSON reader on any bytes: it never fails loudly, and every string it
// reads is UTF-8 that, written back by the host's own quoting, reads back as the same.
#include <string>

#include "fuzz/fuzz_support.h"
#include "nativehost/json.h"
#include "platform/encoding.h"

using nativehost::JsonValue;

namespace {

void CheckString(const std::string& text) {
    FUZZ_CHECK(platform::IsValidUtf8(text));
    const std::optional<JsonValue> again = nativehost::ParseJson(nativehost::JsonQuoted(text));
    FUZZ_CHECK(again && again->AsString() != nullptr && *again->AsString() == text);
}

void CheckValue(const JsonValue& value, int depth) {
    FUZZ_CHECK(depth <= nativehost::kMaxJsonDepth + 1);
    if (const std::string* text = value.AsString()) CheckString(*text);
    if (const nativehost::JsonArray* items = value.AsArray()) {
        for (const JsonValue& item : *items) CheckValue(item, depth + 1);
    }
    if (const nativehost::JsonObject* members = value.AsObject()) {
        for (const auto& [name, member] : *members) {
            CheckString(name);
            CheckValue(member, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<JsonValue> value = nativehost::ParseJson(fuzz::AsText(data, size));
    if (value) CheckValue(*value, 1);
    return 0;
}
