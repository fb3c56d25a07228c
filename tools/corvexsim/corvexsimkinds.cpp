// Stand-in gateway: analog READ and scripted replies of the I2C, SPI and
// flash programmer kinds.
#include "corvexsimkinds.h"

#include <deque>
#include <map>
#include <mutex>

#include "corvexsim.h"
#include "corvexsimrequestlog.h"

namespace
{
// Pairs a command word with the name GetCommandName returns for it.
struct SWordName
{
    uint16_t nWord;
    const char* pszName;
};

// The high byte of each word is the device type it belongs to, and GetCommandWords filters on
// exactly that: 0x730 >> 8 is 7 (DEVICE_TYPE_AD) and 0x314 >> 8 is 3 (DEVICE_TYPE_SPI). Names may
// repeat across words, as 0x730 and 0x110 are both "READ".
const SWordName kWords[] = {
    {0x730, "READ"},
    {0x104, "RESET"},           {0x107, "SET GLOBALS"},  {0x108, "GET GLOBALS"},
    {0x110, "READ"},            {0x111, "WRITE"},        {0x112, "READ EEPROM"},
    {0x113, "WRITE EEPROM"},    {0x114, "SEQUENCE"},     {0x115, "RAW_START"},
    {0x116, "RAW_SEND"},        {0x117, "RAW_GET"},      {0x118, "RAW_STOP"},
    {0x119, "WRITE EEPROM EX"},
    {0x303, "DATA REQ"},        {0x307, "SET_GLOBALS"},  {0x308, "GET_GLOBALS"},
    {0x314, "SEQUENCE REQ"},
    {0x920, "RENESAS INIT"},    {0x921, "RENESAS CheckID"}, {0x922, "RENESAS SetBaudrate"},
    {0x923, "RENESAS READ"},    {0x924, "RENESAS ERASE ALL"}, {0x925, "RENESAS WRITE"},
    {0x926, "RENESAS GET VERSION"}, {0x927, "RENESAS COMPLETE"}, {0x928, "RENESAS VERIFY CHECK"},
    {0x929, "RENESAS BLOCK ERASE"},
};
}  // namespace

// Scripted answers shared by every handler that one CCorvexSimKinds registers; each member is read
// and written only under m_oMutex.
class CCorvexSimKinds::CState
{
public:
    // Chooses in a fixed order: the oldest queued reply for the word, else its standing reply,
    // else a default-constructed reply. Only the default path adds analog data, so a queued or
    // standing reply for WORD_AD_READ hides the analog values.
    void Answer(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        auto itQueue = m_oQueued.find(oRequest.m_nCommand);
        if (itQueue != m_oQueued.end() && !itQueue->second.empty())
        {
            oReply = itQueue->second.front();
            itQueue->second.pop_front();
            return;
        }
        auto itStanding = m_oStanding.find(oRequest.m_nCommand);
        if (itStanding != m_oStanding.end())
        {
            oReply = itStanding->second;
            return;
        }
        oReply = CCorvexSimReply();
        if (oRequest.m_nCommand == WORD_AD_READ)
        {
            // Each channel becomes four bytes, low byte first: 0x01020304 gives 04 03 02 01, so
            // two channels make an 8-byte reply and no channels an empty one.
            for (const uint32_t nValue : m_oAnalog)
            {
                for (int i = 0; i < 4; ++i)
                {
                    oReply.m_strData.push_back(static_cast<char>((nValue >> (8 * i)) & 0xFF));
                }
            }
        }
    }

    mutable std::mutex m_oMutex;
    std::vector<uint32_t> m_oAnalog;
    std::map<uint16_t, CCorvexSimReply> m_oStanding;
    // Keyed by command word; a deque stays in the map once emptied, and an empty one falls through
    // to the standing reply.
    std::map<uint16_t, std::deque<CCorvexSimReply>> m_oQueued;
};

bool CCorvexSimKinds::IsKind(int32_t nDeviceType)
{
    return nDeviceType == DEVICE_TYPE_I2C || nDeviceType == DEVICE_TYPE_SPI || nDeviceType == DEVICE_TYPE_AD ||
           nDeviceType == DEVICE_TYPE_RENESAS;
}

std::vector<uint16_t> CCorvexSimKinds::GetCommandWords(int32_t nDeviceType)
{
    std::vector<uint16_t> oWords;
    if (IsKind(nDeviceType))
    {
        for (const SWordName& oWord : kWords)
        {
            // Matching the high byte against the type keeps the list in table order, so 0x110
            // comes before 0x111 for an I2C sim.
            if ((oWord.nWord >> 8) == nDeviceType)
            {
                oWords.push_back(oWord.nWord);
            }
        }
    }
    return oWords;
}

const char* CCorvexSimKinds::GetCommandName(uint16_t nCommand)
{
    // First match wins; the table has no duplicate words, so the order does not matter here.
    for (const SWordName& oWord : kWords)
    {
        if (oWord.nWord == nCommand)
        {
            return oWord.pszName;
        }
    }
    return "";
}

CCorvexSimReply CCorvexSimKinds::MakeReply(uint8_t nReturn, const std::string& strData)
{
    CCorvexSimReply oReply;
    oReply.m_nReturn = nReturn;
    oReply.m_strData = strData;
    return oReply;
}

CCorvexSimKinds::CCorvexSimKinds(CCorvexSim& oSim)
    : m_nDeviceType(oSim.GetDeviceType()), m_poState(std::make_shared<CState>())
{
    // A local copy lets the lambda capture the shared pointer by value rather than this, so each
    // handler holds its own reference to the state.
    const std::shared_ptr<CState> poState = m_poState;
    for (const uint16_t nWord : GetCommandWords(m_nDeviceType))
    {
        oSim.SetHandler(nWord, [poState](const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
                        { poState->Answer(oRequest, oReply); });
    }
}

CCorvexSimKinds::~CCorvexSimKinds() = default;

void CCorvexSimKinds::SetAnalogValues(const std::vector<uint32_t>& oValues)
{
    // Same mutex as Answer, so a request in flight sees either the whole old list or the whole new
    // one.
    std::lock_guard<std::mutex> oGuard(m_poState->m_oMutex);
    m_poState->m_oAnalog = oValues;
}

std::vector<uint32_t> CCorvexSimKinds::GetAnalogValues() const
{
    std::lock_guard<std::mutex> oGuard(m_poState->m_oMutex);
    return m_poState->m_oAnalog;
}

void CCorvexSimKinds::SetReply(uint16_t nCommand, const CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_poState->m_oMutex);
    m_poState->m_oStanding[nCommand] = oReply;
}

void CCorvexSimKinds::QueueReply(uint16_t nCommand, const CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_poState->m_oMutex);
    m_poState->m_oQueued[nCommand].push_back(oReply);
}

void CCorvexSimKinds::ClearReplies()
{
    std::lock_guard<std::mutex> oGuard(m_poState->m_oMutex);
    // Only the scripts go; m_oAnalog is left as it was, so an AD READ afterwards answers with the
    // analog values again.
    m_poState->m_oStanding.clear();
    m_poState->m_oQueued.clear();
}
