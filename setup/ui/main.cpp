// setup: installs the package beside it from its install script (setup.inf), and removes
// the installation again when started with "/r".
#include <QApplication>
#include <string>
#include <vector>

#include "setup/ui/setup_app.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    return setup::RunSetup(std::vector<std::string>(argv + 1, argv + argc));
}
