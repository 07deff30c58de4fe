// Identifiers of the stub's resources, shared by the .rc files and the code.
// Plain #defines only: windres reads this file too.
#ifndef TARN_RESOURCES_RESOURCE_IDS_H
#define TARN_RESOURCES_RESOURCE_IDS_H

// Dialog templates.
#define IDD_TARNSFX_PROGRESS 102
#define IDD_EXTRACT_OPTIONS 129
#define IDD_OVERWRITE_PROMPT 131
#define IDD_EULA 132

// The application icon.
#define IDI_TARNSFX 128

// Each language's string table, deflated (RT_RCDATA; resources/make_texts.py).
#define IDR_TEXTS 100
// The resource type of the dialog templates, each deflated under its
// dialog's number (resources/make_dialogs.py).
#define RT_PACKED_DIALOG 240

// Progress dialog (102).
#define IDC_PROGRESS_FILE 1000
#define IDC_PROGRESS_BAR 1001
#define IDC_PROGRESS_PROCESSING 1015
#define IDC_PROGRESS_WAIT 1018
// The cancel button is IDCANCEL (2).

// Options dialog (129).
#define IDC_OPT_EXTRACT_ONLY 1003
#define IDC_OPT_EXECUTE 1004
#define IDC_OPT_FOLDER 1005
#define IDC_OPT_TEMP_FOLDER 1006
#define IDC_OPT_BROWSE 1007
#define IDC_OPT_SPECIFIC_FOLDER 1008
#define IDC_OPT_LAUNCH 1010
#define IDC_OPT_CLEAN_UP 1012
#define IDC_OPT_CANCEL 1014

// Overwrite prompt (131).
#define IDC_PROMPT_TEXT 1009
#define IDC_PROMPT_YES 1011
#define IDC_PROMPT_YES_ALL 1013
#define IDC_PROMPT_NO_ALL 1015
#define IDC_PROMPT_CANCEL 1016
#define IDC_PROMPT_NO 1017

// Licence agreement (132). Continue and Cancel are IDOK (1) and IDCANCEL (2).
#define IDC_EULA_TEXT 1016
#define IDC_EULA_AGREE 1017

// The dialogs' texts: dialog D's caption is string D * 16, the text of its
// control at index i (template order) string D * 16 + 1 + i. Controls whose
// text is set otherwise (the file name, the launch line, the question) or is
// the same in every language have none.
#define IDS_PROGRESS_CAPTION 1632
#define IDS_PROGRESS_PROCESSING 1633
#define IDS_PROGRESS_WAIT 1636
#define IDS_PROGRESS_CANCEL 1638
#define IDS_OPT_CAPTION 2064
#define IDS_OPT_EXTRACT_ONLY 2065
#define IDS_OPT_EXECUTE 2066
#define IDS_OPT_CANCEL 2067
#define IDS_OPT_FOLDER_GROUP 2068
#define IDS_OPT_TEMP_FOLDER 2069
#define IDS_OPT_SPECIFIC_FOLDER 2070
#define IDS_OPT_LAUNCH_GROUP 2073
#define IDS_OPT_CLEAN_UP 2075
#define IDS_PROMPT_YES 2098
#define IDS_PROMPT_YES_ALL 2099
#define IDS_PROMPT_NO 2100
#define IDS_PROMPT_NO_ALL 2101
#define IDS_PROMPT_CANCEL 2102
#define IDS_EULA_CAPTION 2112
#define IDS_EULA_CONTINUE 2113
#define IDS_EULA_CANCEL 2114
#define IDS_EULA_AGREE 2116

// String table.
#define IDS_ERR_OPEN_ARCHIVE 1
#define IDS_ERR_READ_ARCHIVE 2
#define IDS_ERR_READ_ENTRY 3
#define IDS_ERR_WRITE_OUTPUT 4
#define IDS_ERR_LAUNCH 5
#define IDS_ASK_ABORT 6
#define IDS_LAUNCH_APP 7
#define IDS_ASK_OVERWRITE_READONLY 8
#define IDS_ASK_OVERWRITE 9
#define IDS_RESULT_CAPTION 10
// Start-up's and the licence's own failures.
#define IDS_ERROR_CAPTION 11
#define IDS_STARTUP_OPEN_FAILED 12
#define IDS_STARTUP_HEADER_FAILED 13
#define IDS_EULA_DECLINED 14
#define IDS_STARTUP_THREAD_FAILED 15
#define IDS_EULA_OPEN_FAILED 16
#define IDS_EULA_READ_FAILED 17
// Captions of the package's own message before extraction.
#define IDS_CAPTION_QUESTION 18
#define IDS_CAPTION_INFORMATION 19
// The progress text with the package's title in place of the product name.
#define IDS_PROGRESS_WAIT_TITLE 20
// The volumes of a spanned package.
#define IDS_MEDIA_FIND_CAPTION 21
#define IDS_MEDIA_FIND_TEXT 22
#define IDS_MEDIA_BROWSE_TITLE 23
#define IDS_MEDIA_BROWSE_FILTER 24
#define IDS_MEDIA_WRONG_CAPTION 25
#define IDS_MEDIA_WRONG_TEXT 26
#define IDS_MEDIA_OTHER_SET_TEXT 27
// A file or folder that could not be made or written, and why.
#define IDS_ERR_CREATE_FILE 28
#define IDS_ERR_CREATE_FOLDER 29
#define IDS_REASON_ACCESS_DENIED 30
#define IDS_REASON_DISK_FULL 31
#define IDS_REASON_PATH_TOO_LONG 32
#define IDS_REASON_NAME_REFUSED 33
#define IDS_REASON_OTHER 34
// The options dialog's folder browser.
#define IDS_BROWSE_FOLDER_TITLE 35
// A failure of the archive library, worded from its facts.
#define IDS_FAIL_VOLUME_MISSING 36
#define IDS_FAIL_VOLUME_REFUSED 37
#define IDS_FAIL_ENTRY_DAMAGED 38
#define IDS_FAIL_ENTRY_UNREADABLE 39
#define IDS_FAIL_INDEX_DAMAGED 40

#endif
