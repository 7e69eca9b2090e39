// System services on the headless desktop: hot keys, message boxes, the shell, the tray,
// resources and paths.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fw/bridge_origin.h"
#include "fw/headless/desktop.h"
#include "fw/hotkey.h"
#include "fw/message_box.h"
#include "fw/resources.h"
#include "fw/shell.h"
#include "fw/system.h"
#include "fw/tray.h"

namespace {

namespace hl = fw::headless;

class Recorder : public fw::Window {
public:
    ~Recorder() override { Destroy(); }
    bool Make() { return Create({"rec", fw::kPopup, {0, 0, 10, 10}, nullptr, 0}); }
    std::vector<std::string> log;

protected:
    void OnHotKey(int id) override { log.push_back("hotkey " + std::to_string(id)); }
    void OnCommand(unsigned id) override { log.push_back("command " + std::to_string(id)); }
    fw::LRESULT OnMessage(unsigned msg, fw::WPARAM wp, fw::LPARAM lp) override {
        log.push_back("msg " + std::to_string(msg) + " " + std::to_string(wp) + " " + std::to_string(lp));
        return 0;
    }
};

class FwServices : public testing::Test {
protected:
    void SetUp() override { hl::Reset(); }
};

TEST_F(FwServices, HotKeyCombinationsBelongToOneOwner) {
    Recorder a, b;
    ASSERT_TRUE(a.Make());
    ASSERT_TRUE(b.Make());
    EXPECT_TRUE(fw::RegisterHotKey(a.handle(), 1224, 0, fw::VK_F10));
    EXPECT_FALSE(fw::RegisterHotKey(b.handle(), 1, 0, fw::VK_F10));           // another window has it
    EXPECT_FALSE(fw::RegisterHotKey(a.handle(), 2, 0, fw::VK_F10));           // even the same window
    EXPECT_TRUE(fw::RegisterHotKey(b.handle(), 1, fw::MOD_ALT, fw::VK_F10));  // other modifiers

    // The same window and id again: the new combination replaces the old one.
    EXPECT_TRUE(fw::RegisterHotKey(a.handle(), 1224, fw::MOD_CONTROL, 'Q'));
    EXPECT_TRUE(fw::RegisterHotKey(b.handle(), 3, 0, fw::VK_F10));  // F10 is free again
    EXPECT_EQ(hl::HotKeys().size(), 3u);

    hl::SetHotKeyTaken(fw::MOD_CONTROL | fw::MOD_ALT, 'D');
    EXPECT_FALSE(fw::RegisterHotKey(a.handle(), 5, fw::MOD_CONTROL | fw::MOD_ALT, 'D'));
    hl::SetHotKeyTaken(fw::MOD_CONTROL | fw::MOD_ALT, 'D', false);
    EXPECT_TRUE(fw::RegisterHotKey(a.handle(), 5, fw::MOD_CONTROL | fw::MOD_ALT, 'D'));

    EXPECT_FALSE(fw::RegisterHotKey(fw::kNoWindow, 9, 0, fw::VK_F9));
    EXPECT_FALSE(fw::RegisterHotKey(a.handle(), 9, 0, 0));
    EXPECT_FALSE(fw::UnregisterHotKey(a.handle(), 77));
}

TEST_F(FwServices, PressedHotKeyReachesItsWindow) {
    Recorder w;
    ASSERT_TRUE(w.Make());
    ASSERT_TRUE(fw::RegisterHotKey(w.handle(), 1224, fw::MOD_CONTROL, fw::VK_F10));
    EXPECT_FALSE(hl::PressHotKey(0, fw::VK_F10));
    EXPECT_TRUE(hl::PressHotKey(fw::MOD_CONTROL, fw::VK_F10));
    EXPECT_TRUE(w.log.empty()) << "posted, not sent";
    hl::Pump();
    EXPECT_EQ(w.log, (std::vector<std::string>{"hotkey 1224"}));

    EXPECT_TRUE(fw::UnregisterHotKey(w.handle(), 1224));
    EXPECT_FALSE(hl::PressHotKey(fw::MOD_CONTROL, fw::VK_F10));
    // A destroyed window gives its keys back.
    ASSERT_TRUE(fw::RegisterHotKey(w.handle(), 1224, 0, fw::VK_F12));
    w.Destroy();
    EXPECT_TRUE(hl::HotKeys().empty());
    Recorder other;
    ASSERT_TRUE(other.Make());
    EXPECT_TRUE(fw::RegisterHotKey(other.handle(), 1, 0, fw::VK_F12));
}

TEST_F(FwServices, KeyNames) {
    EXPECT_EQ(fw::KeyName(fw::VK_F10) + fw::KeyName(0x87) + fw::KeyName('A') + fw::KeyName('7'), "F10F24A7");
    EXPECT_EQ(fw::KeyName(fw::VK_CONTROL) + fw::KeyName(fw::VK_MENU) + fw::KeyName(fw::VK_ESCAPE), "CtrlAltEsc");
    EXPECT_EQ(fw::KeyName(0x60), "Num 0");
    // Keys that share their scan code with the numeric pad.
    EXPECT_EQ(fw::KeyName(0x24), "Num 7");
    EXPECT_EQ(fw::KeyName(0x24, true), "Home");
    EXPECT_EQ(fw::KeyName(0), "");
    EXPECT_EQ(fw::KeyName(0xFF), "");
}

TEST_F(FwServices, MessageBoxesAnswerFromTheQueueThenByDefault) {
    std::vector<std::string> seenWhileUp;
    hl::OnMessageBox([&](const hl::MessageBoxCall& c) { seenWhileUp.push_back(c.caption); });
    hl::QueueMessageBoxAnswer(fw::IDOK);
    hl::QueueMessageBoxAnswer(fw::IDYES);
    EXPECT_EQ(fw::MessageBox(fw::kNoWindow, "q1", "c1", fw::MB_OKCANCEL | fw::MB_ICONQUESTION), fw::IDOK);
    EXPECT_EQ(fw::MessageBox(42, "q2", "c2", fw::MB_YESNO), fw::IDYES);
    EXPECT_EQ(fw::MessageBox(fw::kNoWindow, "q3", "c3", fw::MB_OKCANCEL), fw::IDCANCEL);
    EXPECT_EQ(fw::MessageBox(fw::kNoWindow, "q4", "c4", fw::MB_YESNO), fw::IDCANCEL);
    EXPECT_EQ(fw::MessageBox(fw::kNoWindow, "q5", "c5", fw::MB_OK | fw::MB_ICONERROR), fw::IDOK);
    const auto& calls = hl::MessageBoxes();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].text, "q1");
    EXPECT_EQ(calls[0].flags, fw::MB_OKCANCEL | fw::MB_ICONQUESTION);
    EXPECT_EQ(calls[1].owner, 42u);
    EXPECT_EQ(calls[2].answer, fw::IDCANCEL);
    EXPECT_EQ(seenWhileUp, (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5"}));

    // A hook may decide the answer while the box is up.
    hl::OnMessageBox([](const hl::MessageBoxCall&) { hl::QueueMessageBoxAnswer(fw::IDNO); });
    EXPECT_EQ(fw::MessageBox(fw::kNoWindow, "q6", "c6", fw::MB_YESNO), fw::IDNO);
    hl::Reset();
    EXPECT_TRUE(hl::MessageBoxes().empty());
}

TEST_F(FwServices, OnlyWebAddressesGoToTheBrowser) {
    EXPECT_TRUE(fw::IsWebAddress("http://example.com/"));
    EXPECT_TRUE(fw::IsWebAddress("HTTPS://example.com"));
    for (const char* bad :
         {" http://example.com", "httpx://example.com", "http", "javascript:alert(1)", "C:\\Windows\\notepad.exe", ""})
        EXPECT_FALSE(fw::IsWebAddress(bad)) << bad;

    EXPECT_FALSE(fw::ShellOpenUrl("file:///etc/passwd"));
    EXPECT_TRUE(fw::ShellOpenUrl("https://pay.example/?g=dmor"));
    EXPECT_EQ(hl::ShellOpens(), (std::vector<std::string>{"https://pay.example/?g=dmor"}));
}

// Frames of the page's own origin or of a platform host get the script bridge; frames of
// any other site, or without an address of their own, do not.
TEST_F(FwServices, ScriptBridgeOnlyForFramesOfThePageOrThePlatform) {
    const std::vector<std::string> hosts{"lumo.example", "127.0.0.1:8080", "[::1]:9000"};
    const std::string top = "http://portal.example/game/s/dmor/?uid=a";
    for (const char* ok :
         {"http://portal.example/ad", "HTTP://Portal.Example:80/x", "http://lumo.example/", "https://lumo.example/pay",
          "http://127.0.0.1:8080/cs", "http://user@portal.example/", "http://[::1]:9000/"})
        EXPECT_TRUE(fw::FrameMayUseBridge(top, ok, hosts)) << ok;
    for (const char* refused :
         {"http://elsewhere.example/", "https://portal.example/", "http://portal.example:8080/",
          "http://lumo.example:81/", "http://127.0.0.1/", "http://127.0.0.1:8080@evil.example/",
          "http://portal.example.evil.example/", "about:blank", "data:text/html,x", "javascript:1", "", "http://",
          "http://portal.example:0/", "http://portal.example:99999/", "//portal.example/"})
        EXPECT_FALSE(fw::FrameMayUseBridge(top, refused, hosts)) << refused;
    // Origins as script gives them; opaque origins pass nowhere.
    EXPECT_TRUE(fw::FrameMayUseBridge("http://portal.example", "http://portal.example:80", hosts));
    EXPECT_FALSE(fw::FrameMayUseBridge("null", "null", hosts));
    EXPECT_FALSE(fw::FrameMayUseBridge("about:blank", "about:blank", hosts));
    EXPECT_FALSE(fw::FrameMayUseBridge("about:blank", "http://portal.example/", hosts));
    EXPECT_TRUE(fw::FrameMayUseBridge("about:blank", "http://lumo.example/", hosts));
}

TEST_F(FwServices, TrayIconAndMenu) {
    Recorder w;
    ASSERT_TRUE(w.Make());
    constexpr unsigned kTrayMsg = fw::WM_USER + 100;
    EXPECT_TRUE(fw::TrayAdd(w.handle(), 1, kTrayMsg, nullptr, "tip"));
    EXPECT_FALSE(fw::TrayAdd(w.handle(), 1, kTrayMsg, nullptr, "again"));
    EXPECT_FALSE(fw::TrayAdd(fw::kNoWindow, 2, kTrayMsg, nullptr, "no window"));
    ASSERT_EQ(hl::TrayIcons().size(), 1u);
    EXPECT_EQ(hl::TrayIcons()[0].tip, "tip");
    EXPECT_FALSE(hl::TrayIcons()[0].hasIcon);

    hl::TrayEvent(1, fw::WM_RBUTTONDOWN);
    EXPECT_EQ(w.log, (std::vector<std::string>{"msg " + std::to_string(kTrayMsg) + " 1 " +
                                               std::to_string(fw::WM_RBUTTONDOWN)}));
    w.log.clear();
    hl::SetCursorPos({1800, 1050});
    fw::TrackPopupMenu(w.handle(), {{"Open", 10}, {"", 0}, {"Exit", 11}}, fw::GetCursorPos());
    auto menu = hl::LastPopupMenu();
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->texts, (std::vector<std::string>{"Open", "", "Exit"}));
    EXPECT_EQ(menu->at, (fw::Point{1800, 1050}));
    hl::ChooseMenuItem(99);  // not on the menu
    hl::ChooseMenuItem(11);
    hl::Pump();
    EXPECT_EQ(w.log, (std::vector<std::string>{"command 11"}));

    EXPECT_TRUE(fw::TrayDelete(w.handle(), 1));
    EXPECT_FALSE(fw::TrayDelete(w.handle(), 1));
}

TEST_F(FwServices, ResourcesCanBeOverriddenAndHidden) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    EXPECT_TRUE(fw::FindResource(9999, "PNG").empty());
    fw::OverrideResource(9999, "PNG", bytes, true);
    auto found = fw::FindResource(9999, "png");  // type names ignore case
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2], 3);
    EXPECT_TRUE(fw::FindResource(9999, "ICON").empty());

    // Hiding a resource of the program's table, whichever ids the table has.
    fw::OverrideResource(149, "PNG", {}, false);
    EXPECT_TRUE(fw::FindResource(149, "PNG").empty());
    fw::ClearResourceOverrides();
    EXPECT_TRUE(fw::FindResource(9999, "PNG").empty());
}

TEST_F(FwServices, ScreenAndPaths) {
    EXPECT_EQ(fw::ScreenSize(), (fw::Size{1920, 1080}));
    hl::SetScreen({1280, 1024}, {0, 0, 1280, 994});
    EXPECT_EQ(fw::WorkArea(), (fw::Rect{0, 0, 1280, 994}));
    hl::Reset();
    EXPECT_EQ(fw::WorkArea(), (fw::Rect{0, 0, 1920, 1040}));

    // A second monitor right of the first: a rectangle belongs to the one holding most of it,
    // or to the nearest; it is on one only with `margin` pixels of it there each way.
    hl::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3200, 1024}, {1920, 24, 3200, 1024}}});
    EXPECT_EQ(fw::WorkArea(), (fw::Rect{0, 0, 1920, 1040}));
    EXPECT_EQ(fw::MonitorWorkArea({1800, 0, 2100, 100}), (fw::Rect{1920, 24, 3200, 1024}));
    EXPECT_EQ(fw::MonitorWorkArea({-500, 2000, -400, 2100}), (fw::Rect{0, 0, 1920, 1040}));
    EXPECT_EQ(fw::MonitorWorkArea({3300, 1100, 3400, 1200}), (fw::Rect{1920, 24, 3200, 1024}));
    EXPECT_TRUE(fw::OnSomeMonitor({3160, 1000, 3300, 1100}, 24));
    EXPECT_FALSE(fw::OnSomeMonitor({3161, 1000, 3300, 1100}, 40));
    EXPECT_FALSE(fw::OnSomeMonitor({1900, 1080, 2000, 1200}));

    EXPECT_EQ(fw::DirectoryOf("C:\\dir\\app.exe"), "C:\\dir\\");
    EXPECT_EQ(fw::DirectoryOf("app.exe"), "");
    const std::string exe = fw::ExecutablePath();
    const std::string dir = fw::GetModuleDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), static_cast<char>(std::filesystem::path::preferred_separator));
    EXPECT_EQ(exe.rfind(dir, 0), 0u);
    EXPECT_EQ(std::filesystem::path(exe.substr(dir.size())).stem().string(), "unit_tests");
}

}  // namespace
