// Toolkit adapters and widgets that need an X display: the message channel
// carrying posts of a worker thread into the GUI thread while a modal dialog
// runs, and the colour list item drawn with a real font.
// Skipped without DISPLAY (scripts/test.sh provides one).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fxmessagechannel.h"
#include "ludcolorlist.h"
#include "testdisplay.h"

using namespace FX;

namespace
{
// One connected toolkit application per process; null without a display.
FXApp* DisplayApp()
{
    // The lambda runs only on the first call, so every test shares one FXApp. A failed display
    // open is kept as null, and later calls do not try again.
    static FXApp* s_poApp = [] {
        FXApp* poApp = new FXApp("display_test", "Ludrafen GmbH");
        return OpenTestDisplay(poApp, "display_test") ? poApp : nullptr;
    }();
    return s_poApp;
}

// Records every post it receives; ends the modal loop when all have come.
class CReceiver : public FXObject
{
    FXDECLARE(CReceiver)

public:
    enum
    {
        ID_POST = 1,
        ID_TIMEOUT,
    };

    CReceiver() = default;
    // Null data is recorded as "<null>", together with the selector type and whether the dialog
    // was modal at delivery. Once m_nExpected posts have come, onPost accepts the dialog, so
    // execute returns 1. m_poApp must be set before the first post arrives.
    long onPost(FXObject*, FXSelector sel, void* ptr)
    {
        m_oTexts.push_back(ptr != nullptr ? static_cast<const char*>(ptr) : "<null>");
        m_oTypes.push_back(FXSELTYPE(sel));
        m_bModalSeen = m_bModalSeen || m_poApp->isModal(m_poDialog);
        if (static_cast<int>(m_oTexts.size()) == m_nExpected && m_poDialog != nullptr)
        {
            m_poDialog->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
        }
        return 1;
    }
    // Cancelling makes execute return 0, so a lost post fails the result check instead of blocking
    // the test. This handler needs m_poDialog to be set.
    long onTimeout(FXObject*, FXSelector, void*)
    {
        m_poDialog->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
        return 1;
    }

    FXApp* m_poApp = nullptr;
    FXDialogBox* m_poDialog = nullptr;
    int m_nExpected = 0;
    bool m_bModalSeen = false;
    std::vector<std::string> m_oTexts;
    std::vector<FXuint> m_oTypes;
};

// Both selector types with ID_POST reach onPost, so the worker's alternating types meet one
// handler, and m_oTypes records which type each post came in.
FXDEFMAP(CReceiver) CReceiverMap[] = {
    FXMAPFUNC(SEL_IO_READ, CReceiver::ID_POST, CReceiver::onPost),
    FXMAPFUNC(SEL_COMMAND, CReceiver::ID_POST, CReceiver::onPost),
    FXMAPFUNC(SEL_TIMEOUT, CReceiver::ID_TIMEOUT, CReceiver::onTimeout),
};
FXIMPLEMENT(CReceiver, FXObject, CReceiverMap, ARRAYNUMBER(CReceiverMap))

TEST(MessageChannel, EveryPostOfAWorkerArrivesOnceInOrderWhileADialogRuns)
{
    REQUIRE_TEST_DISPLAY(DisplayApp());
    FXApp* poApp = DisplayApp();
    FXDialogBox oDialog(poApp, "channel test");
    CReceiver oReceiver;
    oReceiver.m_poApp = poApp;
    oReceiver.m_poDialog = &oDialog;
    const int nPosts = 500;
    oReceiver.m_nExpected = nPosts;
    // The text is sent with its terminator (size + 1), and the header comment says the channel
    // copies it, so strText can end right after each call.
    FXMessageChannel oChannel(poApp);
    ASSERT_TRUE(oChannel.IsOpen());
    // Posts from a worker thread, with text data that the channel copies.
    std::thread oWorker([&oChannel, &oReceiver, nPosts] {
        for (int i = 0; i < nPosts; ++i)
        {
            const std::string strText = "post " + std::to_string(i);
            const FXuint nType = (i % 2) == 0 ? SEL_IO_READ : SEL_COMMAND;
            oChannel.message(&oReceiver, FXSEL(nType, CReceiver::ID_POST), strText.c_str(),
                             static_cast<FXint>(strText.size() + 1));
        }
    });
    // The timeout is added before execute so that it can fire inside the modal loop. It is removed
    // afterwards because the posts may have finished first.
    poApp->addTimeout(&oReceiver, CReceiver::ID_TIMEOUT, 30000);
    oDialog.create();
    // execute runs a modal loop on this thread, and the worker's posts are dispatched inside it,
    // which is what m_bModalSeen records.
    const FXuint nResult = oDialog.execute(PLACEMENT_SCREEN);
    poApp->removeTimeout(&oReceiver, CReceiver::ID_TIMEOUT);
    oWorker.join();
    EXPECT_EQ(nResult, 1u) << "the posts did not all arrive within 30 s";
    EXPECT_TRUE(oReceiver.m_bModalSeen);
    // This is an ASSERT, so a short vector stops the test before the loop indexes past its end.
    ASSERT_EQ(static_cast<int>(oReceiver.m_oTexts.size()), nPosts);
    for (int i = 0; i < nPosts; ++i)
    {
        EXPECT_EQ(oReceiver.m_oTexts[i], "post " + std::to_string(i));
        EXPECT_EQ(oReceiver.m_oTypes[i], (i % 2) == 0 ? static_cast<FXuint>(SEL_IO_READ)
                                                        : static_cast<FXuint>(SEL_COMMAND));
    }
}

// Here, data of size 4 with a null pointer is refused and sends nothing, while a post with no data
// arrives with a null pointer. The "late" post is still undelivered when the channel is destroyed,
// and the second runWhileEvents shows it never arrives.
TEST(MessageChannel, PostWithoutDataArrivesWithNullAndDeletedChannelDropsItsPosts)
{
    REQUIRE_TEST_DISPLAY(DisplayApp());
    FXApp* poApp = DisplayApp();
    CReceiver oReceiver;
    oReceiver.m_poApp = poApp;
    {
        FXMessageChannel oChannel(poApp);
        EXPECT_FALSE(oChannel.message(&oReceiver, FXSEL(SEL_COMMAND, CReceiver::ID_POST), nullptr, 4));
        EXPECT_TRUE(oChannel.message(&oReceiver, FXSEL(SEL_COMMAND, CReceiver::ID_POST)));
        poApp->runWhileEvents();
        ASSERT_EQ(oReceiver.m_oTexts.size(), 1u);
        EXPECT_EQ(oReceiver.m_oTexts[0], "<null>");
        oChannel.message(&oReceiver, FXSEL(SEL_COMMAND, CReceiver::ID_POST), "late", 5);
    }
    poApp->runWhileEvents();
    EXPECT_EQ(oReceiver.m_oTexts.size(), 1u);
}

// Gives the test access to the item's drawing.
class CDrawnItem : public LudColorItem
{
public:
    // The using declarations make the item's protected draw and hitItem callable from the test.
    CDrawnItem(const FXString& strText, FXColor nColor) : LudColorItem(strText, nColor) {}
    using LudColorItem::draw;
    using LudColorItem::hitItem;
};

// Going by the checks, the width is the text width plus 34, or 30 for an empty text. The height is
// the font height plus 4, but at least 16.
TEST(ColorItemOnDisplay, RowIsFilledWithItsColourAndTextStarts31PixelsIn)
{
    REQUIRE_TEST_DISPLAY(DisplayApp());
    FXApp* poApp = DisplayApp();
    FXMainWindow oWindow(poApp, "colour list");
    LudColorList* poList = new LudColorList(&oWindow);
    poList->setTextColor(FXRGB(0, 0, 0));
    oWindow.create();
    FXFont* poFont = poList->getFont();
    CDrawnItem oItem("Telegram 0x123", FXRGB(255, 255, 0));
    const FXint nTextWidth = poFont->getTextWidth("Telegram 0x123");
    const FXint nFontHeight = poFont->getFontHeight();
    EXPECT_EQ(oItem.getWidth(poList), nTextWidth + 34);
    EXPECT_EQ(oItem.getHeight(poList), nFontHeight <= 12 ? 16 : nFontHeight + 4);
    CDrawnItem oEmpty("", FXRGB(255, 255, 0));
    EXPECT_EQ(oEmpty.getWidth(poList), 30);
    EXPECT_EQ(oEmpty.getHeight(poList), 16);

    const FXint w = 200;
    const FXint h = oItem.getHeight(poList);
    // IMAGE_KEEP keeps the pixel buffer on the client side, so restore can read the drawn result
    // back for getPixel.
    FXImage oImage(poApp, nullptr, IMAGE_KEEP | IMAGE_SHMI | IMAGE_SHMP, w, h);
    oImage.create();
    {
        FXDCWindow oDC(&oImage);
        oDC.setForeground(FXRGB(255, 255, 255));
        oDC.fillRectangle(0, 0, w, h);
        oItem.draw(poList, oDC, 0, 0, w, h);
    }
    oImage.restore();
    auto IsBlack = [&oImage](FXint x, FXint y) {
        const FXColor c = oImage.getPixel(x, y);
        return FXREDVAL(c) < 100 && FXGREENVAL(c) < 100 && FXBLUEVAL(c) < 100;
    };
    // FXRGB puts red in the low byte, so yellow (255, 255, 0) has 0x00FFFF as its low 24 bits.
    auto IsYellow = [&oImage](FXint x, FXint y) { return (oImage.getPixel(x, y) & 0xFFFFFF) == 0x00FFFF; };
    // Yellow in opposite corners shows that the whole row over the white background is filled, not
    // only the text area.
    EXPECT_TRUE(IsYellow(0, 0));
    EXPECT_TRUE(IsYellow(w - 1, h - 1));
    EXPECT_TRUE(IsYellow(3 + 12, h / 2));  // the swatch
    // There must be no dark pixel left of x = 31 and more than 20 to its right, so the text starts
    // at 31.
    int nBlackBefore31 = 0;
    int nBlackAfter31 = 0;
    for (FXint y = 0; y < h; ++y)
    {
        for (FXint x = 0; x < w; ++x)
        {
            (x < 31 ? nBlackBefore31 : nBlackAfter31) += IsBlack(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(nBlackBefore31, 0);
    EXPECT_GT(nBlackAfter31, 20);
    // In these checks, hitItem gives 1 inside the swatch, 2 on the text and 0 at x = 29, between
    // the two.
    EXPECT_EQ(oItem.hitItem(poList, 10, (h - 8) / 2 + 1), 1);
    EXPECT_EQ(oItem.hitItem(poList, 40, h / 2), 2);
    EXPECT_EQ(oItem.hitItem(poList, 29, 0), 0);
}
}

namespace
{
// MeasureText must equal getTextWidth for a fixed and a proportional font, including the empty
// text and texts with non-ASCII bytes at different positions. The mono font comes again last, so a
// result that depended on the font measured before would show up as a mismatch.
TEST(ColorItemOnDisplay, TextWidthEqualsTheFontsMeasureInFixedAndProportionalFonts)
{
    REQUIRE_TEST_DISPLAY(DisplayApp());
    FXApp* poApp = DisplayApp();
    FXFont oMono(poApp, "courier", 10, FXFont::Bold);
    FXFont oProportional(poApp, "helvetica", 10);
    oMono.create();
    oProportional.create();
    // Non-ASCII bytes at the start, inside and after the first eight bytes, and at the very end.
    const char* const apszTexts[] = {"14.12.2026 14:13:02.924      1972 (0x07b4) :  0xb4 ", "iiiiWWWW", "",
                                     "Verbindung zum Corvex-Gerät getrennt.", "Ärger", "0123456Ä", "01234567Ä",
                                     "0123456789abcdefghijklmnoÖ"};
    for (FXFont* poFont : {&oMono, &oProportional, &oMono})
    {
        for (const char* pszText : apszTexts)
        {
            EXPECT_EQ(LudColorItem::MeasureText(poFont, pszText), poFont->getTextWidth(pszText))
                << poFont->getName().text() << ": " << pszText;
        }
    }
}
}  // namespace
