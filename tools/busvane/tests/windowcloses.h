// Test helper: the toolkit's ways of closing a message window, as a table
// (its close box, Close in the window menu, the menu bar's close button).
#pragma once

#include "mainframe.h"
#include "messagewindowbase.h"

struct SWindowClose
{
    const char* pszName;
    void (*fnClose)(CMainFrame* poFrame, CMessageWindowBase* poWindow);
};

// The two MDI client commands close the active child: the window is made active first.
inline const SWindowClose kWindowCloses[] = {
    {"close box",
     [](CMainFrame*, CMessageWindowBase* p) {
         p->handle(nullptr, FXSEL(FX::SEL_COMMAND, FX::FXMDIChild::ID_MDI_CLOSE), nullptr);
     }},
    {"window menu",
     [](CMainFrame* f, CMessageWindowBase* p) {
         f->GetMDIClient()->setActiveChild(p, FALSE);
         f->GetMDIClient()->handle(nullptr, FXSEL(FX::SEL_COMMAND, FX::FXMDIClient::ID_MDI_CLOSE), nullptr);
     }},
    {"menu bar button",
     [](CMainFrame* f, CMessageWindowBase* p) {
         f->GetMDIClient()->setActiveChild(p, FALSE);
         f->GetMDIClient()->handle(nullptr, FXSEL(FX::SEL_COMMAND, FX::FXMDIClient::ID_MDI_MENUCLOSE), nullptr);
     }},
};
