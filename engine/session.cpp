/*
 * Builds the agent string from the product version and opens the Internet session. The settings
 * overload turns the settings into options, lays the front end's fields over them and calls the
 * general overload, which closes the old session, runs the opener and reports trouble through the
 * prompter. Only a missing session makes either overload fail; refused options and a missing
 * HTTP/1.1 are shown and the session is kept.
 */
#include "engine/session.h"

#include <cstdio>

#include "engine/prompter.h"
#include "rakuda_version.h"
#include "settings/settings.h"

namespace engine::inet {
namespace {

// Reads a decimal number from the front of `text`, reduced to 16 bits as it is read.
bool TakeNumber(std::string_view* text, unsigned* value) {
    size_t digits = 0;
    unsigned v = 0;
    // Masking at each digit keeps v from overflowing on long input and still gives the number's
    // low 16 bits: "70000" becomes 4464.
    while (digits < text->size() && (*text)[digits] >= '0' && (*text)[digits] <= '9')
        v = (v * 10 + ((*text)[digits++] - '0')) & 0xFFFF;
    if (digits == 0) return false;
    text->remove_prefix(digits);
    *value = v;
    return true;
}

}  // namespace

std::string AgentStringFor(std::string_view version_text) {
    unsigned major = 0, minor = 0;
    std::string_view rest = version_text;
    bool readable = TakeNumber(&rest, &major) && !rest.empty() && rest.front() == '.' &&
                    (rest.remove_prefix(1), TakeNumber(&rest, &minor));
    // "1.06.4" gives 1 and 6, and what follows is ignored; "7" has no dot, so the 7 already read
    // is dropped again and the text ends in 0.00.
    if (!readable) major = minor = 0;
    char text[80];
    std::snprintf(text, sizeof text, "Rakuda Ver%u.%02u", major, minor);
    return text;
}

const std::string& AgentString() {
    static const std::string agent = AgentStringFor(RAKUDA_VERSION_TEXT);
    return agent;
}

const std::string& ExtraHeaderLine() {
    static const std::string line = "User-Agent: " + AgentString() + "\r\n";
    return line;
}

bool OpenInternetSession(const SessionOptions& options, Prompter& prompter,
                         std::unique_ptr<Session>* session, bool* resume_capable,
                         const SessionOpener& opener) {
    // The old session goes first, so a failed opening leaves *session empty and not holding the
    // former one.
    session->reset();
    *resume_capable = false;
    std::vector<std::string> option_errors;
    platform::Error error;
    *session = opener(AgentString(), options, &option_errors, &error);
    if (!*session) {
        prompter.MessageBox(
            error.detail.empty() ? "WinInet ERROR" : "WinInet ERROR: " + error.detail, msgbox::kOk);
        return false;
    }
    for (const std::string& text : option_errors)
        prompter.MessageBox("WinInet ERROR: " + text + "\n処理は継続されます", msgbox::kOk);
    *resume_capable = (*session)->Http11Capable();
    if (!*resume_capable)
        prompter.MessageBox(
            "WinInet.dllのバージョンが古いためリジューム機能は使用できません\n"
            "最新のMS-IEをインストールすることをお勧めします\n(好き嫌いがあると思いますが)",
            msgbox::kOk | msgbox::kIconInformation);
    return true;
}

SessionOptions SessionOptionsFrom(const settings::AppSettings& settings) {
    SessionOptions options;
    options.connect_retries = static_cast<uint32_t>(settings.ConnectRetries);
    options.connect_backoff = static_cast<uint32_t>(settings.ConnectBackoff);
    options.connect_timeout = static_cast<uint32_t>(settings.ConnectTimeout);
    options.send_timeout = static_cast<uint32_t>(settings.DataSendTimeout);
    options.receive_timeout = static_cast<uint32_t>(settings.DataReceiveTimeout);
    return options;
}

bool OpenInternetSession(settings::AppSettings& settings, Prompter& prompter,
                         std::unique_ptr<Session>* session, bool* resume_capable,
                         const SessionOptions& front_end, const SessionOpener& opener) {
    SessionOptions options = SessionOptionsFrom(settings);
    options.ca_file = front_end.ca_file;
    options.resolve = front_end.resolve;
    options.trace = front_end.trace;
    if (!OpenInternetSession(options, prompter, session, resume_capable, opener)) return false;
    // Resume is only switched off here: a capable session leaves the setting as it is, and a
    // failed opening returns before this.
    if (!*resume_capable) settings.UseResume = 0;
    return true;
}

}  // namespace engine::inet
