#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostWindow.h"
#include "cefstub/CefStandIn.h"

// A browser process with CEF started through VEKCEF::init and shut down through
// VEKCEF::quit at the end.
class BrowserFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The open browsers whose window is a child of host, oldest first.
    static std::vector<CefStandIn::Browser> browsersIn(HostWindow& host);
    static CefStandIn::Browser state(int id);
    // Waits until host holds count browsers reported created; the newest.
    static CefStandIn::Browser waitForBrowser(HostWindow& host, size_t count = 1);
    // Waits until the browser's page has finished loading `loads` times.
    static CefStandIn::Browser waitForLoads(int id, int loads);
    // Waits until the last title the host was told of is title.
    static bool waitForTitle(HostWindow& host, const std::string& title);
    // text as a script string literal.
    static std::string scriptString(const std::string& text);
    static QWidget* windowOf(const CefStandIn::Browser& browser);
};
