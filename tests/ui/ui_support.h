#pragma once
// Helpers of the main window's tests: a prompter that answers from a script, and the
// program started in a temporary home.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/rakuda_app.h"
#include "app/ui/rakuda_frame.h"
#include "app/ui/rakuda_view.h"
#include "engine/prompter.h"
#include "engine/ui/url_list_ctrl.h"
#include "platform/ui/control_id.h"
#include "tests/support/test_support.h"
#include "tests/ui/modal_answer.h"

namespace ui_test {

using dialog_test::App;

// Answers message boxes from a script (OK, or Yes for a question, when it runs dry) and
// records every text it was shown.
class TestPrompter : public engine::Prompter {
public:
    int MessageBox(const std::string& text, unsigned flags) override {
        asked.push_back(text);
        if (on_message_box) on_message_box();
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        const unsigned buttons = flags & 0xF;
        return buttons == engine::msgbox::kYesNo || buttons == engine::msgbox::kYesNoCancel
                   ? engine::msgbox::kIdYes
                   : engine::msgbox::kIdOk;
    }
    int AskOverwrite(engine::OverwriteQuestion& q) override {
        asked.push_back("overwrite " + q.url);
        if (!overwrite_path.empty()) q.path = overwrite_path;
        return overwrite_answer;
    }
    int overwrite_answer = engine::kOverwriteYes;
    std::string overwrite_path;  // chosen after "いいえ(&N)"; empty keeps the asked path
    int AskPassword(engine::PasswordQuestion& q) override {
        asked.push_back("password " + q.resource);
        q.user = user;
        q.password = password;
        return engine::msgbox::kIdOk;
    }
    std::string user, password;  // the password question's answer
    // Answers from countdown_answers, else as a countdown that runs out.
    int Countdown(const std::string& text, int mode, int seconds) override {
        asked.push_back(text);
        if (!countdown_answers.empty()) {
            const int a = countdown_answers.front();
            countdown_answers.pop_front();
            return a;
        }
        return engine::Prompter::Countdown(text, mode, seconds);
    }
    std::deque<int> countdown_answers;
    std::deque<int> answers;
    std::function<void()> on_message_box;  // what the window shows while a box is up
    std::vector<std::string> asked;
};

// The program started in a temporary home with a test prompter; sounds are counted.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }

    // args as on the command line.
    bool Start(const std::vector<std::string>& args = {}) {
        app::StartOptions options;
        options.prompter = &prompter;
        options.sound = [this](bool error, bool) { sounds.push_back(error); };
        options.bus_address = bus_address;
        return app.InitInstance(args, std::move(options));
    }
    void TearDown() override {
        app.state().Downloading = false;
        app.state().AutoRunMode = true;  // no closing question while the test ends
        app.ExitInstance();
    }

    app::CRakudaFrame& frame() { return *app.frame(); }
    app::CRakudaView& view() { return *app.view(); }
    engine::CUrlListCtrl& list() { return view().list(); }
    template <class W = QWidget>
    W* Control(int id) {
        return platform::FindControl<W>(&view(), id);
    }
    std::string Text(int id) {
        if (auto* b = Control<QAbstractButton>(id)) return b->text().toStdString();
        if (auto* l = Control<QLabel>(id)) return l->text().toStdString();
        return "";
    }

    testing_support::TempHome home;
    // The bus of the window's service: none, so that no test reaches the user's own.
    std::string bus_address = "unix:path=/nonexistent/rakuda-test-bus";
    TestPrompter prompter;
    std::vector<bool> sounds;
    app::CRakudaApp app;
};

}  // namespace ui_test
