/*
 * Shows the window's notices and a run's progress through Win32 dialogs. A notice with no details
 * goes to the system message box; one with details opens the modal IDD_NOTICE dialog, and
 * NoticeProcedure reads the NoticeText through the creation parameter. ProgressDialog makes the
 * modeless IDD_PROGRESS dialog and passes its own address, which procedure stores at WM_INITDIALOG
 * so that a later Cancel reaches cancel_. The dialog lives exactly as long as the object.
 */
#include "dialogs.h"

#include <commctrl.h>

#include <utility>

#include "resource.h"
#include "wide_text.h"

namespace tarvel {
namespace {

// Returns text with its line ends as an edit control shows them.
std::wstring WithCarriageReturns(const std::wstring& text) {
    std::wstring shown;
    for (const wchar_t c : text) {
        // Each line feed gets a carriage return before it, so "a\nb" becomes "a\r\nb".
        if (c == L'\n') shown += L'\r';
        shown += c;
    }
    return shown;
}

INT_PTR CALLBACK NoticeProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // ShowNotice passes the notice's address and waits in DialogBoxParamW, so the
            // reference holds for the dialog's whole life.
            const auto& notice = *reinterpret_cast<const NoticeText*>(lParam);
            const bool warning = notice.kind == NoticeKind::Warning;
            SetWindowTextW(dialog, Wide(kNoticeTitle).c_str());
            SetDlgItemTextW(dialog, IDC_NOTICE_SUMMARY, Wide(notice.summary).c_str());
            SetDlgItemTextW(dialog, IDC_NOTICE_DETAILS, WithCarriageReturns(Wide(notice.details)).c_str());
            SendDlgItemMessageW(
                dialog, IDC_NOTICE_ICON, STM_SETICON,
                reinterpret_cast<WPARAM>(LoadIconW(nullptr, warning ? IDI_WARNING : IDI_INFORMATION)), 0);
            MessageBeep(warning ? MB_ICONWARNING : MB_ICONINFORMATION);
            SetFocus(GetDlgItem(dialog, IDOK));
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            // OK, Escape and the close box all end the dialog in the same way.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDOK);
            return TRUE;
    }
    return FALSE;
}

UINT IconStyle(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::Information:
            return MB_ICONINFORMATION;
        case NoticeKind::Warning:
            return MB_ICONWARNING;
        case NoticeKind::Plain:
            break;
    }
    // Plain sets no icon flag, so the message box shows no icon.
    return 0;
}

}  // namespace

void ShowNotice(HWND owner, const NoticeText& notice) {
    if (notice.details.empty()) {
        MessageBoxW(owner, Wide(notice.summary).c_str(), Wide(kNoticeTitle).c_str(),
                    MB_OK | IconStyle(notice.kind));
        return;
    }
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_NOTICE), owner, NoticeProcedure,
                    reinterpret_cast<LPARAM>(&notice));
}

ProgressDialog::ProgressDialog(HWND owner, std::function<void()> cancel) : cancel_(std::move(cancel)) {
    // Passing this lets procedure find the object; CreateDialogParamW returns at once, leaving the
    // dialog modeless.
    window_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS), owner, procedure,
                                 reinterpret_cast<LPARAM>(this));
    SetWindowTextW(window_, Wide(kNoticeTitle).c_str());
    ShowWindow(window_, SW_SHOW);
}

// The window goes with the object, so procedure never calls cancel_ through a pointer that is
// gone.
ProgressDialog::~ProgressDialog() { DestroyWindow(window_); }

HWND ProgressDialog::window() const { return window_; }

void ProgressDialog::showProgress(const ProgressShown& progress) {
    SetDlgItemTextW(window_, IDC_PROGRESS_TEXT, Wide(progress.count).c_str());
    const HWND label = GetDlgItem(window_, IDC_PROGRESS_NAME);
    RECT place{};
    // The label's client width bounds the elided name, and its own font is selected so that the
    // text is measured as it will be drawn.
    GetClientRect(label, &place);
    const HDC dc = GetDC(label);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SetWindowTextW(label, ElidedToWidth(dc, Wide(progress.name), place.right).c_str());
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    // The bar runs from 0 to total; done 3 of total 10 fills it three tenths.
    SendDlgItemMessageW(window_, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, static_cast<LPARAM>(progress.total));
    SendDlgItemMessageW(window_, IDC_PROGRESS_BAR, PBM_SETPOS, progress.done, 0);
}

void ProgressDialog::showStopping() {
    EnableWindow(GetDlgItem(window_, IDCANCEL), FALSE);
    SetDlgItemTextW(window_, IDC_PROGRESS_TEXT, Wide(kStoppingText).c_str());
    SetDlgItemTextW(window_, IDC_PROGRESS_NAME, L"");
}

// Cancel, Escape and closing the dialog ask the run to stop; the dialog stays until it is
// destroyed.
INT_PTR CALLBACK ProgressDialog::procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Messages that come before WM_INITDIALOG find no pointer stored, which is why self is
        // checked below.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    auto* self = reinterpret_cast<ProgressDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Cancel, Escape and the close box all send IDCANCEL; returning TRUE without EndDialog keeps
    // the dialog open.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && self) {
        self->cancel_();
        return TRUE;
    }
    return FALSE;
}

}  // namespace tarvel
