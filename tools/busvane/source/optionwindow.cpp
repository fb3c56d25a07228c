// Program option dialog.
#include "optionwindow.h"

#include "busvaneapp.h"
#include "busvaneicons.h"
#include "languageoption.h"
#include "ludnew.h"
#include "translation.h"

using namespace FX;

FXIMPLEMENT(COptionWindow, FXDialogBox, nullptr, 0)

COptionWindow::COptionWindow(FXWindow* poOwner)
    : FXDialogBox(poOwner, Translate("Program options"), DECOR_TITLE | DECOR_BORDER | DECOR_RESIZE)
{
    // The dialog owns the icon, and the destructor deletes it.
    m_poTabIcon = LUD_NEW FXGIFIcon(getApp(), BusvaneIcons::icon_language46x51);

    FXVerticalFrame* poContents = LUD_NEW FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y);
    FXHorizontalFrame* poFrame = LUD_NEW FXHorizontalFrame(poContents, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0,
                                                           0, 0, 0);
    FXVerticalFrame* poTabs = LUD_NEW FXVerticalFrame(poFrame, FRAME_SUNKEN | LAYOUT_FILL_Y | PACK_UNIFORM_WIDTH |
                                                                   PACK_UNIFORM_HEIGHT);
    // The switcher holds the pages, and the tab button sends it ID_OPEN_FIRST, which shows the
    // first and only page.
    FXSwitcher* poSwitcher = LUD_NEW FXSwitcher(poFrame, LAYOUT_FILL_X | LAYOUT_FILL_Y);
    // In the toolkit's convention, tab characters split the text into the button label, its
    // tooltip and its status-line help.
    LUD_NEW FXButton(poTabs, Translate("Language\tChange language\tChange program language."), m_poTabIcon,
                     poSwitcher, FXSwitcher::ID_OPEN_FIRST, FRAME_RAISED | ICON_ABOVE_TEXT | LAYOUT_FILL_X);

    FXVerticalFrame* poPage = LUD_NEW FXVerticalFrame(poSwitcher, LAYOUT_FILL_X | LAYOUT_FILL_Y);
    LUD_NEW FXLabel(poPage, Translate("Language settings"), nullptr, LAYOUT_LEFT);
    LUD_NEW FXHorizontalSeparator(poPage, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* poRow = LUD_NEW FXHorizontalFrame(poPage, LAYOUT_FILL_X);
    LUD_NEW FXLabel(poRow, Translate("Language"), nullptr, LAYOUT_CENTER_Y);
    m_poLanguageList = LUD_NEW FXListBox(poRow, nullptr, 0, FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL |
                                                               LAYOUT_FILL_X);
    // The item order must match CLanguageOption::EEntry: the constructor selects an item by the
    // entry value, and StoreLanguage maps the current index back through LocaleForEntry.
    m_poLanguageList->appendItem(Translate("System default"));
    m_poLanguageList->appendItem(Translate("English"));
    m_poLanguageList->appendItem(Translate("German"));
    m_poLanguageList->setNumVisible(3);

    LUD_NEW FXHorizontalSeparator(poContents, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* poButtons = LUD_NEW FXHorizontalFrame(poContents, LAYOUT_FILL_X | PACK_UNIFORM_WIDTH);
    // Both buttons send the dialog's own ID_CANCEL or ID_ACCEPT, which ends a modal run with 0 or
    // 1; Accept is the default button, so Enter accepts. Cancel is packed to the right first, so
    // it ends up rightmost.
    LUD_NEW FXButton(poButtons, Translate("&Cancel"), nullptr, this, ID_CANCEL,
                     FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0, 0, 20, 20, 2, 2);
    LUD_NEW FXButton(poButtons, Translate("&Accept"), nullptr, this, ID_ACCEPT,
                     BUTTON_DEFAULT | BUTTON_INITIAL | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0, 0, 20, 20,
                     2, 2);

    // Without settings, the empty locale is passed, and that entry is selected.
    const CBusvaneSettings* poSettings = GetSettings();
    const CLanguageOption::EEntry eEntry =
        CLanguageOption::EntryForLocale(poSettings != nullptr ? poSettings->m_strLocale : std::string());
    m_poLanguageList->setCurrentItem(eEntry);
}

COptionWindow::~COptionWindow()
{
    delete m_poTabIcon;
}

CBusvaneSettings* COptionWindow::GetSettings() const
{
    // This is null when the toolkit's application object is not a CBusvaneApp; callers check for
    // that.
    return dynamic_cast<CBusvaneApp*>(getApp());
}

void COptionWindow::StoreLanguage()
{
    CBusvaneSettings* poSettings = GetSettings();
    if (poSettings != nullptr)
    {
        // The stored locale comes from the list index, so it follows the item order set in the
        // constructor. Without settings, nothing is stored.
        poSettings->SetLocale(CLanguageOption::LocaleForEntry(m_poLanguageList->getCurrentItem()).c_str());
    }
}
