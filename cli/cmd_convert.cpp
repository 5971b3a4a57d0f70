// rakuda-cli convert: the Japanese encoding converter alone, for checking what the link
// parser will see of a page.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command.h"
#include "extract/nkf.h"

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

// Reads the whole stream; false on a read error.
bool ReadAll(std::FILE* in, std::string* bytes) {
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes->append(block, got);
    return !std::ferror(in);
}

int RunConvert(const std::vector<std::string>& args) {
    if (args.size() > 1 || (args.size() == 1 && args[0].size() > 1 && args[0][0] == '-')) {
        PrintError("引数が正しくありません (rakuda-cli convert --help を参照)");
        return kExitUsage;
    }
    const bool from_stdin = args.empty() || args[0] == "-";
    std::string bytes;
    if (from_stdin) {
        if (!ReadAll(stdin, &bytes)) {
            PrintError(std::string("標準入力を読めません: ") + std::strerror(errno));
            return kExitFailure;
        }
    } else {
        std::FILE* in = std::fopen(args[0].c_str(), "rb");
        if (in == nullptr) {
            PrintError("ファイルを開けません: " + args[0] + ": " + std::strerror(errno));
            return kExitFailure;
        }
        const bool read = ReadAll(in, &bytes);
        const int read_errno = errno;
        std::fclose(in);
        if (!read) {
            PrintError("ファイルを読めません: " + args[0] + ": " + std::strerror(read_errno));
            return kExitFailure;
        }
    }

    CNkfConverter converter;
    converter.Load(bytes.data(), bytes.size());
    converter.Convert();
    const std::string_view out = converter.Output().Written();
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        PrintError(std::string("標準出力に書けません: ") + std::strerror(errno));
        return kExitFailure;
    }
    return kExitOk;
}

const CliCommand kConvert("convert", "JIS/EUC-JP/Shift_JIS のバイト列を Shift_JIS に変換", kHelp,
                          RunConvert);

}  // namespace

}  // namespace cli
