// The window's notice after a run and the progress of a run that lasts.
#pragma once

#include <windows.h>

#include <functional>

#include "ui/logic/window_text.h"

namespace tarvel {

// Shows the notice over owner and returns once the user has dismissed it: a message box, or,
// with details, a dialog whose details scroll.
void ShowNotice(HWND owner, const NoticeText& notice);

// A run's progress beside the disabled window: the document being converted and Cancel.
class ProgressDialog {
public:
    // cancel is told when the user asks to stop: Cancel, Escape or closing the dialog.
    ProgressDialog(HWND owner, std::function<void()> cancel);
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;
    ~ProgressDialog();

    HWND window() const;
    // Shows progress, a long name elided in the middle within its label.
    void showProgress(const ProgressShown& progress);
    // Says kStoppingText, with Cancel unavailable.
    void showStopping();

private:
    static INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    std::function<void()> cancel_;
    HWND window_ = nullptr;
};

}  // namespace tarvel
