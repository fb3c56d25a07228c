// The own widgets driven by toolkit messages, without a display: number
// field, value list box and colour list.
#include <gtest/gtest.h>

#include <string>

#include "fxlistboxex.h"
#include "fxtextfieldwb.h"
#include "ludcolorlist.h"

using namespace FX;

namespace
{
// One toolkit application per process; widgets are built but never created.
FXMainWindow* Parent()
{
    static FXApp* s_poApp = new FXApp("widgets_test", "Ludrafen GmbH");
    static FXMainWindow* s_poWindow = new FXMainWindow(s_poApp, "widgets");
    return s_poWindow;
}

template <class T>
struct Owned
{
    T* p;
    ~Owned() { delete p; }
    T* operator->() const { return p; }
};

std::string Text(FXTextField* poField)
{
    return poField->getText().text();
}

TEST(TextFieldWB, SetIntValueShowsHexWithPrefixOrDecimal)
{
    Owned<FXTextFieldWB> oField{new FXTextFieldWB(Parent(), 10)};
    EXPECT_EQ(oField->GetBase(), 16);
    FXint nValue = 255;
    oField->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &nValue);
    EXPECT_EQ(Text(oField.p), "0xff");
    nValue = static_cast<FXint>(0x80000000u);
    oField->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &nValue);
    EXPECT_EQ(Text(oField.p), "0x80000000");
    oField->SetBase(10);
    nValue = 255;
    oField->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &nValue);
    EXPECT_EQ(Text(oField.p), "255");
}

TEST(TextFieldWB, GetValuesReadTheTextInTheBase)
{
    Owned<FXTextFieldWB> oField{new FXTextFieldWB(Parent(), 10)};
    oField->setText("0xffffffff");
    FXint nValue = 0;
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &nValue), 1);
    EXPECT_EQ(nValue, -1);
    FXdouble dValue = 0;
    oField->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETREALVALUE), &dValue);
    EXPECT_EQ(dValue, 4294967295.0);
    oField->SetBase(10);
    oField->setText("-42");
    oField->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &nValue);
    EXPECT_EQ(nValue, -42);
}

TEST(TextFieldWB, SetRealValueUsesTheBaseAsPrecisionWithoutPrefix)
{
    Owned<FXTextFieldWB> oField{new FXTextFieldWB(Parent(), 10)};
    oField->SetBase(10);
    FXdouble dValue = 1.5;
    oField->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETREALVALUE), &dValue);
    EXPECT_EQ(Text(oField.p), "1.5");
}

TEST(TextFieldWB, IntegerFieldRefusesTextsOfAnotherBase)
{
    Owned<FXTextFieldWB> oField{new FXTextFieldWB(Parent(), 10, nullptr, 0, TEXTFIELD_INTEGER)};
    struct Case
    {
        int32_t nBase;
        const char* pszText;
        long nAnswer;  // 1 refuses
    };
    const Case kCases[] = {
        {16, " -0x1F ", 0}, {16, "0x1G", 1}, {16, "", 0}, {10, "12a", 1}, {10, "-12", 0}, {10, "0x1", 1},
    };
    for (const Case& c : kCases)
    {
        oField->SetBase(c.nBase);
        EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>(c.pszText)), c.nAnswer)
            << c.pszText;
    }
    oField->SetBase(8);
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>("89")), 0);
    EXPECT_EQ(oField->GetBase(), 10);
}

TEST(TextFieldWB, LimitedFieldRefusesSignsAndValuesAboveTheLimit)
{
    Owned<FXTextFieldWB> oField{new FXTextFieldWB(Parent(), 4, nullptr, 0, TEXTFIELD_INTEGER)};
    oField->SetLimit(0xFF);
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>("0xff")), 0);
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>("0x100")), 1);
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>("-0x1")), 1);
    oField->SetBase(10);
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>("255")), 0);
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>("256")), 1);
}

TEST(TextFieldWB, PlainFieldKeepsTheToolkitCheck)
{
    Owned<FXTextFieldWB> oField{new FXTextFieldWB(Parent(), 10)};
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>("any text 0x1G")), 0);
    EXPECT_EQ(oField->GetBase(), 16);
}

struct ListBoxExTest : ::testing::Test
{
    Owned<FXListBoxEx> oBox{new FXListBoxEx(Parent())};
};

TEST_F(ListBoxExTest, FindValuePrefersTheCurrentItemThenTheUpperOne)
{
    EXPECT_EQ(oBox->FindValue("500"), -1);  // empty box
    oBox->AppendValueItem("125 kBit/s", "125");
    oBox->AppendValueItem("500 kBit/s", "500");
    oBox->AppendValueItem("500 kBit/s again", "500");
    oBox->setCurrentItem(0);
    EXPECT_EQ(oBox->FindValue("500"), 1);
    oBox->setCurrentItem(2);
    EXPECT_EQ(oBox->FindValue("500"), 2);
    EXPECT_EQ(oBox->FindValue("50"), -1);
    EXPECT_EQ(oBox->FindValue("125 kBit/s"), -1);  // the shown text is no value
}

TEST_F(ListBoxExTest, StringValueMessagesSelectAndReadByValue)
{
    oBox->AppendValueItem("A", "alpha");
    oBox->AppendValueItem("B", "beta");
    oBox->setCurrentItem(0);
    FXString strValue = "beta";
    EXPECT_EQ(oBox->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &strValue), 1);
    EXPECT_EQ(oBox->getCurrentItem(), 1);
    strValue = "gamma";
    oBox->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &strValue);
    EXPECT_EQ(oBox->getCurrentItem(), 1);
    FXString strRead = "untouched";
    EXPECT_EQ(oBox->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE), &strRead), 1);
    EXPECT_STREQ(strRead.text(), "beta");
    EXPECT_STREQ(oBox->GetCurrentValue().text(), "beta");
}

TEST_F(ListBoxExTest, ReadingWithoutCurrentItemLeavesTheTargetText)
{
    FXString strRead = "untouched";
    oBox->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE), &strRead);
    EXPECT_STREQ(strRead.text(), "untouched");
    EXPECT_STREQ(oBox->GetCurrentValue().text(), "");
}

TEST_F(ListBoxExTest, ForeignUserDataIsNeitherReadNorFreed)
{
    static int s_nForeign = 7;
    oBox->appendItem("plain", nullptr, &s_nForeign);  // freeing this would crash under ASan
    oBox->AppendValueItem("valued", "v");
    oBox->setCurrentItem(0);
    EXPECT_STREQ(oBox->GetCurrentValue().text(), "");
    EXPECT_EQ(oBox->FindValue("v"), 1);
}

struct ColorListTest : ::testing::Test
{
    Owned<LudColorList> oList{new LudColorList(Parent())};
};

TEST_F(ColorListTest, InsertingAtTheTopReversesTheOrderAndKeepsColours)
{
    const FXColor anColors[] = {FXRGB(255, 0, 0), FXRGB(0, 255, 0), FXRGB(0, 0, 255)};
    const char* apszTexts[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(oList->insertItem(0, apszTexts[i], anColors[i]), 0);
    }
    ASSERT_EQ(oList->getNumItems(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(oList->getItemText(i).text(), apszTexts[2 - i]);
        EXPECT_EQ(oList->getItemColor(i), anColors[2 - i]);
    }
}

TEST_F(ColorListTest, ToolkitInsertsMakeOpaqueBlackColorItems)
{
    oList->FXList::appendItem("plain");
    ASSERT_NE(dynamic_cast<LudColorItem*>(oList->getItem(0)), nullptr);
    EXPECT_EQ(oList->getItemColor(0), FXRGBA(0, 0, 0, 255));
    EXPECT_EQ(oList->prependItem("top", FXRGB(1, 2, 3)), 0);
    EXPECT_EQ(oList->appendItem("bottom", FXRGB(4, 5, 6)), 2);
    oList->setItemColor(1, FXRGB(7, 8, 9));
    EXPECT_EQ(oList->getItemColor(0), FXRGB(1, 2, 3));
    EXPECT_EQ(oList->getItemColor(1), FXRGB(7, 8, 9));
    EXPECT_EQ(oList->getItemColor(2), FXRGB(4, 5, 6));
}

TEST_F(ColorListTest, FillItemsPairsTextsWithColours)
{
    const FXchar* apszTexts[] = {"a", "b", nullptr};
    const FXColor anColors[] = {FXRGB(10, 0, 0), FXRGB(20, 0, 0)};
    EXPECT_EQ(oList->fillItems(apszTexts, anColors), 2);
    EXPECT_EQ(oList->getItemColor(1), FXRGB(20, 0, 0));
    EXPECT_EQ(oList->fillItems(static_cast<const FXchar**>(nullptr), anColors), 0);
    EXPECT_EQ(oList->getNumItems(), 2);
}

TEST_F(ColorListTest, ColourOfAMissingItemEndsTheProgram)
{
    oList->appendItem("only", FXRGB(1, 1, 1));
    EXPECT_DEATH(oList->setItemColor(1, 0), "LudColorList::setItemData: index out of range.");
    EXPECT_DEATH(oList->getItemColor(-1), "LudColorList::getItemData: index out of range.");
}
}
