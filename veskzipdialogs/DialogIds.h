#pragma once

// Control ids of the engine dialogs, kept as the dialogs have always had
// them; all lie below wx's reserved range (4999-5999).
enum : int {
    // "Confirm File Replace" and "Confirm File Update"
    IDC_CONFIRM_CANCEL = 1001,
    IDC_CONFIRM_NO = 1002,
    IDC_CONFIRM_YES = 1003,
    IDC_CONFIRM_YESTOALL = 1004,
    IDC_CONFIRM_MESSAGE = 1005,
    IDC_CONFIRM_FILENAME = 1006,
    IDC_CONFIRM_EXISTING_SIZE = 1007,
    IDC_CONFIRM_EXISTING_DATE = 1008,
    IDC_CONFIRM_NEW_SIZE = 1009,
    IDC_CONFIRM_NEW_DATE = 1010,
    IDC_CONFIRM_EXISTING_ICON = 1011,
    IDC_CONFIRM_NEW_ICON = 1012,

    // "Copy Progress"
    IDC_COPY_ITEM = 1000,
    IDC_COPY_ELAPSED = 1001,
    IDC_COPY_BAR = 1002,
    IDC_COPY_STOP = 1003,

    // "Enter Password"
    IDC_PASSWORD_OK = 1005,
    IDC_PASSWORD_CANCEL = 1006,
    IDC_PASSWORD_FILENAME = 1007,
    IDC_PASSWORD_EDIT = 1008,

    // "Confirm Password"
    IDC_PWFILES_FILENAME = 1007,
    IDC_PWFILES_ICON = 1009,
    IDC_PWFILES_YES = 1010,
    IDC_PWFILES_SKIP = 1011,
    IDC_PWFILES_CANCEL = 1012,
    IDC_PWFILES_SIZE = 1015,
    IDC_PWFILES_DATE = 1016,
};
