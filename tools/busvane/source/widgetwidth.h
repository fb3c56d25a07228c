// Fixed widths of labels and list boxes grown to the texts they show, so
// that no text is cut in the toolkit's font or in a longer translation.
//
// Notes: the layout gives some widgets a fixed pixel width, which holds
// their texts only in the font and language it was drawn for. The width
// given stays the least (a short text keeps the layout); a longer text
// widens the widget to the toolkit's own default width for it. Measuring
// needs the widget's font on the display, so it is created first when the
// widget is built before the application.
#pragma once

#include <fx.h>

// The label as wide as its text, at least its present width.
void WidenToText(FX::FXLabel* poLabel);

// The list box as wide as it needs to show its widest item, at least its
// present width. Call it after the items are in; the current item stays.
void WidenToItems(FX::FXListBox* poList);
