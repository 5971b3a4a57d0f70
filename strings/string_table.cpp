/*
 * Finds numbered texts in a constant array by binary search and builds error messages from them.
 * Load and Has look a number up as it is, while SystemErrorText and CurlErrorText add a code to a
 * base number and fall back on the base's own text when the code has no entry. All lookups go
 * through Find, which is right only while the numbers ascend without repeats; TableSorted checks
 * exactly that.
 */
#include "strings/string_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace strings {
namespace {

// The text points at a string literal, so it stays valid for the whole run and nobody frees it.
struct Entry {
    int id;
    const char* text;
};

// Sorted by number: add new lines in their place (a test checks the order).
constexpr Entry kTable[] = {
    {100, "OLE の初期化に失敗しました。OLE ﾗｲﾌﾞﾗﾘが正しいﾊﾞｰｼﾞｮﾝのものか確認してください。"},
    {1000, "正式なURLの内、ファイル名を除いた部分を指定してください"},
    {1001, "オプション値により変化する書式指定子を含んだファイル名を指定してください"},
    {1002, "ファイル名に使用する数値の開始値を指定してください"},
    {1003, "ファイル名に使用する数値の終了値を指定してください"},
    {1004, "現在の設定からダウンロード予定のファイル一覧を表示します"},
    {1006, "ダウンロードしたファイルを保存するディレクトリを指定してください"},
    {1007, "保存するディレクトリを一覧から選択できます"},
    {1008, "ダウンロードを開始します"},
    {1011, "ダウンロードを中止します"},
    {1019, "ダウンロード結果のログを表示します"},
    {1023,
     "致命的エラー以外のエラーが発生した時に予定ファイルを残したままダウンロードを停止するかどう"
     "かを指定できます"},
    {1039, "起動直後のデフォルト値やアプリケーションの動作などを設定できます"},
    {1040, "指定されたURLのHTMLファイルよりダウンロード予定ファイルを抽出できます"},
    {1041, "ダウンロード予定のファイルの一覧です"},
    {1054, "ダウンロード予定ファイルをすべて消去します"},
    {1093, "予約リストの編集が出来ます"},
    {1098, "ログファイルに書き込むコメントを入力します"},
    {1121, "ダウンロード実行後正常・異常関係なくダイアルアップ接続を切断します"},
    {1151, "ヘルプの表示"},
    {1180, "手動によりダウンロードするファイルを設定できます"},
    {3000, "ラクダを終了します"},
    {3007, "総数 = %d/%d"},
    {3008, "HTMLからの一覧抽出"},
    {3010, "ファイルが指定されていません"},
    {3011, "保存フォルダが存在しません\n作成しますか"},
    {3012, "フォルダが作成できませんでした"},
    {3013, "RASAPIの関数が見つかりません"},
    {3014, "RASAPI32.DLLが見つかりません"},
    {3015, "%sへの接続を切るきることが出来ませんでした"},
    {3017, "ベースファイル名に書式指定子がありません"},
    {3018, "オプション値の開始番号が終了番号より大きな値は指定できません"},
    {9300, "予約セットファイルではありません: %s"},
    {9301, "フォルダは読み込めません: %s"},
    {9302, "予約セット数 %d に対して、予約セットは %d 件しかありません"},
    {9303, "予約セット[%s]のURL数 %d に対して、URLは %d 件しかありません"},
    {9304, "名前のない予約セット %d 件は読み込みません"},
    {9305, "URLではない %d 行を読み飛ばしました"},
    {9306, "URLがありません (URLではない行: %d 行)"},
    {9307, "最近使ったURLの一覧を保存できませんでした"},
    {9500, "サーバーの指示により %ld 秒待ってから再試行します"},
    {9501, "クッキーファイルが読めません: %s"},
    {9502, "クッキーファイル %s は通常のファイルではないか、大きすぎます"},
    {9503, "クッキーファイル %s は自分のファイルではないため使いません"},
    {9504,
     "クッキーファイル %s は他のユーザーも読み書きできるため使いません (chmod 600 にしてください)"},
    {9505, "クッキーを保存できませんでした: %s"},
    {9506, "https のページを http のサーバーに知らせないため、http へのリダイレクトはたどりません"},
    {9700, "NetworkManagerが要求を受け付けませんでした"},
    {9701, "接続が見つかりません"},
    {9702, "指定された接続先が見つかりません"},
    {9703, "接続が切断されました"},
    {9704, "回線が話し中です"},
    {9705, "相手が応答しません"},
    {9706, "キャリアが検出されません"},
    {9707, "ダイヤルトーンがありません"},
    {9708, "ユーザー名またはパスワードが正しくありません"},
    {9709, "NetworkManagerが応答しません"},
    {9711, "ダイアルを中止しました"},
    // libcurl's result codes: 9800 + the code.
    {9800, "通信エラーが発生しました"},
    {9801, "この URL の方式には対応していません"},
    {9802, "通信ライブラリの初期化に失敗しました"},
    {9803, "URL の書式が正しくありません"},
    {9805, "プロキシサーバーの名前を解決できません"},
    {9806, "サーバー名を解決できません"},
    {9807, "サーバーに接続できません"},
    {9808, "サーバーの応答が正しくありません"},
    {9809, "サーバーがアクセスを拒否しました"},
    {9816, "HTTP/2 の通信でエラーが発生しました"},
    {9818, "ファイルの一部しか受信できませんでした"},
    {9822, "サーバーがエラーを返しました"},
    {9823, "受信したデータを書き込めませんでした"},
    {9826, "送信するデータを読み込めませんでした"},
    {9827, "メモリが不足しています"},
    {9828, "タイムアウトしました"},
    {9835, "SSL/TLS の接続に失敗しました"},
    {9842, "中止しました"},
    {9843, "通信ライブラリに渡した値が正しくありません"},
    {9847, "リダイレクトが多すぎます"},
    {9848, "通信ライブラリが対応していない設定です"},
    {9852, "サーバーから応答がありません"},
    {9855, "データを送信できませんでした"},
    {9856, "データを受信できませんでした"},
    {9858, "クライアント証明書に問題があります"},
    {9860, "サーバーの証明書を確認できません"},
    {9861, "圧縮されたデータを展開できません"},
    {9867, "ログインできません"},
    {9877, "信頼する証明書のファイルを読み込めません"},
    {9878, "サーバーにファイルがありません"},
    // The system's error numbers: 10000 + errno.
    {10000, "システムエラーが発生しました"},
    {10001, "操作が許可されていません"},
    {10002, "ファイルまたはフォルダがありません"},
    {10005, "入出力エラーが発生しました"},
    {10012, "メモリが不足しています"},
    {10013, "アクセスが拒否されました"},
    {10017, "同じ名前のファイルがすでにあります"},
    {10020, "フォルダではありません"},
    {10021, "フォルダです"},
    {10022, "引数が正しくありません"},
    {10024, "開いているファイルが多すぎます"},
    {10027, "ファイルが大きすぎます"},
    {10028, "ディスクの空き領域が不足しています"},
    {10030, "読み込み専用のファイルシステムです"},
    {10036, "ファイル名が長すぎます"},
    {10040, "シンボリックリンクはたどりません"},
    {10110, "タイムアウトしました"},
    {10111, "接続を拒否されました"},
    {10122, "ディスクの使用量の制限を超えました"},
    {kAppTitle, "Rakuda"},
};

// lower_bound gives the first entry whose number is not below id, so a gap has to be told from a
// hit: 1005 lands on 1006 and answers null. A number above the last entry, such as 60000, gives
// the end, which must be tested before it is dereferenced.
const Entry* Find(int id) {
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                               [](const Entry& e, int n) { return e.id < n; });
    return it != std::end(kTable) && it->id == id ? it : nullptr;
}

// Ranges of codes: libcurl's are below 100, errno values below 1000.
constexpr int kCurlTextBase = 9800;
// An exclusive limit: codes 1 to 99 map to 9801 to 9899 and so stay below the system texts at
// 10000.
constexpr int kCurlCodes = 100;
constexpr int kSystemTextBase = 10000;
// Also exclusive, so errno values map to 10001 to 10999 at most.
constexpr int kSystemCodes = 1000;

// The text of base + code; base's own (the general one) when the code has none.
std::string TextOrGeneral(int base, int codes, int code, std::string_view detail) {
    // The range test comes before the lookup because a large code would run into another block:
    // libcurl code 228 would give 10028, the text for a full disk. Zero and negative codes go to
    // the general text, as does a code in range without an entry, such as 4 (9804).
    const Entry* e = code > 0 && code < codes ? Find(base + code) : nullptr;
    // The base entry is used without a null check, so 9800 and 10000 must stay in the table.
    std::string text = e ? e->text : Find(base)->text;
    if (!detail.empty()) text.append(" (").append(detail).append(")");
    return text;
}

}  // namespace

// An unknown number is no error here; a caller that has to tell it from a known one can ask Has.
std::string Load(int id) {
    const Entry* e = Find(id);
    return e ? e->text : "";
}

// The strerror text is always added, so an error without an entry of its own can still be told
// apart behind the general text. It is copied into the result before this returns, which matters
// because a later strerror call may overwrite its buffer.
std::string SystemErrorText(int error_number) {
    return TextOrGeneral(kSystemTextBase, kSystemCodes, error_number, std::strerror(error_number));
}

std::string CurlErrorText(int curl_code, std::string_view detail) {
    return TextOrGeneral(kCurlTextBase, kCurlCodes, curl_code, detail);
}

bool Has(int id) {
    return Find(id) != nullptr;
}

// is_sorted alone accepts equal neighbours: 1006, 1006 passes, as neither is less than the other.
// The adjacent_find rejects those, and comparing neighbours is enough because the order was
// established first.
bool TableSorted() {
    return std::is_sorted(std::begin(kTable), std::end(kTable),
                          [](const Entry& a, const Entry& b) { return a.id < b.id; }) &&
           std::adjacent_find(std::begin(kTable), std::end(kTable),
                              [](const Entry& a, const Entry& b) { return a.id == b.id; }) ==
               std::end(kTable);
}

}  // namespace strings
