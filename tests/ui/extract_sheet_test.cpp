// The extraction wizard driven through its pages by their numbers, against local servers.
#include "extract/ui/extract_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <optional>

#include "engine/internet.h"
#include "engine/session.h"
#include "engine/ui/url_list_ctrl.h"
#include "extract/html_down_info.h"
#include "extract/ui/extract_frame_page.h"
#include "extract/wizard_rules.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "tests/support/peers.h"
#include "tests/ui/accessible_names.h"
#include "tests/ui/ui_support.h"

using engine::CUrlListCtrl;
using extract::CExtractFramePage;
using extract::CExtractSheet;
using platform::FindControl;
using testing_support::WriteFile;

namespace {

// Controls are looked up by number, so renumbering one in the sheet breaks the lookups here. Both
// of these sit on the page where the URL is typed.
constexpr int kUrlBox = 1044, kTwoLevelBox = 1118;

// Turns the event loop until ready() holds; false after a generous bound (a hung fetch).
bool Until(const std::function<bool()>& ready) {
    // The steady clock is used because a change of the system time must not shorten or stretch the
    // 30 seconds.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        // Handles pending events for at most 20 ms at a stretch, so that ready() and the deadline
        // are looked at again even while events keep coming in.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Turns the event loop once first, so that layout and repaint work still in the queue is done
// before the window is grabbed. A picture that can't be saved fails the test but lets it run on.
void SaveScreenshot(QWidget& window, const char* name) {
    QApplication::processEvents();
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + "/" + name)) << name;
}

// Fixture whose context points at its own members, so they have to outlive the sheet. They do,
// because the tests keep each sheet in a local variable, which is destroyed at the end of the test
// body, before the fixture.
class ExtractSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::App();
        platform::Error error;
        store = platform::Registry::OpenDefault(&error);
        ASSERT_TRUE(store) << error.detail;
        session = engine::inet::OpenCurlSession(engine::inet::AgentString(), {}, nullptr, &error);
        ASSERT_TRUE(session) << error.detail;
        // Decides which links reach the file list: .jpg, .zip and .gif links do in the tests
        // below, while a link to an .html page does not.
        settings.Check = {1, 1, 0, 1, 1, 0};  // JPEG, ZIP, GIF, LZH
        // With the second level off, a page that has file links leads from the first page straight
        // to the file list. Tests of the longer way set this to 1 before Open() or tick the box on
        // the page.
        settings.Link2ndLevel = 0;
        context.settings = &settings;
        context.store = store.get();
        context.session = session.get();
        context.prompter = &prompter;
    }

    // Shows the sheet with show() and not exec(), so the call returns and the test keeps control.
    // Pages then change only while a click is handled or Until() turns the event loop.
    std::unique_ptr<CExtractSheet> Open() {
        auto sheet = std::make_unique<CExtractSheet>(context);
        sheet->resize(640, 480);
        sheet->show();
        return sheet;
    }
    static QWidget* PageOf(CExtractSheet& sheet, int id) { return sheet.Page(id); }
    static void SetUrl(CExtractSheet& sheet, const std::string& url) {
        // The text goes in as if typed. setCurrentText() does that only on an editable combo box;
        // on a fixed one it would merely pick a matching entry.
        FindControl<QComboBox>(PageOf(sheet, extract::kPageUrl), kUrlBox)
            ->setCurrentText(QString::fromStdString(url));
    }
    static QPushButton* Button(CExtractSheet& sheet, int id) {
        return FindControl<QPushButton>(&sheet, id);
    }
    // Gives false for a button the user could not press. The test for hidden is needed because
    // click() ignores a disabled button but would still press a hidden one.
    static bool Click(CExtractSheet& sheet, int id) {
        QPushButton* b = Button(sheet, id);
        if (!b->isEnabled() || b->isHidden()) return false;
        b->click();
        return true;
    }
    // The first page's fetch of url, ended on page `page`; false when it ends elsewhere.
    static bool FetchTo(CExtractSheet& sheet, const std::string& url, int page) {
        SetUrl(sheet, url);
        return Click(sheet, CExtractSheet::kNextId) &&
               Until([&] { return sheet.current_page() == page; });
    }
    // Writes a page into the served folder; the server starts with the first one.
    std::string Served(const std::string& name, const std::string& html) {
        // The file is written before the server is first started. Later calls only add files to
        // the same folder and keep the running server, so URLs returned earlier stay valid.
        WriteFile(root.path() / name, html);
        if (!page_server) page_server.emplace(root.path());
        return page_server->http_url() + "/" + name;
    }
    // The URL choice and the file list both number their list 1041, so the search has to start
    // from the page and not from the sheet.
    static CUrlListCtrl& List(CExtractSheet& sheet, int page) {
        return *FindControl<CUrlListCtrl>(PageOf(sheet, page), 1041);
    }
    static std::string Label(QWidget* page, int id) {
        return FindControl<QLabel>(page, id)->text().toStdString();
    }

    // Members are destroyed in reverse order of declaration: page_server goes before root, the
    // folder it serves, and session and store go before home.
    testing_support::TempHome home;
    testing_support::TempDir root;
    std::unique_ptr<platform::Registry> store;
    std::unique_ptr<engine::inet::Session> session;
    settings::AppSettings settings;
    ui_test::TestPrompter prompter;
    extract::ExtractContext context;
    std::optional<testing_support::NginxPeer> page_server;  // started by Served
};

TEST_F(ExtractSheetTest, OrdinaryPageToTheFileListAndFinish) {
    // Five links give three files: A.JPG repeats a.jpg in other letters, and other.html is a page.
    // Without frames and with the second level off, the wizard skips the pages in between.
    WriteFile(root.path() / "index.html",
              "<a href=\"a.jpg\">A</a><a href=\"A.JPG\">again</a><a href=\"b.zip\">B</a>"
              "<a href=\"sub/x.gif\">X</a><a href=\"other.html\">page</a>");
    testing_support::NginxPeer web(root.path());
    const std::string page = web.http_url() + "/index.html";
    // An older entry in other letters goes when the URL is used again.
    std::vector<std::string> recent = {
        "http://old/1", "HTTP://127.0.0.1:" + std::to_string(web.http_port()) + "/INDEX.HTML"};
    // Saved before Open(), because the URL box is expected to offer both entries as soon as the
    // sheet is up.
    ASSERT_TRUE(extract::SaveRecentHtmlUrls(*store, recent));

    auto sheet = Open();
    EXPECT_EQ(sheet->windowTitle().toStdString(), "HTMLからの一覧抽出");
    EXPECT_TRUE(sheet->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(FindControl<QComboBox>(PageOf(*sheet, 142), kUrlBox)->count(), 2);
    EXPECT_FALSE(Button(*sheet, CExtractSheet::kBackId)->isEnabled());
    SetUrl(*sheet, page);
    SaveScreenshot(*sheet, "dlg142_extract_url.png");
    EXPECT_EQ(dialog_test::UnnamedControls(sheet.get()), std::vector<int>{});
    ASSERT_TRUE(Click(*sheet, CExtractSheet::kNextId));
    ASSERT_TRUE(Until([&] { return sheet->current_page() == extract::kPageSelFile; }));

    QWidget* files = PageOf(*sheet, extract::kPageSelFile);
    CUrlListCtrl& list = List(*sheet, extract::kPageSelFile);
    ASSERT_EQ(list.Count(), 3);  // A.JPG is a.jpg once more
    // Relative links are completed from the address of the page, and of two spellings the first
    // one met, a.jpg, is kept along with its link text.
    EXPECT_EQ(list.Url(0), web.http_url() + "/a.jpg");
    EXPECT_EQ(list.Note(0), "A");
    EXPECT_EQ(Label(files, 1043), "総数 = 3/3");
    // Unticks b.zip. The label counts ticked entries before the slash and all entries after it, so
    // 3/3 becomes 2/3.
    list.SetChecked(1, false);
    EXPECT_EQ(Label(files, 1043), "総数 = 2/3");
    // The file list is the last page: Next is hidden, not just disabled, and Finish is pressed
    // instead.
    EXPECT_TRUE(Button(*sheet, CExtractSheet::kNextId)->isHidden());
    SaveScreenshot(*sheet, "dlg146_extract_files.png");
    EXPECT_EQ(dialog_test::UnnamedControls(sheet.get()), std::vector<int>{});
    ASSERT_TRUE(Click(*sheet, CExtractSheet::kFinishId));
    // The result holds all three entries, the unticked one too with check 0, so whoever reads it
    // has to look at check and not just at the size.
    ASSERT_EQ(sheet->result.GetSize(), 3);
    EXPECT_EQ(sheet->result[1].check, 0);
    EXPECT_EQ(sheet->result[2].url, web.http_url() + "/sub/x.gif");
    EXPECT_EQ(extract::LoadRecentHtmlUrls(*store),
              (std::vector<std::string>{page, "http://old/1"}));
}

// Return where the keyboard is (the focus moves on when a pressed button grays out or goes)
// presses the highlighted 次へ or 完了 on every page; Escape cancels.
TEST_F(ExtractSheetTest, ReturnGoesThroughEveryPageToFinishAndEscapeCancels) {
    const std::string index =
        Served("index.html", "<a href=\"p1.html\">1</a><a href=\"a.jpg\">A</a>");
    Served("p1.html", "<a href=\"b.jpg\">B</a>");
    settings.Link2ndLevel = 1;
    // Sends the key where a real keyboard would. When nothing has the focus, or it lies outside
    // this sheet, the sheet itself gets the key.
    auto press = [](CExtractSheet& sheet, Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && sheet.isAncestorOf(focused) ? focused : &sheet, key);
    };
    auto sheet = Open();
    QSignalSpy finished(sheet.get(), &QDialog::finished);
    SetUrl(*sheet, index);
    // The first page's fetch leads to the URL choice, then the analysis page, whose second
    // level goes on to the file list by itself.
    for (int page : {extract::kPageSelUrl, extract::kPageDownload, extract::kPageSelFile}) {
        press(*sheet, Qt::Key_Return);
        ASSERT_TRUE(Until([&] { return sheet->current_page() == page; })) << page;
    }
    // The two files are a.jpg from the index and b.jpg from p1.html, which the second level adds.
    // The count is waited for separately from the page number.
    ASSERT_TRUE(Until([&] { return List(*sheet, extract::kPageSelFile).Count() == 2; }));
    press(*sheet, Qt::Key_Return);
    // No events are turned after the key press, so Return has to finish the dialog before
    // keyClick() comes back.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    EXPECT_EQ(sheet->result.GetSize(), 2);

    for (int page : {extract::kPageUrl, extract::kPageSelFile}) {
        // The first half of the test left this at 1. With 0, the same index leads straight to the
        // file list, although it still has a page link.
        settings.Link2ndLevel = 0;
        // The new sheet is built before the assignment destroys the old one. The signal spy has to
        // be made after this line, as it watches one particular sheet.
        sheet = Open();
        QSignalSpy cancelled(sheet.get(), &QDialog::finished);
        if (page == extract::kPageSelFile) {
            ASSERT_TRUE(FetchTo(*sheet, index, page));
        }
        press(*sheet, Qt::Key_Escape);
        ASSERT_EQ(cancelled.count(), 1) << page;
        EXPECT_EQ(cancelled.at(0).at(0).toInt(), QDialog::Rejected);
        // Cancelling hands nothing out, even from the file list, where a.jpg has already been
        // found.
        EXPECT_EQ(sheet->result.GetSize(), 0);
    }
}

TEST_F(ExtractSheetTest, TwoLevelsShareNinePagesAmongFourJobs) {
    std::string index;
    // Builds p1.html to p9.html, each with a file of its own. The first two also link shared.jpg,
    // so ten different files come out of eleven links.
    for (int i = 1; i <= 9; ++i) {
        const std::string n = std::to_string(i);
        index += "<a href=\"p" + n + ".html\">page " + n + "</a>";
        std::string body = "<a href=\"f" + n + ".jpg\">f</a>";
        if (i <= 2) body += "<a href=\"shared.jpg\">s</a>";
        WriteFile(root.path() / ("p" + n + ".html"), body);
    }
    // A tenth link that differs from p1.html only in letter case, so the URL choice still has to
    // show nine entries.
    index += "<a href=\"P1.HTML\">same page</a>";
    WriteFile(root.path() / "index.html", index);
    // This server keeps a record of the requests it gets, which the end of the test reads to count
    // the fetches of each page.
    testing_support::FaultPeer server(root.path());

    auto sheet = Open();
    SetUrl(*sheet, server.url() + "/index.html");
    FindControl<QAbstractButton>(PageOf(*sheet, 142), kTwoLevelBox)->setChecked(true);
    ASSERT_TRUE(Click(*sheet, CExtractSheet::kNextId));
    ASSERT_TRUE(Until([&] { return sheet->current_page() == extract::kPageSelUrl; }));
    EXPECT_EQ(List(*sheet, extract::kPageSelUrl).Count(), 9);
    SaveScreenshot(*sheet, "dlg145_extract_pages.png");
    EXPECT_EQ(dialog_test::UnnamedControls(sheet.get()), std::vector<int>{});
    ASSERT_TRUE(Click(*sheet, CExtractSheet::kNextId));
    // Read without waiting, since this change of page involves no fetch. The analysis starts only
    // with the next press of Next, which is why the labels below still show links 1 and 4 of 9 as
    // waiting.
    ASSERT_EQ(sheet->current_page(), extract::kPageDownload);
    QWidget* analysis = PageOf(*sheet, extract::kPageDownload);
    EXPECT_EQ(Label(analysis, 1115), "リンクレベル 1 の解析に入ります");
    EXPECT_EQ(Label(analysis, 1160), "リンク  01/09 処理待");
    EXPECT_EQ(Label(analysis, 1163), "リンク  04/09 処理待");
    SaveScreenshot(*sheet, "dlg144_extract_analysis.png");
    EXPECT_EQ(dialog_test::UnnamedControls(sheet.get()), std::vector<int>{});
    ASSERT_TRUE(Click(*sheet, CExtractSheet::kNextId));
    ASSERT_TRUE(Until([&] { return sheet->current_page() == extract::kPageSelFile; }));

    CUrlListCtrl& files = List(*sheet, extract::kPageSelFile);
    EXPECT_EQ(files.Count(), 10);  // f1-f9 and shared.jpg once
    EXPECT_GE(files.FindExact(server.url() + "/shared.jpg"), 0);
    for (int i = 1; i <= 9; ++i) {
        const std::string line = "GET /p" + std::to_string(i) + ".html HTTP/1.1";
        int times = 0;
        // Each comparison adds 0 or 1. Exactly one request per page shows that no two jobs took
        // the same page and that none was left out. The comparison minds letter case, so /P1.HTML
        // would not count as /p1.html.
        for (const auto& request : server.Requests()) times += request.RequestLine() == line;
        EXPECT_EQ(times, 1) << line;
    }
}

TEST_F(ExtractSheetTest, FramesetThroughTheFramePage) {
    // The first frame's address is a local file with "http:" inside its path, so a check that
    // merely searches for "http:" would take it for a network address.
    WriteFile(root.path() / "index.html",
              "<frameset cols=\"20%,*\"><frame src=\"file:///tmp/http:menu.html\">"
              "<frame src=\"main.html\"></frameset>");
    WriteFile(root.path() / "main.html", "<a href=\"m.jpg\">m</a>");
    testing_support::NginxPeer web(root.path());

    auto sheet = Open();
    ASSERT_TRUE(FetchTo(*sheet, web.http_url() + "/index.html", extract::kPageFrame));
    auto* page = static_cast<CExtractFramePage*>(PageOf(*sheet, extract::kPageFrame));
    extract::CFramePreview& preview = page->preview();
    ASSERT_EQ(preview.rects().size(), 2u);
    SaveScreenshot(*sheet, "dlg143_extract_frames.png");
    EXPECT_EQ(dialog_test::UnnamedControls(sheet.get()), std::vector<int>{});

    // A click inside a frame's rectangle while the preview waits for it.
    auto click_frame = [&](int frame) {
        // The click goes to the middle of the rectangle, clear of its borders: left 0 and right
        // 100 give x = 50.
        const extract::CRectInfo r = preview.rects()[static_cast<size_t>(frame)];
        dialog_test::OnceTrue([&] { return preview.selecting(); },
                              [&, r] {
                                  QTest::mouseClick(
                                      &preview, Qt::LeftButton, {},
                                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
                              });
        FindControl<QPushButton>(page, 1059)->click();
    };
    // A page from the network never leads to a local file.
    click_frame(0);
    EXPECT_EQ(Label(page, 1056), "file:///tmp/http:menu.html");
    EXPECT_FALSE(Button(*sheet, CExtractSheet::kNextId)->isEnabled());
    // A choice can be made again. The second one replaces the address shown, and as it is a
    // network address, Next becomes usable.
    click_frame(1);
    EXPECT_EQ(Label(page, 1056), web.http_url() + "/main.html");
    ASSERT_TRUE(Click(*sheet, CExtractSheet::kNextId));
    ASSERT_TRUE(Until([&] { return sheet->current_page() == extract::kPageSelFile; }));
    CUrlListCtrl& files = List(*sheet, extract::kPageSelFile);
    ASSERT_EQ(files.Count(), 1);
    EXPECT_EQ(files.Url(0), web.http_url() + "/m.jpg");
}

TEST_F(ExtractSheetTest, FetchFailureAndSyntaxErrorKeepTheFirstPage) {
    WriteFile(root.path() / "broken.html", "<a href=\"a.jpg\">a</a><script>never closed");
    testing_support::NginxPeer web(root.path());
    struct Case {
        const char* path;
        std::vector<std::string> messages;
    };
    // A missing file gives one message. The unclosed script gives two, in this order: the syntax
    // error, then the failed analysis.
    const Case cases[] = {
        {"/missing.html", {"HTTPエラー: 要求された URL が見つかりません。"}},
        {"/broken.html", {extract::kSyntaxErrorMessage, extract::kFatalAnalysisMessage}},
    };
    for (const Case& c : cases) {
        // Both rounds share one prompter, so messages of the round before would spoil the exact
        // comparison below.
        prompter.asked.clear();
        auto sheet = Open();
        SetUrl(*sheet, web.http_url() + c.path);
        ASSERT_TRUE(Click(*sheet, CExtractSheet::kNextId));
        ASSERT_TRUE(Until([&] { return !sheet->jobs[0].fetching() && !prompter.asked.empty(); }));
        // One more turn of the event loop lets a surplus message arrive, so that it would show up
        // in the comparison.
        QCoreApplication::processEvents();
        EXPECT_EQ(prompter.asked, c.messages) << c.path;
        EXPECT_EQ(sheet->current_page(), extract::kPageUrl);
        // Next is enabled again after the failure, so the user can correct the URL and try once
        // more.
        EXPECT_TRUE(Button(*sheet, CExtractSheet::kNextId)->isEnabled()) << c.path;
    }
}

TEST_F(ExtractSheetTest, InconsistentFramesetIsPassedOverAfterTheMessage) {
    // Three columns are announced but only two frames follow. Unlike the unclosed script, this
    // does not hold the wizard on the first page: after the message it goes on to the URL choice,
    // past the frame page.
    const std::string page = Served(
        "index.html", "<frameset cols=\"1,2,3\"><frame src=\"a.html\"><frame src=\"b.html\">");
    auto sheet = Open();
    ASSERT_TRUE(FetchTo(*sheet, page, extract::kPageSelUrl));
    EXPECT_EQ(prompter.asked, std::vector<std::string>{extract::kFatalAnalysisMessage});
}

TEST_F(ExtractSheetTest, PasswordQuestionIsAskedThroughThePrompter) {
    WriteFile(root.path() / "index.html", "<a href=\"a.jpg\">a</a>");
    testing_support::FaultPeer server(root.path());
    // These answers have to match the pair in the path of the URL below and must be in place
    // before the fetch starts.
    prompter.user = "user";
    prompter.password = "pw";
    auto sheet = Open();
    ASSERT_TRUE(FetchTo(*sheet, server.url() + "/auth=user:pw/index.html", extract::kPageSelFile));
    ASSERT_EQ(prompter.asked.size(), 1u);
    // rfind() with position 0 can match only at the very start, so this tests that the question
    // begins with "password ".
    EXPECT_EQ(prompter.asked[0].rfind("password ", 0), 0u);
    EXPECT_EQ(List(*sheet, extract::kPageSelFile).Count(), 1);
}

TEST_F(ExtractSheetTest, CancelWhileAFrameIsBeingChosenEndsTheChoice) {
    const std::string url = Served("index.html",
                                   "<frameset rows=\"120,*,60\"><frame src=\"a.html\">"
                                   "<frame src=\"b.html\"><frame src=\"c.html\"></frameset>");
    auto sheet = Open();
    ASSERT_TRUE(FetchTo(*sheet, url, extract::kPageFrame));
    auto* page = static_cast<CExtractFramePage*>(PageOf(*sheet, extract::kPageFrame));
    ASSERT_EQ(page->preview().rects().size(), 3u);  // three equal bands
    // The preview does not follow the sizes in rows: with a height of 300, the second band starts
    // at 100, not at 120.
    EXPECT_EQ(page->preview().rects()[1].top, page->preview().height() / 3);
    // Cancel has to be pressed from inside the wait that the next click starts. If the wait did
    // not end with it, that click would not return and the checks after it would not be reached.
    dialog_test::OnceTrue([&] { return page->preview().selecting(); },
                          [&] { Click(*sheet, CExtractSheet::kCancelId); });
    FindControl<QPushButton>(page, 1059)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(page->preview().selecting());
}

TEST_F(ExtractSheetTest, FailedDialKeepsThePageWithoutFetching) {
    int dials = 0;
    // Set before Open(), which hands the context to the sheet. Returning false stands for a dial
    // that failed.
    context.dial_if_needed = [&] {
        ++dials;
        return false;
    };
    auto sheet = Open();
    SetUrl(*sheet, "http://127.0.0.1:9/index.html");
    ASSERT_TRUE(Click(*sheet, CExtractSheet::kNextId));
    // The dial is tried inside the click, so the outcome can be checked at once without turning
    // the event loop.
    EXPECT_EQ(dials, 1);
    EXPECT_FALSE(sheet->jobs[0].fetching());
    EXPECT_TRUE(Button(*sheet, CExtractSheet::kNextId)->isEnabled());
    EXPECT_EQ(sheet->current_page(), extract::kPageUrl);
}

TEST_F(ExtractSheetTest, CancelDuringAFetchStopsIt) {
    WriteFile(root.path() / "page.html", std::string(4096, 'x'));
    testing_support::FaultPeer server(root.path());
    auto sheet = Open();
    SetUrl(*sheet, server.url() + "/stall=100/page.html");
    ASSERT_TRUE(Click(*sheet, CExtractSheet::kNextId));
    // Waits until the request has reached the server, so that Cancel meets a transfer under way
    // and not one still to begin.
    ASSERT_TRUE(Until([&] { return !server.Requests().empty(); }));
    ASSERT_TRUE(sheet->jobs[0].fetching());
    ASSERT_TRUE(Click(*sheet, CExtractSheet::kCancelId));
    EXPECT_FALSE(sheet->isVisible());
    // Checked before any further event is handled: the click on Cancel itself must have stopped
    // the job.
    EXPECT_FALSE(sheet->jobs[0].fetching());
    // The stopped fetch's message shows nothing, before or after the sheet went.
    QCoreApplication::processEvents();
    sheet.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(ExtractSheetTest, DroppedLinkReplacesTheUrl) {
    auto sheet = Open();
    QWidget* page = PageOf(*sheet, extract::kPageUrl);
    QMimeData data;
    // In a URI list, a line starting with # is a comment and lines end in CR LF. The first real
    // address is taken and the second one ignored.
    data.setData("text/uri-list", "# link\r\nhttp://host/dir/page.html\r\nhttp://host/b\r\n");
    EXPECT_TRUE(dialog_test::Drop(page, data));
    EXPECT_EQ(FindControl<QComboBox>(page, kUrlBox)->currentText().toStdString(),
              "http://host/dir/page.html");
    QMimeData text;
    // For plain text, the spaces around the address are cut off and only the first line counts.
    text.setText("  http://host/plain.html\nmore");
    EXPECT_TRUE(dialog_test::Drop(page, text));
    EXPECT_EQ(FindControl<QComboBox>(page, kUrlBox)->currentText().toStdString(),
              "http://host/plain.html");
    // Over a field too: the URL box, the other extensions (enabled) and the retry count.
    FindControl<QCheckBox>(page, 1079)->setChecked(true);
    for (int id : {kUrlBox, 1051, 1126}) {
        SCOPED_TRACE(id);
        // Emptied for each field, as the address left by the round before would make the check
        // pass without a drop.
        SetUrl(*sheet, "");
        QMimeData link;
        link.setData("text/uri-list", "http://host/field.html\r\n");
        // The drop carries plain text as well, which a line edit would insert into itself if the
        // drop were left to it.
        link.setText("http://host/field.html");
        QWidget* field = dialog_test::DropTargetOf(FindControl<QWidget>(page, id));
        const QString before = qobject_cast<QLineEdit*>(field)->text();
        EXPECT_TRUE(dialog_test::Drop(field, link));
        EXPECT_EQ(FindControl<QComboBox>(page, kUrlBox)->currentText().toStdString(),
                  "http://host/field.html");
        // The URL box is left out because its own text is what the drop changes. The other two
        // fields must keep theirs.
        if (id != kUrlBox) {
            EXPECT_EQ(qobject_cast<QLineEdit*>(field)->text(), before);
        }
    }
}

}  // namespace
