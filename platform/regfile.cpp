/*
 * Converts between the registry store and .reg text, and applies parsed changes. Export takes the
 * list that Registry::Tree returns and formats it key by key. Import has two separate stages:
 * ParseRegFile decodes the bytes, joins continued lines and has Parser turn them into operations
 * without touching the store; ApplyRegFile then plays those operations in order inside one
 * transaction. Parser carries state from line to line, since a value line belongs to the key line
 * before it. A failed parse empties the content, and a failed apply rolls the transaction back.
 */
#include "platform/regfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/encoding.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

// ---- export ----

std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // These are the two characters ReadQuoted unescapes, so C:\a goes out as C:\\a and reads
        // back unchanged.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// regedit's hex form: bytes "xx," with lines continued by "\" after about 80 columns.
std::string HexData(std::string_view kind, std::string_view bytes, size_t column) {
    // `column` comes in as the width already taken by the name and "=", so the first line holds
    // fewer bytes than the continued ones.
    std::string out(kind);
    out += ':';
    column += out.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
        out += hex;
        column += 2;
        // The last byte gets no comma and no continuation, because ParseHexBytes refuses a list
        // that ends in a comma.
        if (i + 1 == bytes.size()) break;
        out += ',';
        // A continued line starts at column 2 and grows by 3 a byte, so it breaks after 25 bytes,
        // at column 77.
        if (++column > 76) {
            out += "\\\n  ";
            column = 2;
        }
    }
    return out;
}

std::string FormatValue(const RegValue& v) {
    std::string line = v.name.empty() ? "@" : Quote(v.name);
    line += '=';
    if (v.kind == RegValue::Kind::Dword) {
        char dword[16];
        // The unsigned cast writes a negative number as its 32-bit pattern: -1 becomes
        // dword:ffffffff, which ValueData turns back into -1.
        std::snprintf(dword, sizeof dword, "dword:%08x", static_cast<uint32_t>(v.dword));
        return line + dword;
    }
    // LogicalLines would cut a quoted text at the line break. The two zero bytes added are the
    // UTF-16 terminator, which StringFromHex strips again: a, line feed, b becomes
    // 61,00,0a,00,62,00,00,00.
    if (v.text.find_first_of("\r\n") != std::string::npos)
        return line + HexData("hex(1)", Utf8ToUtf16Le(v.text) + std::string(2, '\0'), line.size());
    return line + Quote(v.text);
}

std::string KeyName(Hive hive, const std::string& path) {
    return std::string(HiveName(hive)) + (path.empty() ? "" : "\\" + path);
}

void ExportKeys(Hive hive, const std::string& path, const std::vector<RegKey>& tree,
                std::string* out) {
    // Tree lists the starting key first, with an empty path, and the others relative to it. Under
    // Software the entry Kaze becomes Software\Kaze; under an empty path it stays Kaze, with no
    // leading backslash.
    for (const RegKey& key : tree) {
        const std::string below =
            key.path.empty() || path.empty() ? path + key.path : path + "\\" + key.path;
        *out += "[" + KeyName(hive, below) + "]\n";
        for (const RegValue& v : key.values) *out += FormatValue(v) + "\n";
        *out += "\n";
    }
}

// ---- import ----

struct Line {
    int number;  // of its first physical line
    std::string text;
};

// Physical lines joined where one ends in "\" (regedit's continuation of long hex data).
std::vector<Line> LogicalLines(std::string_view text) {
    std::vector<Line> lines;
    bool continued = false;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = Trim(text.substr(0, end));
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
        ++number;
        if (continued) {
            lines.back().text += raw;
        } else {
            lines.push_back({number, std::string(raw)});
        }
        // The backslash is taken off at once so that the next piece joins directly: "01,\" and
        // "02" give "01,02". An empty line ends a continuation.
        continued = !raw.empty() && raw.back() == '\\';
        if (continued) lines.back().text.pop_back();
    }
    return lines;
}

bool DecodeText(std::string_view bytes, std::string* text, Error* error) {
    // The byte order mark is tested before any guessing, and its two bytes are cut off so that
    // they do not become part of the first line, which must equal a header.
    if (bytes.starts_with("\xFF\xFE")) {
        if (Utf16LeToUtf8(bytes.substr(2), text)) return true;
        return Fail(error, ErrorCode::Format, "UTF-16 のテキストとして読めません");
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return Fail(error, ErrorCode::Format,
                    "UTF-16 (ビッグエンディアン) のファイルには対応していません");
    }
    *text = ToUtf8Guessing(bytes);
    return true;
}

// Folds s alone, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

// A quoted text at s[*pos] with \\ and \" escapes; *pos ends after the closing quote.
bool ReadQuoted(std::string_view s, size_t* pos, std::string* out) {
    if (*pos >= s.size() || s[*pos] != '"') return false;
    out->clear();
    for (size_t i = *pos + 1; i < s.size(); ++i) {
        if (s[i] == '"') {
            *pos = i + 1;
            return true;
        }
        // A backslash before any other character is kept: \n stays two characters. Skipping to the
        // escaped character also keeps \" from closing the text.
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) ++i;
        *out += s[i];
    }
    // Without a closing quote *pos is unchanged, but *out already holds what was read.
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A number of 1 to `max_digits` hex digits making up all of s.
std::optional<uint32_t> ParseHexNumber(std::string_view s, size_t max_digits) {
    // Callers allow 8 digits at most, which fit 32 bits, so the loop below cannot overflow.
    if (s.empty() || s.size() > max_digits) return std::nullopt;
    uint32_t n = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        n = n * 16 + static_cast<uint32_t>(d);
    }
    return n;
}

// "xx,xx,..." (blanks allowed around the bytes; an empty list is allowed).
std::optional<std::string> ParseHexBytes(std::string_view s) {
    std::string bytes;
    s = Trim(s);
    while (!s.empty()) {
        size_t comma = s.find(',');
        std::optional<uint32_t> byte = ParseHexNumber(Trim(s.substr(0, comma)), 2);
        if (!byte) return std::nullopt;
        bytes += static_cast<char>(*byte);
        if (comma == s.npos) break;
        s.remove_prefix(comma + 1);
        // A comma promises another byte: "01,02" gives two bytes, "01," fails.
        if (Trim(s).empty()) return std::nullopt;
    }
    return bytes;
}

// Turns logical lines into operations, written straight into the caller's RegFileContent, which
// must outlive the Parser. KeyLine sets the current key and ValueLine uses it.
class Parser {
public:
    explicit Parser(RegFileContent* content) : content_(*content) {}

    // Why Run failed: the line and what is wrong with it.
    const std::string& problem() const { return problem_; }

    bool Run(const std::vector<Line>& lines) {
        size_t i = 0;
        while (i < lines.size() && lines[i].text.empty()) ++i;
        if (i == lines.size() || (lines[i].text != kHeader5 && lines[i].text != kHeader4)) {
            problem_ = Where(i < lines.size() ? lines[i].number : 1) +
                       "レジストリ ファイルではありません (先頭の行が \"" + std::string(kHeader5) +
                       "\" でも \"" + std::string(kHeader4) + "\" でもありません)";
            return false;
        }
        // The header decides how hex(1) bytes are read, whatever the encoding of the file itself.
        utf16_strings_ = lines[i].text == kHeader5;
        for (++i; i < lines.size(); ++i) {
            // Points into the caller's vector and is good only during Run. Messages are built as
            // strings at once, so problem() does not need it later.
            line_ = &lines[i];
            std::string_view text = line_->text;
            if (text.empty() || text.front() == ';') continue;
            bool ok = text.front() == '['                          ? KeyLine(text)
                      : text.front() == '"' || text.front() == '@' ? ValueLine(text)
                                                                   : false;
            if (!ok) return Malformed();
        }
        return true;
    }

private:
    static std::string Where(int number) { return std::to_string(number) + " 行目: "; }

    bool Malformed() {
        // A more exact message, such as KeyLine's for deleting a root, is kept. The operations of
        // earlier good lines are dropped as well.
        if (problem_.empty())
            problem_ = Where(line_->number) + "解釈できない行です: " + line_->text;
        content_.ops.clear();
        return false;
    }

    void Skip(const std::string& what) {
        content_.skipped.push_back(Where(line_->number) + what + "読み飛ばしました");
    }

    bool KeyLine(std::string_view text) {
        if (text.back() != ']') return false;
        // A lone "[" has failed the test above, so there are two brackets to cut.
        text = text.substr(1, text.size() - 2);
        bool deletion = text.starts_with('-');
        if (deletion) text.remove_prefix(1);
        if (text.empty() || text.front() == '\\') return false;
        RegFileOp op;
        if (!ParseKeyPath(text, &op.hive, &op.key)) {
            // An unknown root does not fail the file. One message stands for the whole key, and
            // ValueLine passes over its lines unchecked until the next key line.
            Skip("キー [" + std::string(text) + "] はこのストアにないルートキーの下にあるため");
            in_key_ = false;
            skipping_key_ = true;
            return true;
        }
        // ParseKeyPath has removed trailing backslashes, so [-HKCU\] arrives here as an empty key
        // too. Deleting a root would empty the whole hive.
        if (deletion && op.key.find_first_not_of('\\') == std::string::npos) {
            problem_ = Where(line_->number) + "ルートキーは削除できません: " + line_->text;
            return false;
        }
        op.kind = deletion ? RegFileOp::Kind::DeleteKey : RegFileOp::Kind::CreateKey;
        // A deletion opens no key, so a value line straight after it is malformed.
        in_key_ = !deletion;
        skipping_key_ = false;
        hive_ = op.hive;
        key_ = op.key;
        content_.ops.push_back(std::move(op));
        return true;
    }

    bool ValueLine(std::string_view text) {
        // Tested before in_key_, which is false for a skipped key as well and would fail the line.
        if (skipping_key_) return true;
        if (!in_key_) return false;
        // Carries its own copy of hive and key, so ApplyOne can run it without knowing the lines
        // before it.
        RegFileOp op{RegFileOp::Kind::SetValue, hive_, key_, {}};
        size_t pos = 0;
        if (text.front() == '@') {
            pos = 1;
        } else if (!ReadQuoted(text, &pos, &op.value.name)) {
            return false;
        }
        std::string_view rest = Trim(text.substr(pos));
        if (!rest.starts_with('=')) return false;
        rest = Trim(rest.substr(1));
        Outcome outcome = ValueData(rest, &op);
        // Skipped data adds no operation, yet the line counts as good and Run goes on.
        if (outcome == Outcome::Value) content_.ops.push_back(std::move(op));
        return outcome != Outcome::Malformed;
    }

    enum class Outcome { Value, Skipped, Malformed };

    static Outcome Check(bool ok) { return ok ? Outcome::Value : Outcome::Malformed; }

    Outcome ValueData(std::string_view data, RegFileOp* op) {
        RegValue& v = op->value;
        // This is the bare dash; a quoted "-" is an ordinary string and is handled below.
        if (data == "-") {
            op->kind = RegFileOp::Kind::DeleteValue;
            return Outcome::Value;
        }
        if (data.starts_with('"')) {
            size_t pos = 0;
            v.kind = RegValue::Kind::String;
            // Text after the closing quote fails the line.
            return Check(ReadQuoted(data, &pos, &v.text) && Trim(data.substr(pos)).empty());
        }
        if (StartsWithNoCase(data, "dword:")) {
            // Fewer than 8 digits will do: dword:10 is 16. The upper half of the range turns
            // negative, so dword:ffffffff is -1.
            std::optional<uint32_t> n = ParseHexNumber(data.substr(6), 8);
            v.kind = RegValue::Kind::Dword;
            v.dword = static_cast<int32_t>(n.value_or(0));
            return Check(n.has_value());
        }
        if (StartsWithNoCase(data, "hex")) return HexValue(data, op);
        return Outcome::Malformed;
    }

    // hex:... (binary) or hex(N):...; the store holds N = 1 (string) and N = 4 (DWORD).
    Outcome HexValue(std::string_view data, RegFileOp* op) {
        size_t colon = data.find(':');
        if (colon == data.npos) return Outcome::Malformed;
        std::string_view kind = data.substr(0, colon);
        std::optional<uint32_t> type = 3;  // binary
        if (kind.size() > 3) {
            if (kind[3] != '(' || kind.back() != ')') return Outcome::Malformed;
            // Cuts "hex(" and ")", 5 characters, which the test above has shown to be there. The
            // type is itself hex, so hex(b) is 11; hex() gives no number and is malformed.
            type = ParseHexNumber(kind.substr(4, kind.size() - 5), 8);
        }
        // The bytes are parsed before the type is looked at, so bad digits fail the file even for
        // a kind that would be skipped.
        std::optional<std::string> bytes = ParseHexBytes(data.substr(colon + 1));
        if (!type || !bytes) return Outcome::Malformed;
        RegValue& v = op->value;
        // The low byte comes first: 10,00,00,00 is 16. hex(4) with any other number of bytes falls
        // through to the skip.
        if (*type == 4 && bytes->size() == 4) {
            v.kind = RegValue::Kind::Dword;
            v.dword = static_cast<int32_t>(
                static_cast<uint32_t>(static_cast<unsigned char>((*bytes)[0])) |
                static_cast<uint32_t>(static_cast<unsigned char>((*bytes)[1])) << 8 |
                static_cast<uint32_t>(static_cast<unsigned char>((*bytes)[2])) << 16 |
                static_cast<uint32_t>(static_cast<unsigned char>((*bytes)[3])) << 24);
            return Outcome::Value;
        }
        if (*type == 1) {
            v.kind = RegValue::Kind::String;
            return Check(StringFromHex(*bytes, &v.text));
        }
        Skip("値 " + (v.name.empty() ? std::string("@") : Quote(v.name)) + " は種類 " +
             std::string(kind) + " がストアに保存できないため");
        return Outcome::Skipped;
    }

    // A string in hex: UTF-16LE under version 5, the ANSI code page under REGEDIT4; the
    // terminating NUL is not part of it.
    bool StringFromHex(std::string bytes, std::string* text) const {
        // Strips trailing NULs in whole units, however many there are. In UTF-16, 41,00,00,00
        // shrinks to 41,00 and stops there; going byte by byte would also take the zero half of
        // the letter A.
        size_t unit = utf16_strings_ ? 2 : 1;
        while (bytes.size() >= unit &&
               bytes.find_first_not_of('\0', bytes.size() - unit) == std::string::npos) {
            bytes.resize(bytes.size() - unit);
        }
        if (!utf16_strings_) {
            *text = ToUtf8Guessing(bytes);
            return true;
        }
        return Utf16LeToUtf8(bytes, text);
    }

    RegFileContent& content_;
    std::string problem_;
    const Line* line_ = nullptr;
    bool utf16_strings_ = true;
    bool in_key_ = false;        // a [key] line is open for values
    bool skipping_key_ = false;  // its values are skipped (a root the store does not have)
    Hive hive_ = Hive::CurrentUser;
    std::string key_;
};

bool ApplyOne(Registry& registry, const RegFileOp& op, Error* error) {
    const RegValue& v = op.value;
    switch (op.kind) {
        case RegFileOp::Kind::DeleteKey:
            // Registry::DeleteKey fails on a missing key, so its existence is asked first and
            // absence counts as done. DeleteValue below does the same.
            return !registry.KeyExists(op.hive, op.key) ||
                   registry.DeleteKey(op.hive, op.key, error);
        case RegFileOp::Kind::CreateKey:
            return registry.CreateKey(op.hive, op.key, error);
        case RegFileOp::Kind::DeleteValue:
            return !registry.GetValue(op.hive, op.key, v.name) ||
                   registry.DeleteValue(op.hive, op.key, v.name, error);
        case RegFileOp::Kind::SetValue:
            return v.kind == RegValue::Kind::Dword
                       ? registry.SetInt(op.hive, op.key, v.name, v.dword, error)
                       : registry.SetString(op.hive, op.key, v.name, v.text, error);
    }
    return false;
}

}  // namespace

bool ParseKeyPath(std::string_view text, Hive* hive, std::string* path) {
    size_t slash = text.find('\\');
    std::optional<Hive> parsed = ParseHive(text.substr(0, slash));
    if (!parsed) return false;
    *hive = *parsed;
    *path = slash == text.npos ? "" : std::string(text.substr(slash + 1));
    while (!path->empty() && path->back() == '\\') path->pop_back();
    return true;
}

bool ExportRegFile(const Registry& registry, std::string_view key, std::string* text,
                   Error* error) {
    // Built aside, so *text keeps its old content on failure.
    std::string out = std::string(kHeader5) + "\n\n";
    if (key.empty()) {
        for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine, Hive::ClassesRoot}) {
            const std::vector<RegKey> tree = registry.Tree(hive, "");
            // Tree answers the root itself even for an empty hive, so front() is there. A hive
            // with neither subkeys nor values is left out.
            if (tree.size() > 1 || !tree.front().values.empty()) ExportKeys(hive, "", tree, &out);
        }
    } else {
        Hive hive;
        std::string path;
        if (!ParseKeyPath(key, &hive, &path))
            return Fail(error, ErrorCode::Format,
                        "ルートキーが正しくありません: " + std::string(key));
        const std::vector<RegKey> tree = registry.Tree(hive, path);
        // An existing key yields at least itself, so an empty tree means there is no such key.
        if (tree.empty())
            return Fail(error, ErrorCode::Format, "キーがありません: " + std::string(key));
        ExportKeys(hive, path, tree, &out);
    }
    *text = std::move(out);
    return true;
}

bool ParseRegFile(std::string_view bytes, RegFileContent* content, Error* error) {
    *content = {};
    std::string text;
    if (!DecodeText(bytes, &text, error)) return false;
    Parser parser(content);
    // The second reset below also drops the skip messages, which Malformed leaves in place.
    if (parser.Run(LogicalLines(text))) return true;
    *content = {};
    return Fail(error, ErrorCode::Format, parser.problem());
}

bool ApplyRegFile(Registry& registry, const std::vector<RegFileOp>& ops, Error* error) {
    // The registry's write calls open transactions of their own, which nest in this one as
    // savepoints. all_of stops at the first failure; tx then goes uncommitted and its destructor
    // rolls back the operations before it.
    Registry::Transaction tx(registry);
    Error failure;
    const bool applied = std::all_of(ops.begin(), ops.end(), [&](const RegFileOp& op) {
        return ApplyOne(registry, op, &failure);
    });
    if (applied && tx.Commit(&failure)) return true;
    return Fail(error, ErrorCode::Store, "ストアに書き込めません: " + failure.detail,
                failure.system);
}

}  // namespace platform
