#pragma once
// The single document of the program. It holds no data; its title is the first half of the
// main window's caption.
#include <string>

namespace app {

class CRakudaDoc {
public:
    const std::string& Title() const { return title_; }

private:
    std::string title_ = "ラクダ便";
};

}  // namespace app
