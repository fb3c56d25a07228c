// Access to the program's help: an HTML page beside the executable, shown in
// the desktop's browser.
//
// Notes: the help file keeps its historic name ("Busvane.chm", each language
// naming its own through the catalogue); the page shown is that name with
// ".html" in place of ".chm". The viewer is "xdg-open", else
// "sensible-browser", searched in PATH and started without a shell. The
// browser is the user's own program, shared with their other pages: it is
// left open when the program ends (only ended viewers are reaped).
// sensible-browser is on every Debian machine, browser or not, so a viewer
// that gives up within the watch time means there is no help to show; it is
// watched off the caller's thread, which learns of it through the result
// callback.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "helpviewerwatch.h"

class CHtmlHelp
{
public:
    explicit CHtmlHelp(const char* pszFileName);
    CHtmlHelp(const CHtmlHelp&) = delete;
    CHtmlHelp& operator=(const CHtmlHelp&) = delete;
    virtual ~CHtmlHelp();

    // A null name is ignored.
    void SetFileName(const char* pszFileName);
    const std::string& GetFileName() const { return m_strFileName; }
    // The program directory with its trailing separator; tests point it elsewhere.
    void SetDirectory(const std::string& strDirectory) { m_strDirectory = strDirectory; }
    const std::string& GetDirectory() const { return m_strDirectory; }

    // Directory + file name, ".chm" replaced by ".html".
    std::string GetPagePath() const;
    // False when the page is missing, no viewer is found or it can't be
    // started. A started viewer is watched: see SetViewerResult.
    bool ShowHelp();
    // Pages have no numbered topics: the topic opens the same page.
    bool ShowHelpTopic(uintptr_t nTopic);

    // Called on the watching thread once per started viewer; bShown is false
    // when the viewer failed within the watch time.
    void SetViewerResult(CHelpViewerWatch::FResult fnResult) { m_oWatch.SetResult(std::move(fnResult)); }
    void SetWatchTime(std::chrono::milliseconds oWatchTime) { m_oWatchTime = oWatchTime; }

    // The viewer program that ShowHelp would start; empty when none is found.
    static std::string FindViewer();
    // Number of living help objects.
    static int GetCount();

private:
    std::string m_strDirectory;
    std::string m_strFileName;
    std::chrono::milliseconds m_oWatchTime{5000};
    CHelpViewerWatch m_oWatch;
};
