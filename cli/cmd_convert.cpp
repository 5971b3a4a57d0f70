// rakuda-cli convert: the Japanese encoding converter alone, for checking what the link
// parser will see of a page.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"
#include "extract/nkf.h"
#include "strings/string_table.h"

using extract::CNkfConverter;

namespace cli {

namespace {

const char kHelp[] =
    "使い方: rakuda-cli convert [ファイル]\n"
    "ISO-2022-JP (JIS)、EUC-JP、Shift_JIS のいずれかで書かれたバイト列の文字コードを判定し、\n"
    "Shift_JIS に変換して標準出力に書き出します。半角カナは全角カナに、改行は CR LF になります。\n"
    "ファイルを省略するか \"-\" を指定すると標準入力から読みます。\n"
    "\n"
    "終了コード: 0 成功、1 読み書きの失敗、2 引数の誤り\n";

enum class Failure { None, Read, Write };

// Writes what the converter has written so far and drops it; false on a write error.
bool WriteOutput(CNkfConverter& converter) {
    const std::string_view out = converter.Output().Written();
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    converter.ClearOutput();
    return written;
}

// Converts a block at a time and writes as it goes, so memory stays the same whatever the
// input's size.
Failure ConvertStream(std::FILE* in) {
    CNkfConverter converter;
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
        converter.Feed(block, got);
        if (!WriteOutput(converter)) return Failure::Write;
    }
    if (std::ferror(in)) return Failure::Read;
    converter.Finish();
    return WriteOutput(converter) && std::fflush(stdout) == 0 ? Failure::None : Failure::Write;
}

int RunConvert(const std::vector<std::string>& arguments) {
    const CommandLine line(arguments, {}, kHelp);
    if (line.done()) return line.exit_code();
    const std::vector<std::string>& args = line.operands();
    if (args.size() > 1) {
        PrintError("引数が正しくありません (rakuda-cli convert --help を参照)");
        return kExitUsage;
    }
    const bool from_stdin = args.empty() || args[0] == "-";
    std::FILE* in = from_stdin ? stdin : std::fopen(args[0].c_str(), "rb");
    if (in == nullptr) {
        PrintError("ファイルを開けません: " + args[0] + ": " + strings::SystemErrorText(errno));
        return kExitFailure;
    }
    const Failure failure = ConvertStream(in);
    const int failure_errno = errno;
    if (!from_stdin) std::fclose(in);
    if (failure == Failure::None) return kExitOk;
    const std::string reason = strings::SystemErrorText(failure_errno);
    if (failure == Failure::Write) {
        PrintError("標準出力に書けません: " + reason);
    } else {
        PrintError(from_stdin ? "標準入力を読めません: " + reason
                              : "ファイルを読めません: " + args[0] + ": " + reason);
    }
    return kExitFailure;
}

const CliCommand kConvert("convert", "JIS/EUC-JP/Shift_JIS のバイト列を Shift_JIS に変換",
                          RunConvert);

}  // namespace

}  // namespace cli
