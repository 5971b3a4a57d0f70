#pragma once
// The browsers' manifests of Rakuda's native messaging host for this user, so that the
// browser extension finds the host of this installation: Firefox's in
// ~/.mozilla/native-messaging-hosts/, Chromium's and Chrome's in their folders below
// $XDG_CONFIG_HOME. Only an installation that carries the host and its manifest templates
// (share/rakuda/native-messaging/) gets them.
#include "setup/prompter.h"
#include "setup/session.h"

namespace setup {

// Writes each manifest with the installed host's path, telling each that cannot be written
// as a failed copy (the template is copied, its path filled).
void InstallNativeMessaging(const Session& session, Prompter& prompter);

// Removes the manifests that name this installation's host, and their folders when empty.
void RemoveNativeMessaging(const Session& session);

}  // namespace setup
