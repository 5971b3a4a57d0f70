#include "engine/session.h"

#include <gtest/gtest.h>

#include "engine/prompter.h"
#include "settings/settings.h"

using engine::Prompter;
using settings::AppSettings;

namespace {

TEST(AgentString, UsesMajorAndTwoDigitMinorOfTheVersion) {
    struct Case {
        const char* version;
        const char* agent;
    } cases[] = {
        {"1.06.4", "Rakuda Ver1.06"}, {"2.10.0", "Rakuda Ver2.10"}, {"", "Rakuda Ver0.00"},
        {"x.1.2", "Rakuda Ver0.00"},  {"3", "Rakuda Ver0.00"},      {"65537.3.1", "Rakuda Ver1.03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::inet::AgentStringFor(c.version), c.agent) << c.version;
    EXPECT_EQ(engine::inet::ExtraHeaderLine(), "User-Agent: Rakuda Ver1.06\r\n");
}

struct Shown {
    std::string text;
    unsigned flags;
    bool operator==(const Shown&) const = default;
};

class RecordingPrompter : public Prompter {
public:
    int MessageBox(const std::string& text, unsigned flags) override {
        shown.push_back({text, flags});
        return engine::msgbox::kIdOk;
    }
    std::vector<Shown> shown;
};

class FakeSession : public engine::inet::Session {
public:
    FakeSession(bool http11, bool* closed) : http11_(http11), closed_(closed) {}
    ~FakeSession() override {
        if (closed_) *closed_ = true;
    }
    bool Http11Capable() const override { return http11_; }
    const std::string& agent() const override { return agent_; }
    std::unique_ptr<engine::inet::HttpConnection> ConnectHttp(engine::inet::Service,
                                                              std::string_view, uint16_t,
                                                              std::string_view, std::string_view,
                                                              const platform::Event*,
                                                              platform::Error*) override {
        return nullptr;
    }
    std::unique_ptr<engine::inet::FtpConnection> ConnectFtp(std::string_view, uint16_t,
                                                            const platform::Event*,
                                                            platform::Error*) override {
        return nullptr;
    }

private:
    bool http11_;
    bool* closed_;
    std::string agent_;
};

TEST(OpenInternetSession, ShowsEachFailureAndSwitchesResumeOffWithoutHttp11) {
    const std::string kOld =
        "WinInet.dllのバージョンが古いためリジューム機能は使用できません\n"
        "最新のMS-IEをインストールすることをお勧めします\n(好き嫌いがあると思いますが)";
    struct Case {
        bool opens;
        std::string error;
        std::vector<std::string> option_errors;
        bool http11;
        std::vector<Shown> shown;
    } cases[] = {
        {true, "", {}, true, {}},
        {false, "no memory", {}, true, {{"WinInet ERROR: no memory", engine::msgbox::kOk}}},
        {false, "", {}, true, {{"WinInet ERROR", engine::msgbox::kOk}}},
        {true,
         "",
         {"bad timeout", "bad send"},
         true,
         {{"WinInet ERROR: bad timeout\n処理は継続されます", engine::msgbox::kOk},
          {"WinInet ERROR: bad send\n処理は継続されます", engine::msgbox::kOk}}},
        {true, "", {}, false, {{kOld, engine::msgbox::kOk | engine::msgbox::kIconInformation}}},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.ConnectRetries = 7;
        settings.ConnectBackoff = 250;
        settings.ConnectTimeout = 300001;
        settings.DataSendTimeout = 300002;
        settings.DataReceiveTimeout = 300003;
        settings.UseResume = 1;
        bool old_closed = false, closed_before_open = false;
        std::unique_ptr<engine::inet::Session> session =
            std::make_unique<FakeSession>(true, &old_closed);
        engine::inet::SessionOptions seen;
        std::string seen_agent;
        auto opener = [&](std::string agent, const engine::inet::SessionOptions& options,
                          std::vector<std::string>* option_errors,
                          platform::Error* error) -> std::unique_ptr<engine::inet::Session> {
            closed_before_open = old_closed;
            seen = options;
            seen_agent = agent;
            *option_errors = c.option_errors;
            if (!c.opens) {
                platform::Fail(error, platform::ErrorCode::Network, c.error);
                return nullptr;
            }
            return std::make_unique<FakeSession>(c.http11, nullptr);
        };
        RecordingPrompter prompter;
        bool resume_capable = true;
        engine::inet::SessionOptions front_end;
        front_end.ca_file = "ca.pem";
        front_end.resolve = {"h:80:127.0.0.1"};
        front_end.connect_retries = 99;  // the settings' own
        EXPECT_EQ(engine::inet::OpenInternetSession(settings, prompter, &session, &resume_capable,
                                                    front_end, opener),
                  c.opens);
        EXPECT_TRUE(closed_before_open);
        EXPECT_EQ(prompter.shown, c.shown);
        EXPECT_EQ(session != nullptr, c.opens);
        EXPECT_EQ(resume_capable, c.opens && c.http11);
        EXPECT_EQ(settings.UseResume, c.opens && !c.http11 ? 0 : 1);
        EXPECT_EQ(seen_agent, "Rakuda Ver1.06");
        EXPECT_EQ(seen.connect_retries, 7u);
        EXPECT_EQ(seen.connect_backoff, 250u);
        EXPECT_EQ(seen.connect_timeout, 300001u);
        EXPECT_EQ(seen.send_timeout, 300002u);
        EXPECT_EQ(seen.receive_timeout, 300003u);
        EXPECT_EQ(seen.ca_file, "ca.pem");
        EXPECT_EQ(seen.resolve, std::vector<std::string>{"h:80:127.0.0.1"});
    }
}

TEST(OpenInternetSession, LibcurlSessionSpeaksHttp11WithTheAgentString) {
    AppSettings settings;
    RecordingPrompter prompter;
    std::unique_ptr<engine::inet::Session> session;
    bool resume_capable = false;
    ASSERT_TRUE(engine::inet::OpenInternetSession(settings, prompter, &session, &resume_capable));
    EXPECT_TRUE(resume_capable);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(session->agent(), "Rakuda Ver1.06");
}

}  // namespace
