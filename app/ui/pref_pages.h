#pragma once
// The pages of the preferences sheet (forms 134-140). Each page edits its copies in the
// sheet's PrefSheetValues: the controls show the copies when the page is made and write
// them back on TakeControls, so nothing reaches the settings before the sheet's OK.
// UI thread only.
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/preferences.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QComboBox;
class QLabel;
class QGroupBox;

namespace engine {
class Prompter;
}
namespace settings {
struct AppSettings;
}

namespace app {

class CPrefPage : public QWidget {
public:
    CPrefPage(int form, const char* caption);

    QString caption() const { return caption_; }
    // The controls into the copies.
    void TakeControls();
    // The page comes to the front.
    virtual void OnSetActive() {}

protected:
    // Widgets that show a copy and write it back on TakeControls.
    QCheckBox* Check(int id, const char* text, int32_t& copy);
    QLineEdit* Edit(int id, std::string& copy, int max_length = 0);
    // A number box with its up-down control beside it, in one row.
    QWidget* NumberEdit(int edit_id, int up_down_id, std::string& copy, int digits, int minimum,
                        int maximum);
    // Radio buttons for copy values first, first + 1, ...; no button when the copy is none
    // of them, and then the copy stays as it was.
    std::vector<QRadioButton*> Radios(const std::vector<std::pair<int, const char*>>& buttons,
                                      int32_t first, int32_t& copy);
    // A drop-down list whose position is the copy's value.
    QComboBox* IndexCombo(int id, const std::vector<const char*>& items, int32_t& copy);
    // A label; id 0 for one without a number.
    QLabel* Label(int id, const char* text, QWidget* buddy = nullptr);
    // Runs on TakeControls.
    void OnTake(std::function<void()> take);
    // A tool tip that shows whatever UseToolHint says: the string of the control's number.
    void AlwaysTip(QWidget* control);

private:
    QString caption_;
    std::vector<std::function<void()>> take_;
};

// 134 "抽出": defaults of the extraction wizard.
class CPrefExtractPage : public CPrefPage {
public:
    CPrefExtractPage(PrefExtractValues& values, const settings::AppSettings& settings);
    // The six boxes take the titles of the settings (the file-type page may have changed them).
    void OnSetActive() override;

private:
    void OnOtherType();

    const settings::AppSettings& settings_;
    std::array<QCheckBox*, 6> types_{};
    QLineEdit* other_ext_ = nullptr;
};

// 135 "手動設定": defaults of the serial-number list, with the list's preview.
class CPrefManualPage : public CPrefPage {
public:
    CPrefManualPage(PrefManualValues& values, engine::Prompter& prompter);
    void OnPreview();

private:
    PrefManualValues& values_;
    engine::Prompter& prompter_;
    QLineEdit* base_url_ = nullptr;
};

// 136 "保存".
class CPrefSavePage : public CPrefPage {
public:
    CPrefSavePage(PrefSaveValues& values, bool resume_available, bool use_shell);

private:
    void ApplyResumeRule();
    void OnBrowse();

    bool use_shell_;
    QLineEdit* folder_ = nullptr;
    QCheckBox* resume_ = nullptr;
    QGroupBox* policy_ = nullptr;
    QLabel* rename_note_ = nullptr;
    QLabel* resume_note_ = nullptr;
};

// 137 "接続・切断": only while dial-up networking is bound.
class CPrefRasPage : public CPrefPage {
public:
    CPrefRasPage(PrefRasValues& values, const std::vector<std::string>& entry_names);

private:
    void ApplyEnablingRules();

    QCheckBox* auto_dial_ = nullptr;
    QCheckBox* hang_up_ = nullptr;
    QCheckBox* time_limit_ = nullptr;
};

// 138 "ﾀﾞｳﾝﾛｰﾄﾞ".
class CPrefDLPage : public CPrefPage {
public:
    explicit CPrefDLPage(PrefDLValues& values);

private:
    void ApplyBeepRule();

    QCheckBox* beep_ = nullptr;
    std::vector<QRadioButton*> modes_;
};

// 139 "その他".
class CPrefEtcPage : public CPrefPage {
public:
    explicit CPrefEtcPage(PrefEtcValues& values);
};

// 140 "ファイルの種類": titles and extensions 0-4; "更新(&U)" applies them at once.
class CPrefFTypePage : public CPrefPage {
public:
    CPrefFTypePage(PrefFTypeValues& values, settings::AppSettings& settings);
    void OnUpdateTypes();

private:
    PrefFTypeValues& values_;
    settings::AppSettings& settings_;
};

}  // namespace app
