#pragma once
// The user's store as the commands open it.
#include <memory>

#include "platform/registry.h"
#include "settings/settings.h"

namespace cli {

// Opens the user's store; on failure prints the message and answers nullptr. A command that
// only reads passes read_only, so that it works on a full disk too.
std::unique_ptr<platform::Registry> OpenStore(bool read_only = false);
// Opens the store and loads the settings as the program does at start-up.
std::unique_ptr<platform::Registry> OpenStoreWithSettings(settings::AppSettings* settings,
                                                          bool read_only = false);

}  // namespace cli
