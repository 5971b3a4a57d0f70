// rakuda-cli reg: the store in the text form of Windows registry exports, to move settings
// and reserve sets over from the Windows program and back.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/store.h"
#include "platform/error.h"
#include "platform/protect.h"
#include "platform/regfile.h"
#include "platform/registry.h"
#include "platform/xdg.h"
#include "settings/settings.h"
#include "strings/string_table.h"

using settings::AppSectionKey;

namespace cli {

namespace {

const char kHelp[] =
    "使い方:\n"
    "  rakuda-cli reg export [キー [ファイル]]\n"
    "  rakuda-cli reg import ファイル\n"
    "\n"
    "export: ストア全体 (HKEY_CURRENT_USER、HKEY_LOCAL_MACHINE、HKEY_CLASSES_ROOT)、または\n"
    "  キー (例: \"HKEY_CURRENT_USER\\Software\\Kaze\\Rakuda\") とその下のすべてを、Windows の\n"
    "  レジストリ エクスポート形式 (\"Windows Registry Editor Version 5.00\") で書き出します。\n"
    "  文字コードは UTF-8 です。ファイルを省略すると標準出力に書き出します。\n"
    "import: レジストリ ファイル (.reg) を読み込みます。\"Windows Registry Editor Version 5.00\"\n"
    "  と \"REGEDIT4\" の形式を、UTF-16LE (BOM 付き)、UTF-8、Shift_JIS のいずれでも読めます。\n"
    "  [-キー] はキーの削除、\"名前\"=- は値の削除です。ストアが保持できない種類の値 (hex: など)\n"
    "  は行番号を示して読み飛ばします。解釈できない行があると、その行番号を示して何も読み込み\n"
    "  ません。すべての変更は一つのトランザクションで書き込みます。予約セットのパスワード\n"
    "  (ReserveList の \"PASSWORD\") が平文なら、暗号化して保存します。\n"
    "\n"
    "終了コード: 0 成功、1 失敗、2 引数の誤り\n";

int UsageError() {
    PrintError("引数が正しくありません (rakuda-cli reg --help を参照)");
    return kExitUsage;
}

// Prints its own message on failure, so the caller only has to return. Binary mode hands the bytes
// on unchanged, whatever their encoding.
bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        PrintError("ファイルを開けません: " + path + ": " + strings::SystemErrorText(errno));
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    // Only the input stream is tested. For an empty file the insertion sets the fail bit of s, yet
    // that is no read error: bytes becomes empty and the result is true.
    if (in.bad()) {
        PrintError("ファイルを読めません: " + path);
        return false;
    }
    *bytes = s.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test writes out what is still buffered, so that a full disk shows up as a
    // failure here. A file that could not be opened fails the same test.
    out.close();
    if (out) return true;
    PrintError("ファイルに書き込めません: " + path);
    return false;
}

// args[0] is the word export itself, so up to three entries are allowed. An empty key stands for
// the whole store. The text is complete before WriteFile truncates the target, so a failed export
// leaves an existing file as it was.
int Export(const std::vector<std::string>& args) {
    if (args.size() > 3) return UsageError();
    const std::string key = args.size() > 1 ? args[1] : "";
    platform::Hive hive;
    std::string path;
    // Called only to check the key before the store is opened; hive and path are not used further,
    // and ExportRegFile gets the key as typed.
    if (!key.empty() && !platform::ParseKeyPath(key, &hive, &path)) {
        PrintError("ルートキーが正しくありません: " + key +
                   " (HKEY_CURRENT_USER、HKEY_LOCAL_MACHINE、HKEY_CLASSES_ROOT のいずれか)");
        return kExitUsage;
    }
    auto registry = OpenStore(true);  // reads only: works on a full disk
    if (!registry) return kExitFailure;
    std::string text;
    platform::Error error;
    if (!platform::ExportRegFile(*registry, key, &text, &error)) {
        PrintError(error.detail);
        return kExitFailure;
    }
    if (args.size() < 3) {
        std::cout << text << std::flush;
        // The flush comes first, so that a failed write to standard output is known when the
        // stream is tested.
        return std::cout ? kExitOk : kExitFailure;
    }
    return WriteFile(args[2], text) ? kExitOk : kExitFailure;
}

// Changes only A to Z. Bytes of multi-byte UTF-8 characters pass unchanged, whatever the locale.
std::string FoldAscii(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// A reserve set's "PASSWORD" (a direct subkey of ReserveList) in clear text, as earlier
// versions of the Windows program stored it.
bool IsClearReservePassword(const platform::RegFileOp& op) {
    // The closing backslash limits the match to keys below ReserveList, and the later search for
    // another backslash to direct subkeys: ReserveList\A matches, while ReserveList itself,
    // ReserveList\A\B and ReserveListX do not. Both sides are folded, so case does not matter.
    static const std::string sets = FoldAscii(AppSectionKey("ReserveList")) + "\\";
    const std::string key = FoldAscii(op.key);
    return op.kind == platform::RegFileOp::Kind::SetValue &&
           op.hive == platform::Hive::CurrentUser &&
           op.value.kind == platform::RegValue::Kind::String && !op.value.text.empty() &&
           FoldAscii(op.value.name) == "password" && key.starts_with(sets) &&
           key.find('\\', sets.size()) == std::string::npos &&
           !platform::IsProtected(op.value.text);
}

// The store never holds a readable password: clear ones are protected on the way in.
bool ProtectPasswords(std::vector<platform::RegFileOp>* ops) {
    for (platform::RegFileOp& op : *ops) {
        if (!IsClearReservePassword(op)) continue;
        op.value.text = platform::ProtectString(op.value.text);
        // The clear text was not empty, so an empty result can only mean failure. Returning false
        // makes Import stop before the store is opened, and no password is written in clear.
        if (op.value.text.empty()) {
            PrintError("パスワードを保護する鍵を作れません: " + platform::AppConfigDir());
            return false;
        }
    }
    return true;
}

// Reading, parsing and protecting all come before OpenStore, so a failure in any of them leaves
// the store unchanged.
int Import(const std::vector<std::string>& args) {
    if (args.size() != 2) return UsageError();
    std::string bytes;
    if (!ReadFile(args[1], &bytes)) return kExitFailure;
    platform::RegFileContent content;
    platform::Error error;
    if (!platform::ParseRegFile(bytes, &content, &error)) {
        PrintError(args[1] + ": " + error.detail);
        PrintError("何も読み込みませんでした");
        return kExitFailure;
    }
    // Skipped values are reported but do not stop the import; they are counted again in the
    // closing message.
    for (const std::string& message : content.skipped) PrintError(args[1] + ": " + message);
    if (!ProtectPasswords(&content.ops)) {
        PrintError("何も読み込みませんでした");
        return kExitFailure;
    }
    auto registry = OpenStore();
    if (!registry) return kExitFailure;
    if (!platform::ApplyRegFile(*registry, content.ops, &error)) {
        PrintError(error.detail);
        PrintError("何も読み込みませんでした");
        return kExitFailure;
    }
    std::cout << args[1] << " を読み込みました (変更 " << content.ops.size() << " 件、読み飛ばし "
              << content.skipped.size() << " 件)\n";
    return kExitOk;
}

int RunReg(const std::vector<std::string>& arguments) {
    // The empty list means the command has no options of its own. The word export or import stays
    // in the operands as args[0], which is why Import expects two entries for one file.
    const CommandLine line(arguments, {}, kHelp);
    if (line.done()) return line.exit_code();
    const std::vector<std::string>& args = line.operands();
    if (args.empty()) return UsageError();
    if (args[0] == "export") return Export(args);
    if (args[0] == "import") return Import(args);
    return UsageError();
}

const CliCommand kReg("reg", "ストアを .reg 形式で書き出す・読み込む", RunReg);

}  // namespace

}  // namespace cli
