// rakuda-cli serial: the serial-number list generator alone, one URL a line.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"
#include "extract/serial_list.h"

namespace cli {

namespace {

const char kHelp[] =
    "使い方: rakuda-cli serial ベースURL ファイル名 開始番号 終了番号\n"
    "ファイル名の書式指定子 (%02d など整数の変換一つ、\"%%\" は % そのもの) に開始番号から\n"
    "終了番号までの数値を入れ、ベースURL に続けた URL を一行に一つずつ書き出します。\n"
    "ベースURL が \"/\" で終わらないときは \"/\" を補います。番号は 0 から 9999 までです。\n"
    "例: rakuda-cli serial http://host/pics %02d.jpg 1 3\n"
    "\n"
    "終了コード: 0 成功、1 書式指定子か範囲の誤り、2 引数の誤り\n";

// A number of at most four digits, as the dialog's number boxes take it.
bool ParseNumber(const std::string& text, int* number) {
    // Limiting the text to one to four plain digits keeps the number within 0 to 9999. "" and "-1"
    // are refused, while "0012" passes because leading zeros are digits too. On refusal *number
    // keeps its old value.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *number = extract::SerialNumber(text);
    return true;
}

int RunSerial(const std::vector<std::string>& arguments) {
    const CommandLine line(arguments, {}, kHelp);
    if (line.done()) return line.exit_code();
    const std::vector<std::string>& args = line.operands();
    int start = 0, end = 0;
    // The size test comes first, so args[2] and args[3] are read only when they exist.
    if (args.size() != 4 || !ParseNumber(args[2], &start) || !ParseNumber(args[3], &end)) {
        PrintError("引数が正しくありません (rakuda-cli serial --help を参照)");
        return kExitUsage;
    }
    std::vector<std::string> urls;
    platform::Error error;
    // The whole list is built before a line is printed, so a wrong format or range leaves standard
    // output empty.
    if (!extract::BuildSerialList(args[0], args[1], start, end, &urls, &error)) {
        PrintError(error.detail);
        return kExitFailure;
    }
    for (const auto& url : urls) std::cout << url << "\n";
    return kExitOk;
}

// Constructing this static object registers the command; main() finds it by its first argument,
// not through this name.
const CliCommand kSerial("serial", "連番の URL リストを作ります", RunSerial);

}  // namespace

}  // namespace cli
