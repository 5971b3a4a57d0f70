// The release package of make package: its install script loads, names only files the
// package holds, and installs a rakuda-cli that runs, with the licence, the manual pages
// and the shell completion beside it, and the native host whose manifests setup places for
// the user's browsers and takes away again; as root it links the programs and icons for
// everyone.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "setup/install_steps.h"
#include "setup/native_messaging.h"
#include "setup/system_links.h"
#include "tests/setup/sandbox.h"

namespace {

using namespace setup_test;
using testing_support::RunProcess;

TEST(Package, ScriptInstallsAWorkingProgram) {
    Sandbox box;
    const auto made = RunProcess(
        {RAKUDA_SOURCE_DIR "/scripts/make-package.sh", RAKUDA_BUILD_DIR, box.root().string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    fs::path folder;
    for (const auto& entry : fs::directory_iterator(box.root()))
        if (entry.path().filename().string().starts_with("rakuda-") && entry.is_directory())
            folder = entry.path();
    ASSERT_TRUE(fs::exists(folder.string() + ".tar.gz"));
    EXPECT_TRUE(fs::exists(folder / "LICENSE"));

    std::optional<setup::Session> session =
        setup::StartUp((folder / "setup").string(), box.registry());
    ASSERT_TRUE(session);
    session->install_folder = box.dest();
    ScriptedPrompter prompter;
    for (int n = -1; n <= session->InstallCount(); ++n) setup::CopyEntry(*session, n, prompter);
    EXPECT_EQ(prompter.asked, std::vector<std::string>{});  // every source is in the package
    for (const char* file :
         {"share/rakuda/help/index.html", "share/doc/rakuda/LICENSE", "share/man/man1/rakuda.1.gz",
          "share/man/man1/rakuda-cli.1.gz", "share/man/man1/setup.1.gz",
          "share/bash-completion/completions/rakuda-cli",
          "share/zsh/vendor-completions/_rakuda-cli"})
        EXPECT_TRUE(fs::exists(box.dest() + file)) << file;
    const auto help = RunProcess({box.dest() + "rakuda-cli", "--help"});
    EXPECT_EQ(help.exit_code, 0) << help.err;

    // Installed by root: the programs on PATH, the icons in the theme, each link naming an
    // installed file, and the menu entry with the window's desktop id and the theme's icon.
    std::set<std::string> links;
    for (const setup::SystemLink& link : setup::SystemLinks(*session)) {
        links.insert(fs::relative(link.path, box.prefix()).string());
        EXPECT_TRUE(fs::is_regular_file(link.target)) << link.target;
    }
    EXPECT_EQ(links, (std::set<std::string>{"bin/rakuda", "bin/rakuda-cli",
                                            "share/icons/hicolor/256x256/apps/rakuda.png",
                                            "share/icons/hicolor/scalable/apps/rakuda.svg"}));
    const std::vector<setup::DesktopFile> menu = setup::SystemMenuFiles(*session);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].path, (box.prefix() / "share/applications/jp.kaze.Rakuda.desktop").string());
    EXPECT_EQ(menu[0].icon, "rakuda");

    const std::set<std::string> home_before = TreeListing(box.root() / "home");
    const std::set<std::string> config_before = TreeListing(box.root() / "config");
    setup::InstallNativeMessaging(*session, prompter);
    EXPECT_EQ(prompter.asked, std::vector<std::string>{});
    const std::string manifest = "native-messaging-hosts/jp.kaze.rakuda.json";
    const std::string chrome_manifest = "NativeMessagingHosts/jp.kaze.rakuda.json";
    const fs::path manifests[] = {box.root() / "home/.mozilla" / manifest,
                                  box.root() / "config/chromium" / chrome_manifest,
                                  box.root() / "config/google-chrome" / chrome_manifest};
    const auto checked = RunProcess(
        {"/usr/bin/python3", "-c",
         "import json, sys\n"
         "ids = {'allowed_extensions': ['rakuda@kaze.jp'], 'allowed_origins': "
         "['chrome-extension://dlcinkckffoilidnlnahfnlfpndipbee/']}\n"
         "for path, key in zip(sys.argv[2:], ['allowed_extensions'] + ['allowed_origins'] * 2):\n"
         "    m = json.load(open(path, encoding='utf-8'))\n"
         "    assert (m['name'], m['type'], m['path'], m[key]) == "
         "('jp.kaze.rakuda', 'stdio', sys.argv[1], ids[key]), m\n",
         box.dest() + "rakuda-native-host", manifests[0].string(), manifests[1].string(),
         manifests[2].string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.err;
    // The host they name answers a browser's ping.
    const std::string ping = R"({"type":"ping"})";
    const auto length = static_cast<uint32_t>(ping.size());
    std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
    const auto pong = RunProcess({box.dest() + "rakuda-native-host"}, frame + ping);
    EXPECT_EQ(pong.exit_code, 0);
    EXPECT_NE(pong.out.find(R"({"ok":true,"version":")"), std::string::npos);

    setup::RemoveNativeMessaging(*session);
    EXPECT_EQ(TreeListing(box.root() / "home"), home_before);
    EXPECT_EQ(TreeListing(box.root() / "config"), config_before);
}

}  // namespace
