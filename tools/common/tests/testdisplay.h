// Test aid of the desktop tests: one toolkit application per test program,
// connected to the X display; tests that need it are skipped without one.
#pragma once

#include <fx.h>

// Why such a test is skipped.
constexpr const char* NO_DISPLAY_REASON = "no X display (scripts/test.sh has one)";

// Initialises poApp as a test program with no arguments of its own, opens
// the display and creates the application's resources. False without a
// display.
bool OpenTestDisplay(FX::FXApp* poApp, const char* pszProgram);
