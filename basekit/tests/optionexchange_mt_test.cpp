// The ini document reports a failed save on its trace channel; the capturing
// trace server writes on its own thread, hence a threaded test.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "capturetraceserver.h"
#include "file_test_dir.h"
#include "ludoptionexchange.h"

TEST(OptionExchangeTrace, FailedSaveIsTracedAsError)
{
    CFileTestDir oDir;
    ASSERT_TRUE(oDir.IsValid());
    const std::string strFile = oDir.Path("missing/settings.ini");

    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR | CLudTrace::WARNING);
    CPublishedServer oPublished(oServer);

    CLudOptionExchange oExchange(strFile.c_str(), CLudOptionExchange::LOCATION_AS_GIVEN);
    EXPECT_FALSE(oExchange.SetValue("A", "k", "1"));

    const auto oLines = oServer.WaitForLines(1);
    ASSERT_EQ(1u, oLines.size());
    EXPECT_EQ(CLudTrace::ERROR, oLines[0].m_nLevel);
    EXPECT_NE(std::string::npos, oLines[0].m_strSource.find("CLudIniDocument")) << oLines[0].m_strSource;
    EXPECT_EQ("Ini-Datei " + strFile + " konnte nicht gespeichert werden: No such file or directory",
              oLines[0].m_strText);
}
