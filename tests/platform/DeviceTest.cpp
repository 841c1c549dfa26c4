/*
 * Checks the static Application, Device and Screen facades against a running test engine: which
 * web addresses may be opened, how an address reaches the browser, and how sharing, focus,
 * quitting and device facts are recorded. Most tests only read back what the facades recorded. The
 * browser tests put a script of their own first on PATH and read the arguments it wrote, so they
 * depend on the environment being set before the address is opened and restored afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/device/Device.h"
#include "platform/device/Screen.h"
#include "support/EngineFixture.h"

using eng::Application;
using eng::Device;
using eng::Screen;

namespace {

class DeviceTest : public enginetest::EngineTest {
protected:
    // The three facades keep their state behind static calls, so one test's settings would still
    // be there for the next. They are reset after the engine is set up and again before it is torn
    // down.
    void SetUp() override {
        EngineTest::SetUp();
        Application::reset();
        Device::reset();
        Screen::reset();
    }
    void TearDown() override {
        Application::reset();
        Device::reset();
        Screen::reset();
        EngineTest::TearDown();
    }
};

TEST_F(DeviceTest, OpenURLRefusesAnythingButPlainWebAddresses) {
    // The entries fail for different reasons: another scheme, a space, a control byte, no host, a
    // host outside ASCII, or something in front of the scheme. httpx begins like http, so
    // comparing only the first four letters would let it through.
    const char* refused[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "http://x y",
        "https://example.com/\na",
        "https://example.com/\x1b[2J",
        "http://",
        "https:///path",
        "ftp://example.com/",
        "mailto:someone@example.com",
        "httpx://example.com",
        "https://exämple.com/",
        "",
        " https://example.com",
        "-https://example.com",
    };
    eng::LogCapture log;
    for (const char* url : refused) {
        EXPECT_FALSE(Application::openURL(url)) << url;
        EXPECT_FALSE(Application::isOpenableURL(url)) << url;
    }
    EXPECT_TRUE(Application::openedURLs().empty());
    EXPECT_TRUE(log.contains("only http and https"));
    EXPECT_FALSE(log.contains("\n")) << "refused bytes are escaped in the log";
    // The newline in the fourth address is byte 10 and has to appear as the four visible
    // characters \x0a.
    EXPECT_TRUE(log.contains("\\x0a"));

    EXPECT_TRUE(Application::openURL("https://example.com/a?b=c"));
    // The scheme is matched without regard to case, and the address is recorded as given, capitals
    // included.
    EXPECT_TRUE(Application::openURL("HTTP://user@example.com:8080/#top"));
    EXPECT_EQ(Application::openedURLs(),
              (std::vector<std::string>{"https://example.com/a?b=c", "HTTP://user@example.com:8080/#top"}));
    EXPECT_EQ(Application::lastOpenedURL(), "HTTP://user@example.com:8080/#top");
}

// A stand-in xdg-open on PATH writes down the arguments it was given.
class BrowserLaunchTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "skyramp-open-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so it needs the string's own writable
        // buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        const auto script = dir / "xdg-open";
        // The shell's printf repeats its format for each argument, so one argument U is written as
        // 1|U|. Writing to args.tmp and renaming it means that args, once it exists, is already
        // complete.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << (dir / "args.tmp").string() << "\"\nmv \""
                              << (dir / "args.tmp").string() << "\" \"" << (dir / "args").string() << "\"\n";
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        // The directory goes in front of the old PATH so that this script is found first, while
        // the script itself can still find mv.
        setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        std::filesystem::remove_all(dir);
        DeviceTest::TearDown();
    }
    std::string waitForArgs() {
        const auto file = dir / "args";
        // Waits at most 500 times 10 ms, about five seconds. If the script never ran, the file
        // cannot be opened and the result is an empty string.
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    std::string oldPath;
};

TEST_F(BrowserLaunchTest, HeadlessRecordsWithoutStartingAnything) {
    ASSERT_TRUE(Application::headless()) << "follows the engine's headless configuration";
    EXPECT_TRUE(Application::openURL("https://example.com/a?b=c"));
    // There is no event to wait for when nothing should happen, so this gives a wrongly started
    // script time to leave its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(dir / "args"));
    EXPECT_EQ(Application::lastOpenedURL(), "https://example.com/a?b=c");
}

TEST_F(BrowserLaunchTest, WindowModeHandsTheAddressOverAsOneArgumentWithoutAShell) {
    Application::setHeadless(false);
    // A shell would act on the ampersand, the semicolon, the quotes, the pipe and the command
    // substitution. Getting back a count of 1 and the same text shows that none of them was
    // interpreted.
    const std::string url = "https://example.com/a?b=c&d=$(touch${IFS}pwned);e='f'|g";
    ASSERT_TRUE(Application::openURL(url));
    EXPECT_EQ(waitForArgs(), "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST_F(DeviceTest, ShareQuitAndFocusReachTheRightPlaces) {
    std::string handed;
    Application::setShareHandler([&](const std::string& t) { handed = t; });
    Application::share("Try this game https://example.com/game");
    EXPECT_EQ(Application::lastSharedText(), "Try this game https://example.com/game");
    EXPECT_EQ(handed, Application::lastSharedText());

    EXPECT_TRUE(Application::isFocused());
    // Focus goes in through the engine and is read from Application; quitting goes the other way.
    engine->setApplicationFocus(false);
    EXPECT_FALSE(Application::isFocused());

    EXPECT_FALSE(engine->quitRequested());
    Application::quit();
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(DeviceTest, DeviceAndScreenFactsAreSettableAndReset) {
    EXPECT_GT(Device::systemMemoryMB(), 0);
    EXPECT_FALSE(Device::deviceModel().empty());
    Device::setSystemMemoryMB(2048);
    Device::setDeviceModel("SM-J610F");
    Device::setNetworkReachability(eng::NetworkReachability::NotReachable);
    Device::vibrate();
    Device::vibrate();
    EXPECT_EQ(Device::systemMemoryMB(), 2048);
    EXPECT_EQ(Device::deviceModel(), "SM-J610F");
    EXPECT_EQ(Device::networkReachability(), eng::NetworkReachability::NotReachable);
    EXPECT_EQ(Device::vibrationCount(), 2);

    eng::NetworkReachability r{};
    ASSERT_TRUE(Device::parseReachability("ViaCarrier", r));
    EXPECT_EQ(r, eng::NetworkReachability::ViaCarrier);
    EXPECT_FALSE(Device::parseReachability("wifi", r));

    Screen::setSleepTimeout(eng::SleepTimeout::NeverSleep);
    EXPECT_TRUE(Screen::neverSleeps());
    // Zero and a negative size are both raised to 1.
    Screen::setSize(0, -5); // layout divides by these
    EXPECT_EQ(Screen::width(), 1);
    EXPECT_EQ(Screen::height(), 1);

    Device::reset();
    Screen::reset();
    EXPECT_EQ(Device::vibrationCount(), 0);
    EXPECT_EQ(Device::networkReachability(), eng::NetworkReachability::ViaLocalArea);
    EXPECT_FALSE(Screen::neverSleeps());
}

} // namespace
