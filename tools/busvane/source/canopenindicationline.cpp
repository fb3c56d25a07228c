// CANopen indication lines.
#include "canopenindicationline.h"

#include <sstream>

#include "corvexclientcan.h"
#include "ludlocaltime.h"

namespace
{
// Reads the payload piece by piece; once a byte is missing, every further
// piece is left out.
class CPieces
{
public:
    // A null payload counts as length 0, so every Number and Data piece finds its bytes missing,
    // while Text pieces are still appended.
    CPieces(const uint8_t* pPayload, size_t nLength, std::string& strLine)
        : m_pPayload(pPayload), m_nLength(pPayload != nullptr ? nLength : 0), m_strLine(strLine)
    {
    }

    // This is false once an earlier piece was missing; otherwise bytes [nIndex, nIndex + nCount)
    // must fit. For example, with length 3, Has(1, 2) is true (1 + 2 <= 3) and Has(3) is false.
    bool Has(size_t nIndex, size_t nCount = 1) const { return m_bComplete && nIndex + nCount <= m_nLength; }

    // The label and the value of the bytes [nIndex, nIndex + nCount) little-endian.
    CPieces& Number(const char* pszLabel, size_t nIndex, size_t nCount = 1, int nMinWidth = 0)
    {
        if (!Has(nIndex, nCount))
        {
            // Marking the line incomplete makes every later Number and Data skip too, so no value
            // ever appears after a gap under the wrong label.
            m_bComplete = false;
            return *this;
        }
        uint32_t nValue = 0;
        for (size_t i = 0; i < nCount; ++i)
        {
            // Byte i lands in bits 8i to 8i+7; for example, bytes 0x34 0x12 give 0x1234, printed
            // as 4660. Callers ask for at most four bytes, which fits in 32 bits.
            nValue |= uint32_t(m_pPayload[nIndex + i]) << (8 * i);
        }
        m_strLine += pszLabel;
        std::string strDigits = std::to_string(nValue);
        if (strDigits.size() < static_cast<size_t>(nMinWidth))
        {
            // Zeros are padded on the left up to nMinWidth; for example, value 5 with width 2
            // prints "05", while 123 stays "123".
            m_strLine.append(static_cast<size_t>(nMinWidth) - strDigits.size(), '0');
        }
        m_strLine += strDigits;
        return *this;
    }

    // " Data:" and the data bytes from byte 3 on, as many as byte 2 says
    // and the payload holds, each followed by a blank.
    CPieces& Data()
    {
        // Byte 2 holds the data count, so it must be present, and the line must still be complete,
        // before anything is written.
        if (!Has(2))
        {
            m_bComplete = false;
            return *this;
        }
        m_strLine += " Data:";
        const size_t nEnd = 3 + size_t(m_pPayload[2]);
        // Both the count and the payload end bound the loop; for example, a count of 5 with length
        // 6 lists only bytes 3, 4 and 5.
        for (size_t i = 3; i < nEnd && i < m_nLength; ++i)
        {
            // The uint8_t is promoted to an integer, so each byte prints as a decimal number from
            // 0 to 255, not as a character.
            m_strLine += std::to_string(m_pPayload[i]);
            m_strLine += ' ';
        }
        return *this;
    }

    CPieces& Text(const char* pszText)
    {
        m_strLine += pszText;
        return *this;
    }

private:
    const uint8_t* m_pPayload;
    size_t m_nLength;
    std::string& m_strLine;
    bool m_bComplete = true;
};
}

bool CCANopenIndicationLine::IsCANopenIndication(uint16_t nCommand)
{
    switch (nCommand)
    {
    case CCorvexClientCAN::CANOPEN_SYNC:
    case CCorvexClientCAN::CANOPEN_EMCY:
    case CCorvexClientCAN::CANOPEN_PDO:
    case CCorvexClientCAN::CANOPEN_GUARD:
    case CCorvexClientCAN::CANOPEN_UNDEFINED:
        return true;
    default:
        return false;
    }
}

bool CCANopenIndicationLine::Append(uint16_t nCommand, const uint8_t* pPayload, size_t nLength, std::string& strLine)
{
    // CPieces appends straight into strLine by reference, so each chained call extends the
    // caller's string.
    CPieces oLine(pPayload, nLength, strLine);
    switch (nCommand)
    {
    case CCorvexClientCAN::CANOPEN_SYNC:
        // For a known command, the heading text is appended and true is returned even when the
        // payload is too short for any field.
        oLine.Text(" Sync Ind:").Number(" RC:", 0);
        return true;
    case CCorvexClientCAN::CANOPEN_EMCY:
        // The EMCY fields are: node at byte 0, error code at bytes 1 to 2, error register at byte
        // 3 and description at bytes 4 to 7, which is eight bytes in all.
        oLine.Text(" EMCY Ind:")
            .Number(" NodeID:", 0, 1, 2)
            .Number("  ErrorCode:", 1, 2)
            .Number("  ErrorReg:", 3)
            .Number("  ErrorDesc:", 4, 4);
        return true;
    case CCorvexClientCAN::CANOPEN_PDO:
        // For a PDO, Data reads the count at byte 2 right after PDOTyp at byte 1, and the data
        // bytes start at byte 3.
        oLine.Text("  PDO Ind:").Number(" NodeID:", 0, 1, 2).Number("   PDOTyp:", 1).Data();
        return true;
    case CCorvexClientCAN::CANOPEN_GUARD:
        oLine.Text(" Guard Ind:").Number(" NodeID:", 0, 1, 2).Number("  GuardTyp:", 1);
        return true;
    case CCorvexClientCAN::CANOPEN_UNDEFINED:
        oLine.Text(" Undef. Ind:").Number(" NodeID:", 0, 1, 2).Data();
        return true;
    default:
        return false;
    }
}

std::string CCANopenIndicationLine::Build(uint16_t nCommand, const uint8_t* pPayload, size_t nLength)
{
    std::ostringstream oTime;
    // The time format manipulator is applied to the stream before the current local time is
    // written, so the line starts with date, time and milliseconds.
    oTime << SetTimeFormat(CLudTime::FORMAT_DATE_TIME_MS) << CLudLocalTime::Now();
    std::string strLine = oTime.str();
    // Append's result is ignored, so an unknown command gives a line holding only the time.
    Append(nCommand, pPayload, nLength, strLine);
    return strLine;
}
