#pragma once

class wxToolBar;

// Tool tips of every tool bar of the program, on or off together. The
// switch applies to the tool bars that exist and to those that apply it
// when they are made or change a tip.
void ShowToolBarTooltips(bool bShow);
bool AreToolBarTooltipsShown();
void ApplyToolBarTooltips(wxToolBar* toolBar);
// How many widgets of the tool bar's items would show a tip now.
int CountShownToolBarTips(wxToolBar* toolBar);
// Takes the tips of the tool bar's items off the screen and keeps them off
// until ApplyToolBarTooltips: a command started from a tool runs without
// the tip of its button.
void HideToolBarTooltips(wxToolBar* toolBar);
