#pragma once
// A stand-in for the desktop's ScreenCast portal on a test's own session bus: it grants one
// PipeWire node, or refuses as a user who cancels, and records what it was asked. It runs on a
// thread of its own. Plain C++ here: GIO stays inside fake_portal.cpp.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace mediatest {

class FakePortal
{
public:
    struct Grant
    {
        std::string pipewireSocket; // the PipeWire server's socket the granted descriptor reaches
        std::uint32_t node = 0;
        int width = 0;
        int height = 0;
    };

    explicit FakePortal(Grant grant);
    ~FakePortal();
    FakePortal(const FakePortal &) = delete;
    FakePortal &operator=(const FakePortal &) = delete;

    // Connects to the session bus of DBUS_SESSION_BUS_ADDRESS and takes the portal's name.
    bool start(std::string &error);

    // The next Start answers as a cancelled choice.
    std::atomic<bool> cancelChoice{false};

    // What it was asked.
    std::atomic<std::uint32_t> lastTypes{0};
    std::atomic<std::uint32_t> lastCursorMode{0};
    std::atomic<int> sessionsOpened{0};
    std::atomic<int> sessionsClosed{0};
    std::atomic<int> remotesOpened{0};

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace mediatest
