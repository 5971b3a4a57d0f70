// rakuda-cli settings: the settings as the program sees them at start-up.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/store.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "strings/string_table.h"

using settings::AppSettings;
using settings::SettingsFields;

namespace cli {

namespace {

const char kHelp[] =
    "使い方: rakuda-cli settings\n"
    "ユーザーの設定ストアを開き、起動時と同じ規則で設定を読み込んで、\n"
    "すべての項目を 1 行に 1 つずつ「名前=値」の形で標準出力に書き出します。\n"
    "配列は Check0= のように、最近使った一覧は RecentBaseURLs0= のように番号を付けて、\n"
    "ウィンドウの位置は FrameLeft= などの 4 行で示します。\n"
    "初めての起動と同じく、ReserveList に \"LAST UPDATE\" と \"SETS\" がなければ書き込みます。\n"
    "\n"
    "終了コード: 0 成功、1 設定ストアを開けない・出力できない、2 引数の誤り\n";

int RunSettings(const std::vector<std::string>& args) {
    const CommandLine line(args, {}, kHelp);
    if (line.done()) return line.exit_code();
    // The command takes no operands; a stray one ends it before the store is opened.
    if (!line.operands().empty()) {
        PrintError("引数が正しくありません (rakuda-cli settings --help を参照)");
        return kExitUsage;
    }
    AppSettings settings;
    auto store = OpenStoreWithSettings(&settings, true);  // reads only: works on a full disk
    if (!store) return kExitFailure;
    std::string text;
    // The text is gathered first, so that one write and one check cover all of the output.
    for (const auto& [name, value] : SettingsFields(settings)) text += name + "=" + value + "\n";
    // A short count shows a failed write, but stdout may still hold the data in its buffer, so a
    // full disk can surface only at fflush. The || stops at the first failure, which leaves errno
    // from that call for the message.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout)) {
        PrintError("標準出力に書けません: " + strings::SystemErrorText(errno));
        return kExitFailure;
    }
    return kExitOk;
}

// The table calls RunSettings with the arguments after the command's name; its return value is the
// exit code.
const CliCommand kSettings("settings", "起動時と同じ規則で読み込んだ設定を一覧表示", RunSettings);

}  // namespace

}  // namespace cli
