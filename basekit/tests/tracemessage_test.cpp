// Trace entries, their line text and the level names.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "ludtracemessage.h"

TEST(LudLevelNames, KnownAndUnknownLevels)
{
    struct Case
    {
        int32_t nLevel;
        const char* pszName;
    };
    // Each defined level bit maps to its name. Any other value, negative ones included, gives the
    // not-found text followed by the code.
    const Case kCases[] = {
        {0, "NONE"},     {0x20, "DEBUG3"},  {0x10, "DEBUG2"}, {0x08, "DEBUG"},
        {0x01, "ERROR"}, {0x02, "WARNING"}, {0x04, "INFO"},
        {3, "Eintrag nicht gefunden, Code = 3"},
        {-7, "Eintrag nicht gefunden, Code = -7"},
    };
    for (const Case& c : kCases)
    {
        const std::string strName = g_oLevelNames.GetName(c.nLevel);
        EXPECT_EQ(strName, c.pszName);
        // The name must carry no embedded NUL, or it would compare unequal to the expected C
        // string.
        EXPECT_EQ(strName.find('\0'), std::string::npos);
    }
}

TEST(LudTraceMessage, FormatJoinsTimeLevelSourceAndText)
{
    const CLudTraceMessage oEntry(0x01, 7, "abc");
    std::ostringstream oTime;
    oTime << oEntry.GetTime();
    // Format joins the time, the level name, the source and the text, with the given separator
    // between each pair.
    const std::string strLine = oEntry.Format("Dev1/CLudTCPIPBase", ' ');
    EXPECT_EQ(strLine, oTime.str() + " ERROR Dev1/CLudTCPIPBase abc");
    // The time stamp has the shape day.month.year hour:minute:second.millisecond, 23 characters in
    // all. Each '9' position must be a digit and every other position must not be.
    const std::string strShape = "99.99.9999 99:99:99.999";
    ASSERT_EQ(oTime.str().size(), strShape.size());
    for (size_t i = 0; i < strShape.size(); ++i)
    {
        EXPECT_EQ(strShape[i] == '9', isdigit(static_cast<unsigned char>(oTime.str()[i])) != 0) << oTime.str();
    }
    // An empty source still keeps its field, so two tabs follow each other.
    EXPECT_EQ(oEntry.Format("", '\t'), oTime.str() + "\tERROR\t\tabc");
    EXPECT_EQ(oEntry.GetSourceId(), 7);
    EXPECT_EQ(oEntry.GetLevel(), 1);
}

TEST(LudTraceMessage, NullTextKeepsText)
{
    // A null text given to the constructor gives an empty text.
    CLudTraceMessage oEntry(0x02, 1, nullptr);
    EXPECT_EQ(oEntry.GetText(), "");
    oEntry.Set(0x04, 2, "x");
    // Set with a null text keeps the previous text, but it still replaces the level and the
    // source.
    oEntry.Set(0x08, 3, nullptr);
    EXPECT_EQ(oEntry.GetText(), "x");
    EXPECT_EQ(oEntry.GetLevel(), 0x08);
    EXPECT_EQ(oEntry.GetSourceId(), 3);
}

TEST(LudTraceMessage, TimeIsLocalNow)
{
    const CLudLocalTime oBefore = CLudLocalTime::Now();
    const CLudTraceMessage oEntry(0x01, 1, "t");
    const CLudLocalTime oAfter = CLudLocalTime::Now();
    // The time stamp is taken in the constructor, so it lies between the two Now calls made around
    // it.
    EXPECT_LE(oBefore.GetMilliseconds(), oEntry.GetTime().GetMilliseconds());
    EXPECT_LE(oEntry.GetTime().GetMilliseconds(), oAfter.GetMilliseconds());
}
