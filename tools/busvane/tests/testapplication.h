// The Busvane application of a GUI test process: one per process, built on
// first use with a HOME of its own (so its settings store starts empty),
// its display open and its settings read. Null without a display.
#pragma once

#include <stdlib.h>

#include "busvaneapp.h"
#include "file_test_dir.h"
#include "testdisplay.h"
#include "waituntil.h"

inline CBusvaneApp* TestApplication()
{
    static CFileTestDir s_oHome;
    static CBusvaneApp* s_poApp = [] {
        setenv("HOME", s_oHome.Path().c_str(), 1);
        CBusvaneApp* poApp = new CBusvaneApp;
        if (!OpenTestDisplay(poApp, "busvane_test"))
        {
            return static_cast<CBusvaneApp*>(nullptr);
        }
        poApp->ReadSettings();
        return poApp;
    }();
    return s_poApp;
}

// Runs the test application's event loop until the condition holds
// (false at the tests' deadline).
template <class F>
bool PumpUntil(F fnCondition)
{
    return WaitUntil([&] {
        TestApplication()->runWhileEvents();
        return fnCondition();
    });
}
