#pragma once
// Every text setup shows, in one place. Texts of controls carry the control's number.
namespace setup::text {

// RunSetup shows this when no session could be built. LoadScript gives one answer for all its
// refusals, so the wording covers a damaged script as well as an absent one.
inline constexpr const char kBrokenScript[] = "設定ファイルが壊れているか、または見つかりません。";

// The install wizard.
inline constexpr const char kNext[] = "次へ(&N) >";
inline constexpr const char kFinish[] = "完了";
inline constexpr const char kCancel[] = "キャンセル";
inline constexpr const char kCaptionSuffix[] = "のインストール";
inline constexpr const char k1000Suffix[] = "のインストール先を指定してください";
inline constexpr const char kNoteHead[] = "注意：";
inline constexpr const char kNote[] =
    "古いバージョンが起動されている場合は終了させてから「次へ」を押してください。";
inline constexpr const char k1002[] = "参照(&B)...";
inline constexpr const char kRootFolder[] = "ルートディレクトリにはインストールできません。";
inline constexpr const char kBadPath[] =
    "「/opt/Soft」のように、ドライブ名も含めた正しいパス名を指定してください。";
inline constexpr const char kLowSpace[] =
    "指定されたドライブの残り容量が %uメガバイトしかありません。かまわずにインストールしますか？";
inline constexpr const char k1006[] = "スタートメニューに登録する";
inline constexpr const char k1005[] = "デスクトップにショットカットを作成する";
inline constexpr const char k1008Copying[] = "ファイルをコピーしています...";
inline constexpr const char k1008Done[] =
    "インストールが完了しました。「完了」を押すと起動します。";
// Text 1012 names the command that removes the installation here:
// head, the installed setup's path, " /r", tail.
inline constexpr const char k1012Head[] = "このソフトを削除するには、端末で「";
inline constexpr const char k1012Tail[] = "」を実行してください。";
inline constexpr const char kInUseSuffix[] = " は他で使用中のため上書きできません。";
inline constexpr const char kCopyFailedSuffix[] = " のコピーに失敗しました。";
inline constexpr const char kMkdirFailedSuffix[] = " のフォルダ作成に失敗しました。";
inline constexpr const char kFileInTheWaySuffix[] =
    " - 同じ名前のファイルが既に存在するのでフォルダが作成できません。";

// The uninstaller.
inline constexpr const char kRemoveAskSuffix[] = "を削除します。";
inline constexpr const char kRemoveAskTsr[] =
    "まだ常駐している場合は、今すぐ終了させてからOKボタンを押してください。";
inline constexpr const char kWorkerStartFailed[] =
    "アンインストール用プログラムの起動に失敗しました。手動で削除してください。";
inline constexpr const char k101CaptionSuffix[] = "の削除";
inline constexpr const char k1010Removing[] = "削除しています...";
inline constexpr const char k2[] = "終了";
inline constexpr const char kRemovedSuffix[] = "は正常に削除されました。";
inline constexpr const char kFilesRemainSuffix[] =
    " にはまだファイルが残っています。後で削除してください。";
inline constexpr const char kBadReg[] = "Regセクションがおかしいです。";
inline constexpr const char kDeleteFailedSuffix[] =
    "の削除に失敗しました。このファイルをスキップして処理を続行します。";
inline constexpr const char kMainDeleteFailedSuffix[] = " の削除に失敗しました。";
inline constexpr const char kQuitAndRetrySuffix[] =
    "を終了して、もう一度アンインストールをやり直してください。";
inline constexpr const char kAskDeleteSuffix[] = " - このファイルを削除してもいいですか？";
inline constexpr const char kRmdirFailedSuffix[] = " - ディレクトリの削除に失敗しました";
// Not one of the classic texts: the folder guard of the removal.
inline constexpr const char kNotInstalledFolderSuffix[] =
    " はこのソフトがインストールされたフォルダではないため、削除しません。";
// Not among the classic texts: a system-wide install's links and menu entries.
inline constexpr const char kForeignFileSuffix[] =
    " には別のファイルが既にあるため、置き換えませんでした。";
inline constexpr const char kMakeFailedSuffix[] = " の作成に失敗しました。";
// Not in the original texts: the store refused the uninstall registration.
inline constexpr const char kRegisterFailed[] =
    "アンインストール情報を登録できませんでした。削除はインストール先の setup /r "
    "で行ってください。";

}  // namespace setup::text
