// One line of a message window: its text and its colour. Records are kept
// and reused, so a text assigned into one reuses the record's buffer.
#pragma once

#include <fx.h>

#include <string>

class CMessageLine
{
public:
    void Set(const char* pszText, size_t nLength, FX::FXColor nColor)
    {
        m_strText.assign(pszText, nLength);
        m_nColor = nColor;
    }

    std::string m_strText;
    FX::FXColor m_nColor = 0;
};
