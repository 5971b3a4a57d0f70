#pragma once
// The one Internet session of the process (owned by the application object): the agent
// string, the User-Agent line that every HTTP request carries, and the opening of the
// session with the connection options of the settings. UI thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/internet.h"

namespace settings {
struct AppSettings;
}
namespace engine {
class Prompter;
}

namespace engine::inet {

// "Rakuda Ver%d.%02d" from a product version text "major.minor.patch": the first two
// numbers, each reduced to 16 bits; 0 and 0 when the text cannot be read.
std::string AgentStringFor(std::string_view version_text);
// The agent string of this build ("Rakuda Ver1.06" for 1.06.4) and the extra header line
// "User-Agent: %s\r\n" made of it.
const std::string& AgentString();
const std::string& ExtraHeaderLine();

using SessionOpener = std::function<std::unique_ptr<Session>(
    std::string agent, const SessionOptions& options, std::vector<std::string>* option_errors,
    platform::Error* error)>;

// Closes *session if one is open and opens it anew with the options. Failures are shown
// through the prompter: the session that cannot be created (answers false, *session empty),
// each refused option (the session goes on with the library's value), and a library without
// HTTP/1.1 (*resume_capable false: the caller switches UseResume off).
[[nodiscard]] bool OpenInternetSession(const SessionOptions& options, Prompter& prompter,
                                       std::unique_ptr<Session>* session, bool* resume_capable,
                                       const SessionOpener& opener = OpenCurlSession);

// The five connection options of the settings (ConnectRetries, ConnectBackoff,
// ConnectTimeout, DataSendTimeout, DataReceiveTimeout).
SessionOptions SessionOptionsFrom(const settings::AppSettings& settings);
// Opens the session with the settings' options and the front end's own (`front_end`'s
// ca_file, resolve and trace; its other fields are the settings'); when the session has no
// HTTP/1.1, UseResume := 0 in the settings.
[[nodiscard]] bool OpenInternetSession(settings::AppSettings& settings, Prompter& prompter,
                                       std::unique_ptr<Session>* session, bool* resume_capable,
                                       const SessionOptions& front_end = {},
                                       const SessionOpener& opener = OpenCurlSession);

}  // namespace engine::inet
