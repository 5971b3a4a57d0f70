#pragma once
// How the desktop knows the program: the id of its desktop entry (jp.kaze.Rakuda.desktop,
// also the Wayland app id and the metainfo's id) and the name of its icon in the hicolor
// theme. The window, the About box and the notifications all name these. The window's
// session-bus service takes the entry's id as its name, as the desktop expects, and these
// object and interface; the window and the native host both speak them.
namespace platform {

inline constexpr char kDesktopEntryId[] = "jp.kaze.Rakuda";
inline constexpr char kAppIconName[] = "rakuda";
inline constexpr char kWindowObjectPath[] = "/jp/kaze/Rakuda";
inline constexpr char kWindowInterface[] = "jp.kaze.Rakuda1";

}  // namespace platform
