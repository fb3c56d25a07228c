// Client of the digital input/output panel.
#include "digitalioclient.h"

#include <map>

#include "corvexerror.h"
#include "translate.h"


namespace
{
const std::map<int32_t, std::string>& DeviceTypeNames()
{
    // The table is built once, on the first call; C++ makes this initialization of a local static
    // thread-safe. It holds an entry for each type from FIRST to LAST, named by DeviceTypeString.
    static const std::map<int32_t, std::string> s_oNames = [] {
        std::map<int32_t, std::string> oNames;
        for (int32_t nType = CCorvexClientDIOCheck::FIRST_DEVICE_TYPE; nType <= CCorvexClientDIOCheck::LAST_DEVICE_TYPE;
             ++nType)
        {
            oNames[nType] = DeviceTypeString(nType);
        }
        return oNames;
    }();
    return s_oNames;
}
}  // namespace

CCorvexClientDIOCheck::CCorvexClientDIOCheck(int32_t nTimeout) : CCorvexClientAD(nTimeout) {}

// The shutdown runs here, in the derived destructor, before the base part of the object is
// destroyed.
CCorvexClientDIOCheck::~CCorvexClientDIOCheck()
{
    // The connection's threads must not reach a virtual of a part already gone.
    GetTCPIPConnection().Shutdown();
}

void CCorvexClientDIOCheck::SetName(const char* pszName)
{
    // Gives the trace object the same name as the base client.
    m_oTrace.SetName(pszName);
    CCorvexClientAD::SetName(pszName);
}

void CCorvexClientDIOCheck::SetDeviceType(int32_t nDeviceType)
{
    // A type outside 1 to 11 is ignored without any result, so the previous type stays.
    if (nDeviceType >= FIRST_DEVICE_TYPE && nDeviceType <= LAST_DEVICE_TYPE)
    {
        ChangeDeviceType(nDeviceType);
    }
}

const char* CCorvexClientDIOCheck::FindDeviceTypeName(int32_t nDeviceType)
{
    const std::map<int32_t, std::string>& oNames = DeviceTypeNames();
    const auto oFound = oNames.find(nDeviceType);
    // The returned pointer stays valid for the program's life, because the static map is never
    // changed after it is built.
    return oFound != oNames.end() ? oFound->second.c_str() : nullptr;
}

std::string CCorvexClientDIOCheck::GetDeviceTypeName() const
{
    const char* pszName = FindDeviceTypeName(GetDeviceType());
    return pszName != nullptr ? pszName : Translate("unknown device");
}

int32_t CCorvexClientDIOCheck::ReadAnalog(std::vector<uint32_t>& oValues)
{
    // A type other than DEVICE_AD sends no request. It returns RESULT_NO_ANALOG with the values
    // emptied, so callers never see stale readings.
    if (GetDeviceType() != DEVICE_AD)
    {
        oValues.clear();
        return RESULT_NO_ANALOG;
    }
    return CCorvexClientAD::ReadAnalog(oValues);
}
