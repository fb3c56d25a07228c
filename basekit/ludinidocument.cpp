// An ini file held line by line: loading with its keep-everything rules,
// lookups, changes, and the all-or-nothing save.
#include "ludinidocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ludnew.h"
#include "ludoptionexchange.h"
#include "ludstring.h"
#include "ludtracesite.h"

// Notes: a header is written "[", its name, "] " and its comment. One read
// without a comment gets a single blank as its comment, so it is written with
// two blanks after its "]", the form other tools write and read back; a header
// made by Set has none and is written with one. A comment read with the header
// is kept as it is: a blank appended on every load would grow it on every save.

namespace
{

const char kCommentedPrefix[] = "## COMMENTED ## ";

// One line of the file without its line end, cut to MAX_LINE_LENGTH; the rest
// of a longer line is skipped. A carriage return before the line feed belongs
// to the line end. False at the end of the file.
bool ReadLine(std::FILE* pFile, std::string& strLine)
{
    strLine.clear();
    std::size_t nTotal = 0;
    bool bAny = false;
    int c;
    while ((c = std::getc(pFile)) != EOF)
    {
        bAny = true;
        if (c == '\n')
        {
            break;
        }
        if (strLine.size() <= CLudIniDocument::MAX_LINE_LENGTH)
        {
            strLine += static_cast<char>(c);
        }
        ++nTotal;
    }
    if (!bAny)
    {
        return false;
    }
    if (nTotal == strLine.size() && !strLine.empty() && strLine.back() == '\r')
    {
        strLine.pop_back();
    }
    if (strLine.size() > CLudIniDocument::MAX_LINE_LENGTH)
    {
        strLine.resize(CLudIniDocument::MAX_LINE_LENGTH);
    }
    return true;
}

bool EqualIgnoringCase(const std::string& strA, const std::string& strB)
{
    if (strA.size() != strB.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < strA.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(strA[i])) != std::tolower(static_cast<unsigned char>(strB[i])))
        {
            return false;
        }
    }
    return true;
}

std::string Text(const char* psz)
{
    return psz != nullptr ? std::string(psz) : std::string();
}

bool WriteAll(int nFd, const std::string& strText)
{
    const char* p = strText.data();
    std::size_t nLeft = strText.size();
    while (nLeft > 0)
    {
        const ssize_t nWritten = ::write(nFd, p, nLeft);
        if (nWritten < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        p += nWritten;
        nLeft -= static_cast<std::size_t>(nWritten);
    }
    return true;
}

} // namespace

CLudIniDocument::CLudIniDocument() = default;

CLudIniDocument::CLudIniDocument(CLudOptionExchange* poExchange, int nMode)
    : m_poExchange(poExchange)
{
    m_bWriteMode = nMode != 0;
    Load();
}

CLudIniDocument::~CLudIniDocument()
{
    if (m_bWriteMode && m_bModified)
    {
        Save();
    }
}

std::string CLudIniDocument::GetFileName() const
{
    return m_poExchange != nullptr ? m_poExchange->GetFileName() : std::string();
}

bool CLudIniDocument::NamesEqual(const std::string& strA, const std::string& strB) const
{
    if (m_poExchange != nullptr && m_poExchange->IsCaseSensitive())
    {
        return strA == strB;
    }
    return EqualIgnoringCase(strA, strB);
}

void CLudIniDocument::Load()
{
    m_oLines.clear();
    m_bModified = false;
    std::string strCurrentSection;

    const std::string strFileName = GetFileName();
    if (strFileName.empty())
    {
        return;
    }
    std::FILE* pFile = std::fopen(strFileName.c_str(), "r");
    if (pFile == nullptr)
    {
        return;
    }
    std::string strLine;
    while (ReadLine(pFile, strLine))
    {
        AddLine(strLine, strCurrentSection);
    }
    std::fclose(pFile);
}

bool CLudIniDocument::Save()
{
    m_bModified = false;
    const std::string strFileName = GetFileName();
    if (strFileName.empty())
    {
        LUD_TRACE(m_oTrace, CLudTrace::ERROR, "Ini-Datei ohne Namen kann nicht gespeichert werden.");
        return false;
    }

    std::string strText;
    for (const auto& poLine : m_oLines)
    {
        if (poLine->m_bSection)
        {
            strText += "\n";
        }
        strText += FormatLine(*poLine);
        strText += "\n";
    }

    // The new content goes to a file of its own in the same directory (so the
    // rename stays on one file system) and replaces the original only when it
    // is complete on disk.
    std::string strTempName;
    int nFd = -1;
    for (int nTry = 0; nTry < 100 && nFd < 0; ++nTry)
    {
        strTempName = strFileName + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(nTry);
        nFd = ::open(strTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (nFd < 0 && errno != EEXIST)
        {
            break;
        }
    }
    if (nFd < 0)
    {
        const int nError = errno;
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "Ini-Datei " << strFileName << " konnte nicht gespeichert werden: " << std::strerror(nError));
        return false;
    }

    // A rewritten file keeps the access rights of the one it replaces.
    struct stat oStat;
    if (::stat(strFileName.c_str(), &oStat) == 0)
    {
        ::fchmod(nFd, oStat.st_mode & 07777);
    }

    bool bOk = WriteAll(nFd, strText) && ::fsync(nFd) == 0;
    int nError = errno;
    if (::close(nFd) != 0 && bOk)
    {
        bOk = false;
        nError = errno;
    }
    if (bOk && ::rename(strTempName.c_str(), strFileName.c_str()) != 0)
    {
        bOk = false;
        nError = errno;
    }
    if (!bOk)
    {
        ::unlink(strTempName.c_str());
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "Ini-Datei " << strFileName << " konnte nicht gespeichert werden: " << std::strerror(nError));
        return false;
    }
    return true;
}

std::unique_ptr<CLudIniLine> CLudIniDocument::ParseLine(const std::string& strText, std::string& strCurrentSection)
{
    std::string strRest = TrimLeft(strText);
    std::string strComment;
    const std::size_t nHash = strRest.find('#');
    if (nHash != std::string::npos)
    {
        strComment = strRest.substr(nHash);
        strRest.erase(nHash);
    }

    std::unique_ptr<CLudIniLine> poLine(LUD_NEW CLudIniLine);
    if (!strRest.empty())
    {
        if (strRest[0] == '[')
        {
            const std::size_t nClose = strRest.find(']', 1);
            strCurrentSection = strRest.substr(1, nClose == std::string::npos ? std::string::npos : nClose - 1);
            poLine->m_bSection = true;
            poLine->m_strComment = strComment.empty() ? std::string(" ") : strComment;
            return poLine;
        }
        const std::size_t nEquals = strRest.find('=');
        if (nEquals != std::string::npos && nEquals > 0)
        {
            poLine->m_strKey = TrimRight(strRest.substr(0, nEquals));
            poLine->m_strValue = Trim(strRest.substr(nEquals + 1));
        }
        else
        {
            strComment = strRest + strComment;
        }
    }
    if (poLine->m_strKey.empty() && strComment.empty())
    {
        return nullptr;
    }
    poLine->m_strComment = strComment;
    return poLine;
}

void CLudIniDocument::AddLine(const std::string& strText, std::string& strCurrentSection)
{
    std::unique_ptr<CLudIniLine> poLine = ParseLine(strText, strCurrentSection);
    if (!poLine)
    {
        return;
    }

    // The section that the end of the document physically lies in.
    std::string strPreviousSection = strCurrentSection;
    for (auto it = m_oLines.rbegin(); it != m_oLines.rend(); ++it)
    {
        if (!(*it)->m_strSection.empty())
        {
            strPreviousSection = (*it)->m_strSection;
            break;
        }
    }

    poLine->m_strSection = strCurrentSection;
    const std::size_t nEnd = m_oLines.size();
    if (poLine->m_bSection)
    {
        if (Find(poLine->m_strSection.c_str(), nullptr) != nEnd)
        {
            CommentOut(*poLine);
            poLine->m_strSection = strPreviousSection;
        }
    }
    else if (!poLine->m_strKey.empty())
    {
        if (Find(poLine->m_strSection.c_str(), poLine->m_strKey.c_str()) != nEnd)
        {
            CommentOut(*poLine);
            poLine->m_strSection = strPreviousSection;
        }
        else if (!NamesEqual(poLine->m_strSection, strPreviousSection))
        {
            // A section opened a second time: the key joins the section's first
            // block, and this line stays behind as a comment.
            const std::size_t nFirst = Find(poLine->m_strSection.c_str(), nullptr);
            if (nFirst != nEnd)
            {
                std::unique_ptr<CLudIniLine> poCopy(LUD_NEW CLudIniLine(*poLine));
                m_oLines.insert(m_oLines.begin() + static_cast<std::ptrdiff_t>(nFirst + 1), std::move(poCopy));
                CommentOut(*poLine);
                poLine->m_strSection = strPreviousSection;
            }
        }
    }
    else
    {
        // A comment line stays where it is written, so it belongs to the
        // section it is saved under; otherwise a key after it in a reopened
        // section would not be moved and would land in the wrong section.
        poLine->m_strSection = strPreviousSection;
    }
    m_oLines.push_back(std::move(poLine));
}

void CLudIniDocument::CommentOut(CLudIniLine& oLine) const
{
    const std::string strText = FormatLine(oLine);
    oLine.m_strKey.clear();
    oLine.m_strSection.clear();
    oLine.m_strValue.clear();
    oLine.m_strComment = kCommentedPrefix + strText;
    oLine.m_bSection = false;
}

std::string CLudIniDocument::FormatLine(const CLudIniLine& oLine) const
{
    std::string strText;
    if (oLine.m_bSection)
    {
        strText = "[" + oLine.m_strSection + "] ";
    }
    else if (!oLine.m_strKey.empty())
    {
        strText = oLine.m_strKey + "=" + oLine.m_strValue + " ";
    }
    strText += oLine.m_strComment;
    return strText;
}

std::size_t CLudIniDocument::Find(const char* pszSection, const char* pszKey) const
{
    const std::string strSection = Text(pszSection);
    const std::string strKey = Text(pszKey);
    for (std::size_t i = 0; i < m_oLines.size(); ++i)
    {
        const CLudIniLine& oLine = *m_oLines[i];
        if (!NamesEqual(oLine.m_strSection, strSection))
        {
            continue;
        }
        if (strKey.empty() || NamesEqual(oLine.m_strKey, strKey))
        {
            return i;
        }
    }
    return m_oLines.size();
}

bool CLudIniDocument::Get(const char* pszSection, const char* pszKey, std::string& strValue) const
{
    if (pszKey == nullptr || *pszKey == '\0')
    {
        return false;
    }
    const std::size_t nPos = Find(pszSection, pszKey);
    if (nPos == m_oLines.size())
    {
        return false;
    }
    strValue = m_oLines[nPos]->m_strValue;
    return true;
}

void CLudIniDocument::Set(const char* pszSection, const char* pszKey, const std::string& strValue)
{
    // Without a key, Find would name the section's first line, not a key.
    if (pszKey == nullptr || *pszKey == '\0')
    {
        return;
    }
    m_bModified = true;
    const std::size_t nEnd = m_oLines.size();
    const std::size_t nPos = Find(pszSection, pszKey);
    if (nPos != nEnd)
    {
        m_oLines[nPos]->m_strValue = strValue;
        return;
    }

    std::unique_ptr<CLudIniLine> poLine(LUD_NEW CLudIniLine);
    poLine->m_strSection = Text(pszSection);
    poLine->m_strKey = pszKey;
    poLine->m_strValue = strValue;

    const std::size_t nFirst = Find(pszSection, nullptr);
    if (nFirst == nEnd)
    {
        std::unique_ptr<CLudIniLine> poHeader(LUD_NEW CLudIniLine);
        poHeader->m_strSection = Text(pszSection);
        poHeader->m_bSection = true;
        m_oLines.push_back(std::move(poHeader));
        m_oLines.push_back(std::move(poLine));
    }
    else
    {
        m_oLines.insert(m_oLines.begin() + static_cast<std::ptrdiff_t>(nFirst + 1), std::move(poLine));
    }
}

std::size_t CLudIniDocument::Remove(const char* pszSection, const char* pszKey)
{
    const std::size_t nPos = Find(pszSection, pszKey);
    if (nPos != m_oLines.size())
    {
        m_oLines.erase(m_oLines.begin() + static_cast<std::ptrdiff_t>(nPos));
    }
    return nPos;
}

void CLudIniDocument::GetSections(std::vector<std::string>& oSections) const
{
    oSections.clear();
    for (const auto& poLine : m_oLines)
    {
        if (poLine->m_strSection.empty())
        {
            continue;
        }
        bool bKnown = false;
        for (const std::string& strSection : oSections)
        {
            if (NamesEqual(strSection, poLine->m_strSection))
            {
                bKnown = true;
                break;
            }
        }
        if (!bKnown)
        {
            oSections.push_back(poLine->m_strSection);
        }
    }
}

void CLudIniDocument::GetKeys(const char* pszSection, std::vector<std::string>& oKeys) const
{
    oKeys.clear();
    const std::string strSection = Text(pszSection);
    for (const auto& poLine : m_oLines)
    {
        if (poLine->m_strKey.empty() || !NamesEqual(poLine->m_strSection, strSection))
        {
            continue;
        }
        bool bKnown = false;
        for (const std::string& strKey : oKeys)
        {
            if (NamesEqual(strKey, poLine->m_strKey))
            {
                bKnown = true;
                break;
            }
        }
        if (!bKnown)
        {
            oKeys.push_back(poLine->m_strKey);
        }
    }
}
