/*
 * Opens the registry store at its default path for the commands, optionally loading the settings
 * from it, and reports a failure itself, so callers only test for null.
 */
#include "cli/store.h"

#include <string>

#include "cli/command.h"
#include "platform/error.h"

using settings::AppSettings;

namespace cli {

std::unique_ptr<platform::Registry> OpenStore(bool read_only) {
    platform::Error error;
    const std::string path = platform::Registry::DefaultPath();
    std::unique_ptr<platform::Registry> registry =
        read_only ? platform::Registry::OpenForReading(path, &error)
                  : platform::Registry::Open(path, &error);
    if (!registry) PrintError(error.detail);
    return registry;
}

std::unique_ptr<platform::Registry> OpenStoreWithSettings(AppSettings* settings, bool read_only) {
    std::unique_ptr<platform::Registry> registry = OpenStore(read_only);
    // When the store cannot be opened, *settings keeps the values it had.
    if (registry) LoadSettings(*registry, *settings);
    return registry;
}

}  // namespace cli
