// Test aid: starts a toolkit application of a test program on the X display,
// the way the program does (init without connecting, then open the display),
// so that a test without a display can skip instead of ending.
#pragma once

#include <fx.h>

// Why such a test is skipped.
constexpr const char* NO_DISPLAY_REASON = "no X display (scripts/test.sh has one)";

// Initialises poApp with the program name pszName, opens the display and
// creates the application's resources; false when no display can be
// opened. Call once per process.
bool OpenTestDisplay(FX::FXApp* poApp, const char* pszName);
