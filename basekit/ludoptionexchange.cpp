// Settings in an ini file: file-name resolution, the exchange operations and
// the typed exchange helpers.
#include "ludoptionexchange.h"

#include <cstring>

#include "ludpath.h"
#include "ludstring.h"

CLudOptionExchange::CLudOptionExchange() = default;

CLudOptionExchange::CLudOptionExchange(const char* pszFileName, int nLocation)
{
    const std::string strName = pszFileName != nullptr && *pszFileName != '\0' ? pszFileName : "Konfig.ini";
    // Any nLocation other than the two directory values, LOCATION_AS_GIVEN included, keeps the
    // name exactly as chosen above, relative or not.
    switch (nLocation)
    {
    case LOCATION_PROGRAM_DIRECTORY:
        // CombinePath resolves leading "./" and "../" against the base: "../cfg/a.ini" with the
        // executable in "/opt/app/bin/" becomes "/opt/app/cfg/a.ini".
        m_strFileName = CombinePath(strName, GetBaseDirectory(LUD_LOCATION_MODULE_DIRECTORY));
        break;
    case LOCATION_WORKING_DIRECTORY:
        m_strFileName = CombinePath(strName, GetBaseDirectory(LUD_LOCATION_WORKING_DIRECTORY));
        break;
    default:
        m_strFileName = strName;
        break;
    }
}

CLudOptionExchange::~CLudOptionExchange() = default;

bool CLudOptionExchange::Exchange(int nMode)
{
    // The document gets this exchange and the mode, and DoExchange then moves the derived class's
    // fields through it in that mode.
    CLudIniDocument oDocument(this, nMode);
    DoExchange(oDocument);
    // Only a write pass that set a line saves; otherwise this returns true without touching the
    // file.
    if (oDocument.IsWriteMode() && oDocument.IsModified())
    {
        return oDocument.Save();
    }
    return true;
}

void CLudOptionExchange::OnExchange(CLudOptionTarget& oTarget)
{
    // Only an ini document is passed on; any other target, such as an option parser, is ignored.
    CLudIniDocument* poDocument = dynamic_cast<CLudIniDocument*>(&oTarget);
    if (poDocument != nullptr)
    {
        DoExchange(*poDocument);
    }
}

void CLudOptionExchange::DoExchange(CLudIniDocument& /*oDocument*/)
{
}

std::string CLudOptionExchange::GetValue(const char* pszSection, const char* pszKey, const char* pszDefault)
{
    CLudIniDocument oDocument(this, MODE_READ);
    // DoExchange runs before the lookup, so reading one value also refills every field that the
    // derived class reads in DoExchange.
    DoExchange(oDocument);
    std::string strValue;
    if (oDocument.Get(pszSection, pszKey, strValue))
    {
        return strValue;
    }
    return pszDefault != nullptr ? std::string(pszDefault) : std::string();
}

bool CLudOptionExchange::SetValue(const char* pszSection, const char* pszKey, const std::string& strValue)
{
    CLudIniDocument oDocument(this, MODE_WRITE);
    // Set runs before DoExchange, so a field that DoExchange writes under the same section and key
    // is set after this value.
    oDocument.Set(pszSection, pszKey, strValue);
    DoExchange(oDocument);
    if (oDocument.IsModified())
    {
        return oDocument.Save();
    }
    return true;
}

void CLudOptionExchange::GetSections(std::vector<std::string>& oSections)
{
    CLudIniDocument oDocument(this, MODE_READ);
    DoExchange(oDocument);
    oDocument.GetSections(oSections);
}

void CLudOptionExchange::GetKeys(const char* pszSection, std::vector<std::string>& oKeys)
{
    CLudIniDocument oDocument(this, MODE_READ);
    DoExchange(oDocument);
    oDocument.GetKeys(pszSection, oKeys);
}

namespace
{

// Read mode: the value becomes the default, then the stored text's value when
// the key is there and the text converts.
template <class T>
void ExchangeNumber(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, T& oValue,
                    const T& oDefault)
{
    if (oDocument.IsWriteMode())
    {
        oDocument.Set(pszSection, pszKey, ToString(oValue));
        return;
    }
    // The conversion lands in oRead, so a missing key or a text that does not convert leaves
    // oValue at the default.
    oValue = oDefault;
    std::string strText;
    T oRead{};
    if (oDocument.Get(pszSection, pszKey, strText) && FromString(oRead, strText))
    {
        oValue = oRead;
    }
}

} // namespace

void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, int32_t& nValue,
                   int32_t nDefault)
{
    ExchangeNumber(oDocument, pszSection, pszKey, nValue, nDefault);
}

void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, uint32_t& nValue,
                   uint32_t nDefault)
{
    ExchangeNumber(oDocument, pszSection, pszKey, nValue, nDefault);
}

void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, bool& bValue,
                   bool bDefault)
{
    // Stream extraction of a bool reads an integer and accepts only 0 and 1.
    ExchangeNumber(oDocument, pszSection, pszKey, bValue, bDefault);
}

void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, std::string& strValue,
                   const std::string& strDefault)
{
    if (oDocument.IsWriteMode())
    {
        Quote(strValue, true);
        oDocument.Set(pszSection, pszKey, strValue);
        return;
    }
    // Copied first: the default may be the value itself.
    std::string strResult = strDefault;
    // StripQuotes runs only on stored text, so a default is returned with any quotes it holds.
    if (oDocument.Get(pszSection, pszKey, strResult))
    {
        StripQuotes(strResult);
    }
    strValue = strResult;
}

void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, char* pszBuffer,
                   std::size_t nBufferSize, const char* pszDefault)
{
    // A null or zero-sized buffer is left as it is in both modes, and the document is neither read
    // nor set.
    if (pszBuffer == nullptr || nBufferSize == 0)
    {
        return;
    }
    if (oDocument.IsWriteMode())
    {
        // strnlen stops at the buffer's end, so a buffer with no terminator is written as all
        // nBufferSize bytes.
        std::string strText(pszBuffer, ::strnlen(pszBuffer, nBufferSize));
        Quote(strText, true);
        oDocument.Set(pszSection, pszKey, strText);
        return;
    }
    std::string strResult = pszDefault != nullptr ? pszDefault : "";
    std::string strText;
    if (oDocument.Get(pszSection, pszKey, strText))
    {
        StripQuotes(strText);
        // The text, after its quotes are stripped, needs one byte more for the terminator: with
        // nBufferSize 8 a 7-character value fits, an 8-character one keeps the default.
        if (strText.size() < nBufferSize)
        {
            strResult = strText;
        }
    }
    FromString(pszBuffer, nBufferSize, strResult);
}
