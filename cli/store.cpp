#include "cli/store.h"

#include <string>

#include "cli/command.h"

namespace cli {

std::unique_ptr<platform::Registry> OpenStore() {
    std::string error;
    std::unique_ptr<platform::Registry> registry = platform::Registry::OpenDefault(&error);
    if (!registry) PrintError(error);
    return registry;
}

std::unique_ptr<platform::Registry> OpenStoreWithSettings(AppSettings* settings) {
    std::unique_ptr<platform::Registry> registry = OpenStore();
    if (registry) LoadSettings(*registry, *settings);
    return registry;
}

}  // namespace cli
