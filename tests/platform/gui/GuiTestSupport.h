// A window session per test, with layer failures turned into test failures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/TextCodec.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Hooks.h"
#include "platform/gui/TestApi.h"

namespace qel::gui::test {

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No session bus for SDL: the window needs none, and the bus library
        // keeps buffers after its connection closes.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(m_screenWidth, m_screenHeight);
        ASSERT_TRUE(m_session->Ok()) << "no display: " << WideToUtf8(LastError());
    }
    void TearDown() override {
        m_session.reset();
        SetFailureHandler(nullptr);
    }
    // The screen's size: a fixture that needs a larger one sets it in its
    // constructor (a session opened only to be replaced costs a GL context).
    int m_screenWidth = 640;
    int m_screenHeight = 480;
    std::unique_ptr<Session> m_session;
};

// A top-level frame that records what it is told.
class CRecorder : public CWnd {
public:
    struct Entry {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Entry> log;
    int Count(UINT message) const {
        int n = 0;
        for (const auto& e : log) n += e.message == message;
        return n;
    }
    std::vector<int> Commands() const {
        std::vector<int> ids;
        for (const auto& e : log)
            if (e.message == WM_COMMAND) ids.push_back(LOWORD(e.wParam));
        return ids;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT && message != WM_ERASEBKGND && message != WM_SETCURSOR && message != WM_NCHITTEST)
            log.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(r, RGB(200, 210, 220));
        return TRUE;
    }
};

// A frame filled with one colour, to tell frames apart on the screen.
class CColourFrame : public CRecorder {
public:
    explicit CColourFrame(COLORREF colour) : m_colour(colour) {}

protected:
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(r, m_colour);
        return TRUE;
    }
    COLORREF m_colour;
};

}  // namespace qel::gui::test
