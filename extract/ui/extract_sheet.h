#pragma once
// The extraction wizard (title 3008): five pages that turn an HTML page into a list of
// download URLs. A page that decides its successor names it by its dialog number; the
// others follow the order of the pages. UI thread only.
#include <QDialog>
#include <array>
#include <functional>
#include <map>
#include <string>

#include "engine/url_info.h"
#include "extract/html_down_info.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace engine {
class Prompter;
namespace inet {
class Session;
}
}  // namespace engine

namespace platform {
class Registry;
}

namespace settings {
struct AppSettings;
}

namespace extract {

// What the wizard takes from the program; everything must outlive the wizard.
struct ExtractContext {
    const settings::AppSettings* settings = nullptr;
    platform::Registry* store = nullptr;  // the recent URL list
    engine::inet::Session* session = nullptr;
    engine::Prompter* prompter = nullptr;  // messages and the password question
    // Runs before the first page's fetch: dials when automatic dialing is on and no
    // connection is up; false keeps the page. Empty: nothing to dial.
    std::function<bool()> dial_if_needed;
    // The first page's URL; empty: the last one used (HtmlURL).
    std::string page_url;
};

class CExtractPage;

class CExtractSheet : public QDialog {
public:
    // The wizard buttons a page asks for.
    static constexpr int kBack = 1, kNext = 2, kFinish = 4;
    // The buttons' control numbers.
    static constexpr int kBackId = 0x3023, kNextId = 0x3024, kFinishId = 0x3025, kCancelId = 2;

    explicit CExtractSheet(const ExtractContext& context, QWidget* parent = nullptr);
    // Stops every running fetch first, so that no job goes while its worker runs.
    ~CExtractSheet() override;

    void SetWizardButtons(int buttons);
    // Presses Next once the page's handler has returned.
    void PressNext();
    int current_page() const { return current_; }
    CExtractPage* Page(int id) const;

    const ExtractContext& context() const { return context_; }
    const settings::AppSettings& settings() const { return *context_.settings; }
    engine::Prompter& prompter() const { return *context_.prompter; }

    // The sheet's members: the first page's choices, the four jobs and Finish's result.
    int retry_count = 0;
    std::string other_extensions;
    std::array<int, 6> type_flags{};
    std::array<CHtmlDownInfo, 4> jobs;
    engine::CUrlInfoArray result;

    void Next();
    void Back();
    void Finish();

protected:
    // Cancel on any page: the pages stop their fetches before the sheet goes.
    void reject() override;

private:
    void AddPage(CExtractPage* page);
    // Shows page id, or the next one in `direction` when it declines activation.
    void ShowPage(int id, int direction);
    int Neighbour(int id, int direction) const;

    ExtractContext context_;
    std::map<int, CExtractPage*> pages_;
    int current_ = 0;
    QStackedWidget* stack_;
    QLabel* caption_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* finish_;
};

// Runs the wizard modally over parent. True with the chosen entries in *result unless it
// was cancelled.
bool RunExtractSheet(QWidget* parent, const ExtractContext& context, engine::CUrlInfoArray* result);

}  // namespace extract
