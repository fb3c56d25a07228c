// The own widgets driven by toolkit messages, without a display: number
// field, value list box and colour list.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <algorithm>

#include "fxlistboxex.h"
#include "fxtextfieldwb.h"
#include "ludcolorlist.h"

using namespace FX;

namespace
{
// One toolkit application per process; widgets are built but never created.
FXMainWindow* Parent()
{
    // These function-local statics are built on the first call and never freed, so every test in
    // the process shares one application and one parent window.
    static FXApp* s_poApp = new FXApp("widgets_test", "Ludrafen GmbH");
    static FXMainWindow* s_poWindow = new FXMainWindow(s_poApp, "widgets");
    return s_poWindow;
}

// Deletes the widget when the test ends, so widgets do not pile up under the shared parent. p is
// public so helpers such as Text can take the raw pointer.
template <class T>
struct Owned
{
    T* p;
    ~Owned() { delete p; }
    T* operator->() const { return p; }
};

std::string Text(FXTextField* poField)
{
    // Copied into a std::string so that EXPECT_EQ compares characters rather than pointers.
    return poField->getText().text();
}

// A new field starts in base 16. ID_SETINTVALUE writes the value as FormatInt does: 255 becomes
// "0xff", 0x80000000 keeps its top bit, and after SetBase(10) 255 becomes "255".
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

// ID_GETINTVALUE returns 1 and reads "0xffffffff" as -1. ID_GETREALVALUE reads the same text
// unsigned, as 4294967295.0. After SetBase(10), "-42" is read signed.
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

// For ID_SETREALVALUE the base serves as the precision and no prefix is written, so 1.5 shows as
// "1.5" in base 10.
TEST(TextFieldWB, SetRealValueUsesTheBaseAsPrecisionWithoutPrefix)
{
    Owned<FXTextFieldWB> oField{new FXTextFieldWB(Parent(), 10)};
    oField->SetBase(10);
    FXdouble dValue = 1.5;
    oField->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETREALVALUE), &dValue);
    EXPECT_EQ(Text(oField.p), "1.5");
}

// With TEXTFIELD_INTEGER the field answers SEL_VERIFY with the number check for its current base.
// The answer 0 lets the text in.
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
    // As in IsAcceptable, the first verify turns base 8 into 10, so "89" passes and GetBase then
    // returns 10.
    oField->SetBase(8);
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>("89")), 0);
    EXPECT_EQ(oField->GetBase(), 10);
}

// After SetLimit(0xFF), verify applies the limit check in either base. Signs are refused, and
// 0x100 and 256 both exceed the limit.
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

// Without TEXTFIELD_INTEGER, verify falls through to the toolkit check, which takes any text, and
// the base is not touched.
TEST(TextFieldWB, PlainFieldKeepsTheToolkitCheck)
{
    Owned<FXTextFieldWB> oField{new FXTextFieldWB(Parent(), 10)};
    EXPECT_EQ(oField->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>("any text 0x1G")), 0);
    EXPECT_EQ(oField->GetBase(), 16);
}

struct ListBoxExTest : ::testing::Test
{
    // Each test gets a fresh, empty box from the fixture, and Owned deletes it afterwards.
    Owned<FXListBoxEx> oBox{new FXListBoxEx(Parent())};
};

// FindValue compares whole stored values, never the shown text, so "50" matches nothing. With two
// items of value "500", the current item wins when it matches (2); otherwise the upper match wins
// (1). An empty box gives -1.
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
    // ID_SETSTRINGVALUE selects the item whose value equals the string and returns 1. A value no
    // item has, such as "gamma", leaves the current item as it was.
    EXPECT_EQ(oBox->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &strValue), 1);
    EXPECT_EQ(oBox->getCurrentItem(), 1);
    strValue = "gamma";
    oBox->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &strValue);
    EXPECT_EQ(oBox->getCurrentItem(), 1);
    FXString strRead = "untouched";
    // The current item's value, not its shown text, is written into the FXString.
    EXPECT_EQ(oBox->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE), &strRead), 1);
    EXPECT_STREQ(strRead.text(), "beta");
    EXPECT_STREQ(oBox->GetCurrentValue().text(), "beta");
}

TEST_F(ListBoxExTest, ReadingWithoutCurrentItemLeavesTheTargetText)
{
    // With no current item, ID_GETSTRINGVALUE leaves the target as it was and GetCurrentValue
    // returns an empty string.
    FXString strRead = "untouched";
    oBox->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE), &strRead);
    EXPECT_STREQ(strRead.text(), "untouched");
    EXPECT_STREQ(oBox->GetCurrentValue().text(), "");
}

// An item added with the plain appendItem carries user data the box did not allocate. The box must
// tell it apart from its own value items, read no value from it and not free it.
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
    // Each test gets a fresh, empty colour list from the fixture.
    Owned<LudColorList> oList{new LudColorList(Parent())};
};

// insertItem returns the new item's index. Inserting three items each at index 0 leaves them last
// first, and each keeps its own colour.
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

// Items added through the base class FXList::appendItem are still LudColorItem, with the colour
// opaque black (alpha 255). prependItem returns 0, appendItem returns the last index, and
// setItemColor changes only the item it names.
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

// fillItems pairs the i-th text with the i-th colour up to the null entry and returns how many
// items it added. A null text array adds nothing and returns 0.
TEST_F(ColorListTest, FillItemsPairsTextsWithColours)
{
    const FXchar* apszTexts[] = {"a", "b", nullptr};
    const FXColor anColors[] = {FXRGB(10, 0, 0), FXRGB(20, 0, 0)};
    EXPECT_EQ(oList->fillItems(apszTexts, anColors), 2);
    EXPECT_EQ(oList->getItemColor(1), FXRGB(20, 0, 0));
    EXPECT_EQ(oList->fillItems(static_cast<const FXchar**>(nullptr), anColors), 0);
    EXPECT_EQ(oList->getNumItems(), 2);
}

// An index outside 0..count-1 ends the program with a message naming setItemData or getItemData.
// Both index 1 in a one-item list and index -1 do this.
TEST_F(ColorListTest, ColourOfAMissingItemEndsTheProgram)
{
    oList->appendItem("only", FXRGB(1, 1, 1));
    EXPECT_DEATH(oList->setItemColor(1, 0), "LudColorList::setItemData: index out of range.");
    EXPECT_DEATH(oList->getItemColor(-1), "LudColorList::getItemData: index out of range.");
}

// The list as "text" of every row, top first.
std::vector<std::string> Rows(LudColorList* poList)
{
    std::vector<std::string> oRows;
    for (FXint i = 0; i < poList->getNumItems(); ++i)
    {
        oRows.push_back(poList->getItemText(i).text());
    }
    return oRows;
}

// PrependRows puts the given rows on top in their given order, trims from the bottom so at most
// nMax remain, and returns the new count. For example, ["c","b","a"] with ["e","d"] and limit 3
// gives ["e","d","c"]. A limit below the current count trims even with no new rows, and limit 0
// empties the list.
TEST_F(ColorListTest, PrependRowsPutsNewRowsOnTopAndTrimsTheBottom)
{
    struct Case
    {
        const char* pszName;
        std::vector<std::string> oBefore;
        std::vector<std::string> oNew;  // top first
        FXint nMax;
        std::vector<std::string> oAfter;
    };
    const Case kCases[] = {
        {"into an empty list", {}, {"c", "b", "a"}, 10, {"c", "b", "a"}},
        {"below the limit", {"b", "a"}, {"d", "c"}, 10, {"d", "c", "b", "a"}},
        {"at the limit the oldest go", {"c", "b", "a"}, {"e", "d"}, 3, {"e", "d", "c"}},
        {"more new rows than the limit", {"b", "a"}, {"f", "e", "d", "c"}, 3, {"f", "e", "d"}},
        {"a lowered limit without new rows", {"d", "c", "b", "a"}, {}, 2, {"d", "c"}},
        {"limit 0 empties the list", {"b", "a"}, {"c"}, 0, {}},
        {"nothing new, room left", {"a"}, {}, 5, {"a"}},
    };
    for (const Case& c : kCases)
    {
        // Each case builds its own list so the cases share no rows.
        Owned<LudColorList> oRows{new LudColorList(Parent())};
        for (const std::string& strRow : c.oBefore)
        {
            oRows->appendItem(strRow.c_str(), FXRGB(0, 0, 1));
        }
        std::vector<LudColorRow> oNew;
        for (const std::string& strRow : c.oNew)
        {
            // LudColorRow takes a pointer and an explicit length, and the strings in c stay alive
            // for the whole call.
            oNew.push_back(LudColorRow{strRow.data(), static_cast<FXint>(strRow.size()), FXRGB(0, 0, 2)});
        }
        EXPECT_EQ(oRows->PrependRows(oNew.data(), static_cast<FXint>(oNew.size()), c.nMax),
                  static_cast<FXint>(c.oAfter.size()))
            << c.pszName;
        EXPECT_EQ(Rows(oRows.p), c.oAfter) << c.pszName;
        // New rows have colour (0,0,2) and old rows (0,0,1). Only the top min(new, after) rows can
        // be new: with four new rows and limit 3, all three rows shown are new.
        const size_t nNewShown = std::min(c.oNew.size(), c.oAfter.size());
        for (FXint i = 0; i < oRows->getNumItems(); ++i)
        {
            EXPECT_EQ(oRows->getItemColor(i), static_cast<size_t>(i) < nNewShown ? FXRGB(0, 0, 2) : FXRGB(0, 0, 1))
                << c.pszName << " row " << i;
        }
    }
}

// Rows "c","b","a" with "b" current and selected at index 1. One row put on top moves "b",
// together with its current and selected state, to index 2.
TEST_F(ColorListTest, PrependRowsMovesTheCurrentItemWithItsRowAndDropsItWithIt)
{
    for (const char* pszRow : {"c", "b", "a"})
    {
        oList->appendItem(pszRow, FXRGB(0, 0, 1));
    }
    oList->setCurrentItem(1);
    oList->selectItem(1);
    const LudColorRow aoRows[] = {{"d", 1, FXRGB(0, 0, 2)}};
    oList->PrependRows(aoRows, 1, 4);
    EXPECT_EQ(oList->getCurrentItem(), 2);
    EXPECT_TRUE(oList->isItemSelected(2));
    EXPECT_STREQ(oList->getItemText(2).text(), "b");
    // Two more rows push "b" off the bottom; the reused item comes back unselected.
    const LudColorRow aoMore[] = {{"f", 1, FXRGB(0, 0, 2)}, {"e", 1, FXRGB(0, 0, 2)}};
    oList->PrependRows(aoMore, 2, 3);
    // Limit 3 drops "c" and "b" from the bottom. The current item becomes -1 and no remaining row
    // is selected.
    EXPECT_EQ(Rows(oList.p), (std::vector<std::string>{"f", "e", "d"}));
    EXPECT_EQ(oList->getCurrentItem(), -1);
    for (FXint i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(oList->isItemSelected(i)) << i;
    }
}

// SetRow takes a length, so "new text" with length 3 stores "new". An index past the end ends the
// program, as the colour accessors do.
TEST_F(ColorListTest, SetRowReplacesTextAndColour)
{
    oList->appendItem("old", FXRGB(0, 0, 1));
    oList->SetRow(0, "new text", 3, FXRGB(0, 0, 3));
    EXPECT_STREQ(oList->getItemText(0).text(), "new");
    EXPECT_EQ(oList->getItemColor(0), FXRGB(0, 0, 3));
    EXPECT_DEATH(oList->SetRow(1, "x", 1, 0), "LudColorList::SetRow: index out of range.");
}
}
