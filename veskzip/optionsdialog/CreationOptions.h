#pragma once

#include <wx/panel.h>

class CVeskZipOptions;
class wxChoice;
class wxCommandEvent;
class wxRadioButton;
class wxStaticBox;

// The "Creation and Adding" page: how a new archive is named, and the
// method and level (or archiving plan) of added files.
class CCreationOptions : public wxPanel
{
public:
    // Creates the page and loads it from the options.
    CCreationOptions(wxWindow* parent, CVeskZipOptions& options);

    // Reads the page into the options; rebuilds the plan map when a plan is chosen.
    void SaveOptions();
    // Refills the level list for a method index and selects its default.
    void FillLevelCombo(int nMethod);

    enum
    {
        IDC_FIRST_ITEM_NAME = 1042,
        IDC_ASK_BEFORE_CREATION = 1043,
        IDC_ALWAYS_USE_LEVEL = 1044,
        IDC_DEFAULT_LEVEL = 1045,
        IDC_ASK_LEVEL = 1046,
        IDC_LEVEL_LIST = 1047,
        IDC_ALWAYS_USE_METHOD = 1048,
        IDC_METHOD_LIST = 1049,
        IDC_ASK_METHOD = 1050,
        IDC_ALWAYS_USE_PLAN = 1051,
        IDC_LEVEL_GROUP = 1151,
        IDC_PLAN_LIST = 1155,
    };

    wxChoice* m_wndLevel = nullptr;
    wxChoice* m_wndMethod = nullptr;
    wxChoice* m_wndPlan = nullptr;
    int m_nMethod = 0;
    int m_nLevel = -1; // the level list index, -1 default compression, -2 ask

private:
    void OnInitDialog();
    void OnAlwaysUseLevel(wxCommandEvent& event);
    void OnDefaultLevel(wxCommandEvent& event);
    void OnAskLevel(wxCommandEvent& event);
    void OnAlwaysUseMethod(wxCommandEvent& event);
    void OnAskMethod(wxCommandEvent& event);
    void OnAlwaysUsePlan(wxCommandEvent& event);
    void OnSelChangeMethod(wxCommandEvent& event);
    // The three level buttons together.
    void EnableLevelButtons(bool bEnable);
    // "Model order" texts for PPMd, else the level texts.
    void SetLevelTexts(bool bOrder);

    CVeskZipOptions& m_options;
    wxRadioButton* m_pAlwaysUseLevel = nullptr;
    wxRadioButton* m_pDefaultLevel = nullptr;
    wxRadioButton* m_pAskLevel = nullptr;
    wxRadioButton* m_pNoLevel = nullptr;
    wxStaticBox* m_pLevelGroup = nullptr;
};
