// The numbers of the window program's resources and of its dialogs' controls.
#pragma once

#define IDI_LOGO 2
#define IDC_POINTING_HAND 3

#define IDD_NOTICE 100
#define IDC_NOTICE_ICON 101
#define IDC_NOTICE_SUMMARY 102
#define IDC_NOTICE_DETAILS 103

#define IDD_PROGRESS 110
#define IDC_PROGRESS_TEXT 111
#define IDC_PROGRESS_BAR 112
#define IDC_PROGRESS_NAME 113
