// Control, menu and icon ids shared by app.rc and the code. The dialog template and the icon
// are addressed by name ("IDD_MAIN", "IDI_MYICON"), so they have no numbers here.
#pragma once

#define IDC_STATUS_CAPTION 1000
#define IDC_EXTRACT        1001
#define IDC_STOP           1002
#define IDC_LOG            1003
#define IDC_METHOD         1004
#define IDC_STATUS         1005
// Shown only while an extraction runs (the text also after one finished).
#define IDC_PROGRESS       1006
#define IDC_PROGRESS_TEXT  1007

#define IDM_EXIT           9001
#define IDM_CONNECT        9002
#define IDM_VERIFY_IMAGE   9003
#define IDM_GET_DATS       9004
// The log list's right-click menu.
#define IDM_COPY_LOG       9005
#define IDM_CHECK_DISC     9006
#define IDM_CONVERT_IMAGE  9007
