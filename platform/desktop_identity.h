#pragma once
// How the desktop knows the program: the id of its desktop entry (jp.kaze.Rakuda.desktop,
// also the Wayland app id and the metainfo's id) and the name of its icon in the hicolor
// theme. The window, the About box and the notifications all name these.
namespace platform {

inline constexpr char kDesktopEntryId[] = "jp.kaze.Rakuda";
inline constexpr char kAppIconName[] = "rakuda";

}  // namespace platform
