#pragma once
// The two sound events that end a run: registered in the store under AppEvents as a
// desktop's sound scheme, and played through the desktop's sound theme (the registered
// file when it exists) or, failing that, the plain beep. UI thread.
#include <string>

namespace platform {
class Registry;
}

namespace app {

inline constexpr char kSoundComplete[] = "Rakuda_DL_Complete";
inline constexpr char kSoundError[] = "Rakuda_DL_ERROR";

// Writes the event keys with their defaults when the application's scheme key is missing;
// existing choices are never overwritten.
void RegisterSoundEvents(platform::Registry& store);

// The file registered for an event (".Current"), "" when none.
std::string RegisteredSoundFile(const platform::Registry& store, const std::string& event);

// Plays the event; the beep when no sound could be played.
void PlaySoundEvent(const platform::Registry& store, const std::string& event);
void PlayBeep();

}  // namespace app
