// Access to the program's help: an HTML page beside the executable, shown in
// the desktop's browser.
//
// Notes: the help file keeps its historic name ("Busvane.chm", each language
// naming its own through the catalogue); the page shown is that name with
// ".html" in place of ".chm". The viewer is "xdg-open", else
// "sensible-browser", searched in PATH and started without a shell. The
// browser is the user's own program, shared with their other pages: it is
// left open when the program ends (only ended viewers are reaped).
#pragma once

#include <cstdint>
#include <string>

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
    // False when the page is missing, no viewer is found, it can't be
    // started or it fails at once (it is watched for a moment).
    bool ShowHelp();
    // Pages have no numbered topics: the topic opens the same page.
    bool ShowHelpTopic(uintptr_t nTopic);

    // The viewer program that ShowHelp would start; empty when none is found.
    static std::string FindViewer();
    // Number of living help objects.
    static int GetCount();

private:
    std::string m_strDirectory;
    std::string m_strFileName;
};
