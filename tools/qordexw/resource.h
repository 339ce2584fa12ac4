// The window's resource and control identifiers. The test driver finds controls by these ids.
#pragma once

// Dialogs and the accelerator table.
#define IDD_CONFIRM 100
#define IDD_RESULT 101
#define IDA_MAIN 102

// Controls of the main window, in tab order.
#define IDC_OS 1000          // the OS record
#define IDC_MACHINE 1001     // the multi-OS answer and the boot-menu timeout
#define IDC_ACCOUNT 1002     // whose per-user settings change
#define IDC_ITEMS_LABEL 1003
#define IDC_ITEMS 1004       // the items' list-view
#define IDC_VALUES_LABEL 1005
#define IDC_VALUES 1006      // the selected item's values
#define IDC_EXPLAIN_LABEL 1007
#define IDC_EXPLAIN 1008     // the selected item's explanation
#define IDC_OPTIMIZE 1009
#define IDC_RESTORE 1010
#define IDC_ROLLBACK_ORIGINAL 1011
#define IDC_ROLLBACK_FILE 1012
#define IDC_STATUS 1013      // what the window is doing
// The actions on the checked items, after the item list in tab order.
#define IDC_SELECT_RECOMMENDED 650
#define IDC_CLEAR 651
#define IDC_UNDO 652         // the checked items back to this PC's own values

// Controls of the confirmation and result dialogs.
#define IDC_TEXT_INTRO 1100
#define IDC_TEXT 1101        // the plan or the result, value by value

// Commands without a control.
#define IDM_REFRESH 1200

// Strings.
#define IDS_TITLE 1
#define IDS_READING 2
#define IDS_OS 3
#define IDS_OS_UNNAMED 4
#define IDS_MACHINE 5
#define IDS_YES 6
#define IDS_NO 7
#define IDS_ACCOUNT 8
#define IDS_ITEMS 9
#define IDS_VALUES 10
#define IDS_EXPLAIN 11
#define IDS_OPTIMIZE 12
#define IDS_RESTORE 13
#define IDS_ROLLBACK_ORIGINAL 14
#define IDS_ROLLBACK_FILE 15
#define IDS_COL_ITEM 16
#define IDS_COL_CATEGORY 17
#define IDS_COL_TITLE 18
#define IDS_COL_STATUS 19
#define IDS_COL_WHERE 20
#define IDS_COL_VIEW 21
#define IDS_COL_NOW 22
#define IDS_COL_AFTER_OPTIMIZE 23
#define IDS_COL_AFTER_RESTORE 24
#define IDS_CHECKING 25
#define IDS_CHECKED 26
#define IDS_CHANGING 27
#define IDS_NOT_WRITTEN 28
#define IDS_CONFIRM_TITLE 37
#define IDS_CONFIRM_OPTIMIZE 38
#define IDS_CONFIRM_RESTORE 39
#define IDS_CONFIRM_ROLLBACK 40
#define IDS_PLAN_CHANGES 41
#define IDS_PLAN_STAYS 42
#define IDS_PLAN_NOTHING 45
#define IDS_PLAN_BACKUP 46
#define IDS_PLAN_NO_BACKUP 47
#define IDS_RESULT_TITLE 48
#define IDS_RESULT_INTRO_OK 49
#define IDS_RESULT_INTRO_MISSED 50
#define IDS_RESULT_ITEM 51
#define IDS_RESULT_BACKUP 52
#define IDS_RESULT_NO_BACKUP 53
#define IDS_RESULT_RECORD 54
#define IDS_RESULT_ALL_TOOK 55
#define IDS_RESULT_SOURCE 59
#define IDS_RESULT_KEY_FAILED 60
#define IDS_ERROR_TITLE 61
#define IDS_ERROR_OPEN 62
#define IDS_ERROR_CHANGE 63
#define IDS_ERROR_REPAIR 64
#define IDS_LIBRARY_ERROR 65
#define IDS_STOPPED 66
#define IDS_FILE_FILTER 67
#define IDS_FILE_TITLE 68
#define IDS_ABSENT 69
#define IDS_READ_FAILED 71
#define IDS_SELECT_FIRST 72
#define IDS_OPEN_FAILED 73
#define IDS_ROLLBACK_FROM 74
#define IDS_RESULT_INTRO_NOTHING 75
#define IDS_VIEW_ONE 76
#define IDS_CONFIRM_ROLLBACK_ORIGINAL 77
#define IDS_CONFIRM_OPTIMIZE_ONE 78
#define IDS_CONFIRM_RESTORE_ONE 79
#define IDS_COL_EFFECT 82
#define IDS_EFFECT_AT_ONCE 83
#define IDS_EFFECT_LOGON 84
#define IDS_EFFECT_RESTART 85
#define IDS_EFFECT_NOT_KNOWN 86
#define IDS_RESULT_RESTART 87
#define IDS_RESULT_LOGON 88
#define IDS_RESULT_WHEN_NOT_KNOWN 89
#define IDS_FIRST_STEP 92

// The status and category words of tools/engine/ItemWords.def: a status's text at
// IDS_STATUS_FIRST + its number, a category's title at IDS_CATEGORY_FIRST + its number.
#define IDS_STATUS_FIRST 200
#define IDS_CATEGORY_FIRST 220

// The check boxes, the advice, the undo of the checked items and the confirmation's words.
#define IDS_COL_ADVICE 600
#define IDS_SELECT_RECOMMENDED 601
#define IDS_CLEAR 602
#define IDS_UNDO 603
#define IDS_VALUES_OF 605
#define IDS_CONFIRM_UNDO 606
#define IDS_CONFIRM_UNDO_ONE 607
#define IDS_PLAN_ITEM 608
#define IDS_PLAN_ADVICE 609
#define IDS_PLAN_OWN_DIFFERS 610
#define IDS_PLAN_NO_CHANGE_NO_BACKUP 611
#define IDS_PLAN_NOT_HELD 612
#define IDS_EXPLAIN_UNDO 613
#define IDS_EXPLAIN_UNDO_TEXT 615

// The trace a change leaves: its own block of numbers.
#define IDD_CONFIRM_AGAIN 700  // the plan shown again when the machine changed after it was confirmed
#define IDD_WAITING 701        // the wait for another run's lock
#define IDC_CHANGE_AGAIN 710   // the Change button of IDD_CONFIRM_AGAIN: no default button
#define IDC_RESULT_CLOSE 711   // the Close button of the result: no default button
#define IDC_WAIT_TEXT 712
#define IDS_PLAN_CHANGED 720
#define IDS_CONFIRM_AGAIN_TITLE 721
#define IDS_WAITING 722
#define IDS_GIVING_UP 723
#define IDS_CLOSE_DURING_CHANGE 725
#define IDM_GIVE_UP 730        // the wait for the lock given up
#define IDS_TRACE_OPTIMIZE 740
#define IDS_TRACE_RESTORE 741
#define IDS_TRACE_ROLLBACK_ORIGINAL 742
#define IDS_TRACE_ROLLBACK_FILE 743
#define IDS_TRACE_DONE 744
#define IDS_TRACE_MISSED 745
#define IDS_TRACE_NOTHING 746
#define IDS_TRACE_GAVE_UP 747
#define IDS_TRACE_NOT_CONFIRMED 748
#define IDS_TRACE_FAILED 749
#define IDS_TRACE_STOPPED 750
#define IDS_TRACE_BACKUP 751
#define IDD_BACKUP_PREVIEW 702  // the open-file dialog's preview of a backup
#define IDC_BACKUP_PREVIEW 713
#define IDS_BACKUP_HINT 760
#define IDS_BACKUP_PREVIEW 761
#define IDS_BACKUP_NOT_SAID 762
#define IDS_BACKUP_NOTHING 763
#define IDS_CUT_SHORT_BACKUP 764
#define IDS_CUT_SHORT_ROLLBACK 765
#define IDS_RESULT_PUT_BACK 766
#define IDS_RESULT_PUT_BACK_NOTHING 767
#define IDS_RECORD_DAMAGED 770
#define IDS_RECORD_FIRST_BACKUP 771
#define IDS_RECORD_NO_BACKUP 772
#define IDS_RECORD_MOVED 773
