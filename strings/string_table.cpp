#include "strings/string_table.h"

#include <algorithm>
#include <iterator>

namespace strings {
namespace {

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
    {kAppTitle, "Rakuda"},
};

const Entry* Find(int id) {
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                               [](const Entry& e, int n) { return e.id < n; });
    return it != std::end(kTable) && it->id == id ? it : nullptr;
}

}  // namespace

std::string Load(int id) {
    const Entry* e = Find(id);
    return e ? e->text : "";
}

bool Has(int id) {
    return Find(id) != nullptr;
}

bool TableSorted() {
    return std::is_sorted(std::begin(kTable), std::end(kTable),
                          [](const Entry& a, const Entry& b) { return a.id < b.id; }) &&
           std::adjacent_find(std::begin(kTable), std::end(kTable),
                              [](const Entry& a, const Entry& b) { return a.id == b.id; }) ==
               std::end(kTable);
}

}  // namespace strings
