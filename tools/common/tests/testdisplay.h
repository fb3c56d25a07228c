// Test aid: starts a toolkit application of a test program on the X display,
// the way the program does (init without connecting, then open the display).
// A test without DISPLAY skips; with DISPLAY set the display must open, so a
// display that is asked for but fails cannot pass as a skip.
#pragma once

#include <gtest/gtest.h>

#include <fx.h>

#include <string>

// Why such a test is skipped.
constexpr const char* NO_DISPLAY_REASON = "no X display (scripts/test.sh has one)";

// Initialises poApp with the program name pszName, opens the display and
// creates the application's resources; false when no display can be
// opened. With DISPLAY set, a display that refuses the connection is tried
// again for TEST_WAIT_MS (a loaded X server can refuse one for a moment).
// Call once per process.
bool OpenTestDisplay(FX::FXApp* poApp, const char* pszName);

// True when a display is asked for (DISPLAY set and not empty).
bool TestDisplayAskedFor();
// Why a display that is asked for is missing.
std::string TestDisplayFailure();

// In a test or its SetUp, for the process's application poApp (null when
// its display did not open): skips without DISPLAY, fails with it.
#define REQUIRE_TEST_DISPLAY(poApp)               \
    if ((poApp) == nullptr)                       \
    {                                             \
        if (TestDisplayAskedFor())                \
        {                                         \
            FAIL() << TestDisplayFailure();       \
        }                                         \
        GTEST_SKIP() << NO_DISPLAY_REASON;        \
    }
