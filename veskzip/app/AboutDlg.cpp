/*
 * Stacks a grey band with the product text above a right-aligned OK button, all within the
 * constructor. No event handler is bound, because wxDialog itself closes on a button with the id
 * wxID_OK.
 */
#include "veskzip/app/AboutDlg.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

const wxChar* const CAboutDlg::kTitle = wxS("About Vesk-ZIP Archiver");
const wxChar* const CAboutDlg::kProductText = wxS("Vesk-ZIP Archiver 4.5 x64 Edition");

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, kTitle)
{
    // White text on the grey band, as the product's artwork has it.
    auto* band = new wxPanel(this);
    band->SetBackgroundColour(wxColour(0x99, 0x99, 0x99));
    auto* product = new wxStaticText(band, wxID_ANY, kProductText);
    product->SetForegroundColour(*wxWHITE);
    wxFont font = product->GetFont();
    font.SetPointSize(font.GetPointSize() + 4);
    font.MakeBold();
    product->SetFont(font);
    auto* bandSizer = new wxBoxSizer(wxVERTICAL);
    bandSizer->Add(product, 0, wxALL, 24);
    band->SetSizer(bandSizer);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The band has proportion 1 and the button 0, so spare height goes to the band and the button
    // keeps its size.
    sizer->Add(band, 1, wxEXPAND);
    auto* ok = new wxButton(this, wxID_OK);
    sizer->Add(ok, 0, wxALIGN_RIGHT | wxALL, 8);
    // Return and Space press OK.
    ok->SetDefault();
    ok->SetFocus();
    SetSizerAndFit(sizer);
    CentreOnParent();
}
