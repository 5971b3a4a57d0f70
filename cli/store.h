#pragma once
// The user's store as the commands open it.
#include <memory>

#include "app/settings.h"
#include "platform/registry.h"

namespace cli {

// Opens the user's store; on failure prints the message and answers nullptr.
std::unique_ptr<platform::Registry> OpenStore();
// Opens the store and loads the settings as the program does at start-up.
std::unique_ptr<platform::Registry> OpenStoreWithSettings(AppSettings* settings);

}  // namespace cli
