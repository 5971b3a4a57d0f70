#pragma once
// The program's dial-up networking: NetworkManager's switched profiles dialled through the
// status window 154 and asked about through the application's prompter. UI thread.
#include <memory>
#include <string>
#include <vector>

#include "app/ui/dial_up.h"
#include "dialup/dial_up.h"
#include "dialup/ras_api.h"

namespace app {

class CRakudaApp;

class NmDialUp : public DialUp {
public:
    explicit NmDialUp(CRakudaApp& app);
    ~NmDialUp() override;

    bool Bind() override;
    void Release() override;
    bool IsConnected() override;
    bool DialConnection(platform::Error* failure) override;
    bool HangUpConnections(platform::Error* failure) override;
    std::vector<std::string> EntryNames() override;
    dialup::MenuStates MenuStates() override;
    dialup::ConnectMenu BuildConnectMenu() override;
    void ConnectCommand(const std::string& item_text) override;
    void HangUpCommand() override;

private:
    class User;

    dialup::CRasApiDLL ras_;
    std::unique_ptr<User> user_;
    dialup::CDialUp procedures_;
};

}  // namespace app
