#pragma once
// The flags and answers of a message box, with the well-known values of the Windows message
// box (kYesNo 4, kIdYes 6, ...): one set of numbers for both programs, their front ends and
// their tests. Qt-free, so that a core can ask its questions with them.

namespace platform::msgbox {

inline constexpr unsigned kOk = 0x0, kOkCancel = 0x1, kYesNoCancel = 0x3, kYesNo = 0x4;
inline constexpr unsigned kIconError = 0x10, kIconQuestion = 0x20, kIconWarning = 0x30,
                          kIconInformation = 0x40;
inline constexpr unsigned kDefButton2 = 0x100;
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

}  // namespace platform::msgbox
