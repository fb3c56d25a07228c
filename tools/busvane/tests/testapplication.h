// The Busvane application of a GUI test process: one per process, built on
// first use with a HOME of its own (so its settings store starts empty),
// its display open and its settings read. Null without a display.
#pragma once

#include <stdlib.h>

#include "../../../basekit/tests/pollwait.h"
#include "busvaneapp.h"
#include "tempdir.h"

inline CBusvaneApp* TestApplication()
{
    static CTempDir s_oHome;
    static CBusvaneApp* s_poApp = [] {
        setenv("HOME", s_oHome.Path().c_str(), 1);
        CBusvaneApp* poApp = new CBusvaneApp;
        static int s_nArgc = 1;
        static char s_szName[] = "busvane_test";
        static char* s_apszArgv[] = {s_szName, nullptr};
        poApp->init(s_nArgc, s_apszArgv, false);
        if (!poApp->openDisplay())
        {
            return static_cast<CBusvaneApp*>(nullptr);
        }
        poApp->ReadSettings();
        poApp->create();
        return poApp;
    }();
    return s_poApp;
}

// Runs the test application's event loop until the condition holds
// (deadline of seconds).
template <class F>
bool PumpUntil(F fnCondition)
{
    return pollwait::WaitUntil(
        [&] {
            TestApplication()->runWhileEvents();
            return fnCondition();
        },
        30000);
}
