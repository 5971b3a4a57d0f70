/*
 * Keeps the end-of-run sound events in the registry store and plays them through libcanberra.
 * Registration writes the defaults once, as a single transaction, and playing reads the registered
 * file back from the same keys. Playback falls from that file to the theme's event and then to the
 * application beep.
 */
#include "app/ui/sound.h"

#include <canberra.h>

#include <QApplication>
#include <filesystem>

#include "platform/registry.h"

namespace app {

namespace {

using platform::Hive;

constexpr char kSchemeKey[] = "AppEvents\\Schemes\\Apps\\Rakuda";

struct SoundKey {
    const char* key;
    const char* value;  // nullptr: the key only
};
// In the order they are created.
constexpr SoundKey kSoundKeys[] = {
    {"AppEvents\\Schemes\\Apps\\Rakuda", "ラクダ"},
    {"AppEvents\\Schemes\\Apps\\Rakuda\\Rakuda_DL_Complete", nullptr},
    {"AppEvents\\Schemes\\Apps\\Rakuda\\Rakuda_DL_Complete\\.Current", "ding.wav"},
    {"AppEvents\\Schemes\\Apps\\Rakuda\\Rakuda_DL_ERROR", nullptr},
    {"AppEvents\\Schemes\\Apps\\Rakuda\\Rakuda_DL_ERROR\\.Current", "ringin.wav"},
    {"AppEvents\\EventLabels\\Rakuda_DL_Complete", "ダウンロード完了"},
    {"AppEvents\\EventLabels\\Rakuda_DL_ERROR", "ダウンロード異常終了"},
};

// The sound theme's names for the two events.
const char* ThemeEvent(const std::string& event) {
    // Any event other than kSoundError gets the completion sound.
    return event == kSoundError ? "dialog-error" : "complete";
}

// One context for the process; libcanberra plays asynchronously on it.
ca_context* Context() {
    // The static is initialised on first use, and a failed creation is kept as nullptr, so later
    // calls go to the beep without trying again.
    static ca_context* context = [] {
        ca_context* c = nullptr;
        return ca_context_create(&c) == CA_SUCCESS ? c : nullptr;
    }();
    return context;
}

}  // namespace

void RegisterSoundEvents(platform::Registry& store) {
    // The scheme key stands for the whole table: once it exists, nothing here is written again,
    // even if a single event key is missing.
    if (store.KeyExists(Hive::CurrentUser, kSchemeKey)) return;
    platform::Registry::Transaction transaction(store);
    bool ok = true;
    for (const SoundKey& k : kSoundKeys) {
        // After the first failed write the && skips the remaining ones and the commit below.
        ok = ok && (k.value ? store.SetString(Hive::CurrentUser, k.key, "", k.value)
                            : store.CreateKey(Hive::CurrentUser, k.key));
    }
    // A store that refuses the events is asked again at the next start; sounds still play.
    (void)(ok && transaction.Commit());
}

std::string RegisteredSoundFile(const platform::Registry& store, const std::string& event) {
    // For kSoundError the key is "AppEvents\Schemes\Apps\Rakuda\Rakuda_DL_ERROR\.Current". The
    // empty value name matches the one RegisterSoundEvents writes.
    return store.GetString(Hive::CurrentUser, std::string(kSchemeKey) + "\\" + event + "\\.Current",
                           "", "");
}

void PlaySoundEvent(const platform::Registry& store, const std::string& event) {
    ca_context* context = Context();
    // Starts as a failure, so a missing context reaches the beep.
    int played = CA_ERROR_NOTAVAILABLE;
    if (context) {
        const std::string file = RegisteredSoundFile(store, event);
        std::error_code ec;
        // A bare name such as the default "ding.wav" is resolved against the working directory; if
        // no such file is there, the theme event plays. The error_code overload makes a failed
        // lookup false instead of an exception.
        if (!file.empty() && std::filesystem::is_regular_file(file, ec)) {
            played = ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, file.c_str(),
                                     CA_PROP_EVENT_DESCRIPTION, event.c_str(), nullptr);
        } else {
            played = ca_context_play(context, 0, CA_PROP_EVENT_ID, ThemeEvent(event),
                                     CA_PROP_EVENT_DESCRIPTION, event.c_str(), nullptr);
        }
    }
    if (played != CA_SUCCESS) PlayBeep();
}

void PlayBeep() {
    QApplication::beep();
}

}  // namespace app
