#include "form1.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "conversion/paragraph.h"
#include "resource.h"
#include "ui/logic/list_difference.h"
#include "ui/logic/window_text.h"
#include "wide_text.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

constexpr wchar_t kClassName[] = L"TarvelConverterForm1";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr UINT kFolderChanged = WM_APP + 1;
constexpr UINT kRunProgress = WM_APP + 2;
constexpr UINT kRunFinished = WM_APP + 3;
constexpr UINT kScrollFolders = WM_APP + 4;
constexpr UINT kFolderRead = WM_APP + 5;
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT_PTR kSettleTimer = 2;
constexpr UINT_PTR kDriveTimer = 3;
// How often the drive list looks for drives added or taken away.
constexpr UINT kDrivePoll = 1000;
constexpr int kWidthPageStep = 10;
constexpr int kDriveListRows = 12;

// Returns a system structure zeroed, with its size filled in.
template <typename Structure>
Structure Sized() {
    Structure structure{};
    structure.cbSize = sizeof structure;
    return structure;
}

int IdOf(Control control) { return 1000 + static_cast<int>(control); }

COLORREF TextColourOf(Control control) {
    switch (control) {
        case Control::lblAuthor:
            return RGB(0, 0, 128);
        case Control::lblWebAddress:
            return RGB(0, 0, 255);
        case Control::lblwordwrap:
            return RGB(64, 64, 64);
        default:
            return GetSysColor(COLOR_WINDOWTEXT);
    }
}

// Returns the system's message for a Windows error code.
std::wstring SystemReason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason(text, length);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L'.')) {
        reason.pop_back();
    }
    return reason;
}

// Returns "c:" for the drive at root, as a drive list spells it.
std::wstring DriveLetter(const fs::path& root) {
    std::wstring letter = root.wstring().substr(0, 2);
    CharLowerW(letter.data());
    return letter;
}

// Returns a drive as a drive list shows it: its letter and, when it has one, its volume label.
std::wstring DriveListText(const fs::path& root) {
    wchar_t label[MAX_PATH + 1] = L"";
    const bool named =
        GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) &&
        label[0] != L'\0';
    return DriveLetter(root) + (named ? L" [" + std::wstring(label) + L"]" : L"");
}

std::vector<fs::path> LogicalDrives() {
    std::wstring buffer(GetLogicalDriveStringsW(0, nullptr), L'\0');
    buffer.resize(GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data()));
    std::vector<fs::path> roots;
    for (std::size_t start = 0; start < buffer.size();) {
        const std::size_t end = buffer.find(L'\0', start);
        roots.emplace_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    return roots;
}

// Returns the widest of the texts in pixels in font.
int WidestText(HDC dc, HFONT font, const std::vector<std::wstring>& texts) {
    const HGDIOBJ previous = SelectObject(dc, font);
    int widest = 0;
    for (const std::wstring& text : texts) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    SelectObject(dc, previous);
    return widest;
}

// Returns the font of points (in hundredths) at dpi.
LOGFONTW FontOf(const wchar_t* face, int hundredthPoints, int dpi, bool underline) {
    LOGFONTW font{};
    font.lfHeight = -MulDiv(hundredthPoints, dpi, 7200);
    font.lfWeight = FW_NORMAL;
    font.lfUnderline = underline;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return font;
}

}  // namespace

Form1::Form1(HINSTANCE instance) : instance_(instance) {
    auto form = Sized<WNDCLASSEXW>();
    form.lpfnWndProc = procedure;
    form.hInstance = instance;
    form.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    form.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = kClassName;
    RegisterClassExW(&form);
    logo_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_LOGO), IMAGE_ICON, 32, 32, 0));
    pointingHand_ = LoadCursorW(instance, MAKEINTRESOURCEW(IDC_POINTING_HAND));
    CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, L"Tarvel Converter", kWindowStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
}

Form1::~Form1() {
    if (window_) DestroyWindow(window_);
    if (folderIcons_) ImageList_Destroy(folderIcons_);
}

HWND Form1::window() const { return window_; }

HWND Form1::control(Control name) const { return controls_[static_cast<int>(name)]; }

bool Form1::takeDialogMessage(MSG& message) {
    return (progress_ && IsDialogMessageW(progress_->window(), &message)) ||
           IsDialogMessageW(window_, &message);
}

LRESULT CALLBACK Form1::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form ? form->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Form1::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            dpi_ = static_cast<int>(GetDpiForWindow(window_));
            watch_ = std::make_unique<FolderWatch>(window_, kFolderChanged);
            reader_ = std::make_unique<FolderReader>([this, window = window_](const fs::path& folder) {
                auto reading = std::make_unique<Reading>(Reading{folder, ListFolder(folder), {}});
                reading->shown.reserve(reading->listing.documents.names.size());
                for (const fs::path& name : reading->listing.documents.names)
                    reading->shown.push_back(Listed(name));
                {
                    const std::scoped_lock lock(readingMutex_);
                    reading_ = std::move(reading);
                }
                PostMessageW(window, kFolderRead, 0, 0);
            });
            createControls();
            layOut();
            fillDrives();
            {
                std::error_code noFolder;
                setFolder(fs::current_path(noFolder));
            }
            focus_ = control(Control::Command1);
            SetTimer(window_, kDriveTimer, kDrivePoll, nullptr);
            return 0;
        case WM_DPICHANGED:
            dpi_ = HIWORD(wParam);
            layOut();
            {
                const auto* suggested = reinterpret_cast<const RECT*>(lParam);
                RECT frame{};
                GetWindowRect(window_, &frame);
                SetWindowPos(window_, nullptr, suggested->left, suggested->top, frame.right - frame.left,
                             frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        case WM_ACTIVATE:
            // The focus leaves with the window and comes back to the same control.
            if (LOWORD(wParam) == WA_INACTIVE) {
                if (HWND focused = GetFocus(); focused && IsChild(window_, focused)) focus_ = focused;
            } else if (focus_) {
                SetFocus(focus_);
            }
            return 0;
        case WM_PAINT:
            paintBand();
            return 0;
        case WM_CTLCOLORSTATIC:
            return colourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_SETCURSOR:
            if (run_) {
                SetCursor(LoadCursorW(nullptr, progress_ ? IDC_APPSTARTING : IDC_WAIT));
                return TRUE;
            }
            if (reinterpret_cast<HWND>(wParam) == control(Control::lblWebAddress)) {
                SetCursor(pointingHand_);
                return TRUE;
            }
            break;
        case WM_COMMAND:
            return command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        case WM_NOTIFY:
            return notify(*reinterpret_cast<NMHDR*>(lParam));
        case WM_DRAWITEM:
            drawDocument(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_DEVICECHANGE:
            drivesChanged();
            return TRUE;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lParam) == control(Control::wordwrapat)) {
                wrapWidthScrolled(LOWORD(wParam), HIWORD(wParam));
            }
            return 0;
        case WM_DROPFILES:
            filesDropped(reinterpret_cast<HDROP>(wParam));
            return 0;
        case kFolderChanged:
            folderChanged();
            return 0;
        case kFolderRead:
            folderRead();
            return 0;
        case kRunProgress:
            latestDone_ = wParam;
            if (progress_) progress_->showDocument(latestDone_, runNames_.size(), runNames_.at(latestDone_));
            return 0;
        case WM_TIMER:
            if (wParam == kProgressTimer) showProgress();
            if (wParam == kSettleTimer) readAgain();
            if (wParam == kDriveTimer) drivesChanged();
            return 0;
        case kRunFinished:
            runFinished();
            return 0;
        case kScrollFolders:
            scrollIntoView();
            return 0;
        case WM_DESTROY:
            reader_.reset();
            watch_.reset();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            return DefWindowProcW(std::exchange(window_, nullptr), message, wParam, lParam);
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// The controls in keyboard order, which is the order they are made in.
void Form1::createControls() {
    const struct {
        Control name;
        const wchar_t* kind;
        std::wstring text;
        DWORD style;
        DWORD extendedStyle;
        const wchar_t* accessibleName = nullptr;  // of a list, which shows no label of its own
    } made[] = {
        {Control::Command1, WC_BUTTONW, L"&Convert", BS_PUSHBUTTON | WS_TABSTOP, 0},
        {Control::Dir1, WC_TREEVIEWW, L"",
         TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE,
         L"Folders"},
        // Drawn by the window, so that long names are elided in the middle.
        {Control::File1, WC_LISTBOXW, L"",
         LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | LBS_OWNERDRAWFIXED |
             WS_TABSTOP | WS_VSCROLL,
         WS_EX_CLIENTEDGE, L"Documents"},
        {Control::Drive1, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 0, L"Drive"},
        {Control::cmdExit, WC_BUTTONW, L"&Exit", BS_PUSHBUTTON | WS_TABSTOP, 0},
        {Control::wordwrapat, WC_SCROLLBARW, L"", SBS_HORZ | WS_TABSTOP, 0},
        {Control::Label1, WC_STATICW, L"Tarvel Converter", SS_LEFT | SS_NOPREFIX, 0},
        {Control::Label4, WC_STATICW, L"version 1.0", SS_RIGHT | SS_NOPREFIX, 0},
        {Control::lblAuthor, WC_STATICW, L"by : " + Wide(kAuthorName) + L"   ",
         SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0},
        {Control::lblWebAddress, WC_STATICW, Wide(kMakerWebAddress), SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0},
        {Control::lblwordwrap, WC_STATICW, Wide(WrapLabelAtStart(kDefaultWidth)), SS_LEFT | SS_NOPREFIX, 0},
        {Control::Frame1, WC_BUTTONW, L"", BS_GROUPBOX | WS_CLIPSIBLINGS, 0},
    };
    for (const auto& control : made) {
        // Screen readers name a list by the label just before it in z-order, shown or hidden.
        if (control.accessibleName) {
            CreateWindowExW(0, WC_STATICW, control.accessibleName, WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0,
                            window_, nullptr, instance_, nullptr);
        }
        controls_[static_cast<int>(control.name)] = CreateWindowExW(
            control.extendedStyle, control.kind, control.text.c_str(), WS_CHILD | WS_VISIBLE | control.style,
            0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(control.name))), instance_,
            nullptr);
    }
    // Where the name is read off the control itself; a drop-down list's text is its chosen drive.
    for (const Control name : {Control::Dir1, Control::File1}) {
        SetWindowTextW(control(name), made[static_cast<int>(name)].accessibleName);
    }
    auto width = Sized<SCROLLINFO>();
    width.fMask = SIF_RANGE | SIF_POS;
    width.nMin = kMinimumWidth;
    width.nMax = kMaximumWidth;
    width.nPos = kDefaultWidth;
    SetScrollInfo(control(Control::wordwrapat), SB_CTL, &width, FALSE);
    // Enter on a button presses it; on a folder, opens it.
    for (const Control name : {Control::Command1, Control::cmdExit, Control::Dir1}) {
        SetWindowSubclass(control(name), enterOpens, 0, reinterpret_cast<DWORD_PTR>(this));
    }

    tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, window_,
                               nullptr, instance_, nullptr);
    std::wstring mail = Wide(kAuthorEmail);
    auto tool = Sized<TTTOOLINFOW>();
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control(Control::lblAuthor));
    tool.lpszText = mail.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The whole name of the document under the pointer, asked for as the tip shows.
    tool.uId = reinterpret_cast<UINT_PTR>(control(Control::File1));
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN));
    SetWindowSubclass(control(Control::File1), tipFollowsRow, 0, reinterpret_cast<DWORD_PTR>(this));

    // The shell's own open and closed folders (its icons 5 and 4), as Explorer shows them.
    const int side = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi_));
    folderIcons_ = ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 2, 0);
    for (const int icon : {5, 4}) {
        ImageList_AddIcon(folderIcons_, static_cast<HICON>(LoadImageW(GetModuleHandleW(L"shell32.dll"),
                                                                      MAKEINTRESOURCEW(icon), IMAGE_ICON,
                                                                      side, side, LR_SHARED)));
    }
    TreeView_SetImageList(control(Control::Dir1), folderIcons_, TVSIL_NORMAL);
}

// Places the controls and sizes the window for the monitor's DPI.
void Form1::layOut() {
    makeFonts();
    for (int i = 0; i < kControlCount; ++i) {
        const auto name = static_cast<Control>(i);
        PixelRect place = PixelsOf(PlacementOf(name), dpi_);
        if (name == Control::Drive1) {
            // A drop-down list's height is its field's and its list's; the field is the placement's.
            SendMessageW(control(name), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                         place.height - 2 * GetSystemMetricsForDpi(SM_CYEDGE, dpi_) - 2);
            place.height *= kDriveListRows;
        }
        if (name == Control::File1) {
            const HDC dc = GetDC(window_);
            const HGDIOBJ previous = SelectObject(dc, dialogFont_.get());
            TEXTMETRICW text{};
            GetTextMetricsW(dc, &text);
            SelectObject(dc, previous);
            ReleaseDC(window_, dc);
            SendMessageW(control(name), LB_SETITEMHEIGHT, 0, text.tmHeight + MulDiv(2, dpi_, 96));
        }
        SetWindowPos(control(name), nullptr, place.x, place.y, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const PixelRect client = PixelsOf(kClientArea, dpi_);
    RECT frame{0, 0, client.width, client.height};
    AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, WS_EX_ACCEPTFILES, static_cast<UINT>(dpi_));
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

// The system's dialog font for the controls that name none; Arial and Verdana for the band.
// Captions that must fit their labels get the dialog font made smaller as far as need be.
void Form1::makeFonts() {
    auto metrics = Sized<NONCLIENTMETRICSW>();
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi_));
    dialogFont_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
    const LOGFONTW title = FontOf(L"Arial", 1800, dpi_, false);
    titleFont_.reset(CreateFontIndirectW(&title));
    const LOGFONTW author = FontOf(L"Verdana", 675, dpi_, false);
    authorFont_.reset(CreateFontIndirectW(&author));
    const LOGFONTW web = FontOf(L"Verdana", 675, dpi_, true);
    webFont_.reset(CreateFontIndirectW(&web));

    const HDC dc = GetDC(window_);
    const auto fitting = [&](const std::vector<std::wstring>& captions, Control label) {
        LOGFONTW font = metrics.lfMessageFont;
        const int width = PixelsOf(PlacementOf(label), dpi_).width;
        const int smallest = -MulDiv(6, dpi_, 72);
        Font made(CreateFontIndirectW(&font));
        while (WidestText(dc, made.get(), captions) > width && font.lfHeight < smallest) {
            ++font.lfHeight;
            made.reset(CreateFontIndirectW(&font));
        }
        return made;
    };
    versionFont_ = fitting({L"version 1.0"}, Control::Label4);
    wrapFont_ = fitting({Wide(WrapLabelAtStart(kDefaultWidth)), Wide(WrapLabel(kMaximumWidth))},
                        Control::lblwordwrap);
    ReleaseDC(window_, dc);

    for (HWND each : controls_)
        SendMessageW(each, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_.get()), FALSE);
    const std::pair<Control, HFONT> own[] = {{Control::Label1, titleFont_.get()},
                                             {Control::Label4, versionFont_.get()},
                                             {Control::lblAuthor, authorFont_.get()},
                                             {Control::lblWebAddress, webFont_.get()},
                                             {Control::lblwordwrap, wrapFont_.get()}};
    for (const auto& [name, font] : own)
        SendMessageW(control(name), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_.get()), FALSE);
}

// The white band behind the labels at the top, and the logo on it.
void Form1::paintBand() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    const PixelRect band = PixelsOf(kShape1, dpi_);
    const RECT white{band.x, band.y, band.x + band.width, band.y + band.height};
    FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const PixelRect logo = PixelsOf(kImage1, dpi_);
    DrawIconEx(dc, logo.x, logo.y, logo_, logo.width, logo.height, 0, nullptr, DI_NORMAL);
    EndPaint(window_, &paint);
}

// The labels on the band show it through; the wrap label shows the window's colour.
LRESULT Form1::colourStatic(HDC dc, HWND label) {
    const auto found = std::ranges::find(controls_, label);
    const auto name = static_cast<Control>(found - controls_.begin());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TextColourOf(name));
    const bool onBand = name == Control::Label1 || name == Control::Label4 || name == Control::lblAuthor ||
                        name == Control::lblWebAddress;
    return reinterpret_cast<LRESULT>(onBand ? GetStockObject(WHITE_BRUSH) : GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT Form1::command(WORD id, WORD code, HWND) {
    if (id == IdOf(Control::Command1) && code == BN_CLICKED) {
        convertSelected();
    } else if (id == IdOf(Control::cmdExit) && code == BN_CLICKED) {
        DestroyWindow(window_);
    } else if (id == IdOf(Control::Drive1)) {
        // Moving through the closed list chooses at once; in the open list, once it closes.
        const bool open = SendMessageW(control(Control::Drive1), CB_GETDROPPEDSTATE, 0, 0);
        if (code == CBN_DROPDOWN) fillDrives();
        if ((code == CBN_SELCHANGE && !open) || code == CBN_CLOSEUP) driveChosen();
    }
    return 0;
}

LRESULT Form1::notify(NMHDR& header) {
    if (header.hwndFrom == tooltip_ && header.code == TTN_GETDISPINFOW &&
        header.idFrom == reinterpret_cast<UINT_PTR>(control(Control::File1))) {
        setDocumentTip(reinterpret_cast<NMTTDISPINFOW&>(header));
        return 0;
    }
    if (header.hwndFrom != control(Control::Dir1)) return 0;
    switch (header.code) {
        case TVN_ITEMEXPANDINGW:
            // Every folder shown stays open.
            return reinterpret_cast<const NMTREEVIEWW&>(header).action == TVE_COLLAPSE;
        case NM_DBLCLK:
            openFolderItem();
            return TRUE;
    }
    return 0;
}

// The tooltip over File1 goes when the pointer moves to another row, and shows that row's name.
LRESULT CALLBACK Form1::tipFollowsRow(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR form) {
    if (message == WM_MOUSEMOVE) {
        auto* self = reinterpret_cast<Form1*>(form);
        const LRESULT row = SendMessageW(list, LB_ITEMFROMPOINT, 0, lParam);
        if (std::exchange(self->tipRow_, row) != row) SendMessageW(self->tooltip_, TTM_POP, 0, 0);
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

// Enter presses a focused button, and opens the folder chosen in Dir1.
LRESULT CALLBACK Form1::enterOpens(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR form) {
    const bool enter = wParam == VK_RETURN;
    if (message == WM_GETDLGCODE && lParam && reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN &&
        reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN) {
        return DefSubclassProc(control, message, wParam, lParam) | DLGC_WANTMESSAGE;
    }
    if (message == WM_KEYDOWN && enter) {
        auto* self = reinterpret_cast<Form1*>(form);
        if (control == self->control(Control::Dir1)) {
            self->openFolderItem();
        } else {
            SendMessageW(control, BM_CLICK, 0, 0);
        }
        return 0;
    }
    if (message == WM_CHAR && wParam == L'\r') return 0;
    return DefSubclassProc(control, message, wParam, lParam);
}

void Form1::fillDrives() {
    const HWND list = control(Control::Drive1);
    driveMask_ = GetLogicalDrives();
    driveRoots_ = LogicalDrives();
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const fs::path& root : driveRoots_) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(DriveListText(root).c_str()));
    }
    selectDriveOf(folder_);
}

// Drives added or taken away while the window is open join or leave the list (not while it is
// open under the user's hand). When the folder shown has gone with its drive, the nearest
// existing folder takes its place, or, when none is left on that drive, the system drive's.
void Form1::drivesChanged() {
    if (GetLogicalDrives() == driveMask_ || SendMessageW(control(Control::Drive1), CB_GETDROPPEDSTATE, 0, 0))
        return;
    fillDrives();
    const fs::path nearest = NearestExistingFolder(folder_);
    std::error_code ignored;
    if (nearest == folder_) return;
    if (fs::is_directory(nearest, ignored)) return setFolder(nearest);
    wchar_t system[MAX_PATH] = L"";
    GetSystemWindowsDirectoryW(system, MAX_PATH);
    setFolder(driveFolders_.folderOf(fs::path(system).root_path()));
}

void Form1::selectDriveOf(const fs::path& folder) {
    const std::optional<std::size_t> row = DriveOf(folder, driveRoots_);
    SendMessageW(control(Control::Drive1), CB_SETCURSEL,
                 row ? static_cast<WPARAM>(*row) : static_cast<WPARAM>(-1), 0);
}

// Each drive keeps the folder it was left in; choosing the drive already shown keeps the folder;
// a drive that cannot be read is told and the drive shown before stays chosen.
void Form1::driveChosen() {
    const auto row = static_cast<int>(SendMessageW(control(Control::Drive1), CB_GETCURSEL, 0, 0));
    const std::optional<std::size_t> shown = DriveOf(folder_, driveRoots_);
    if (row < 0 || (shown && static_cast<std::size_t>(row) == *shown)) return;
    const fs::path& root = driveRoots_[static_cast<std::size_t>(row)];
    if (GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        selectDriveOf(folder_);
        const std::wstring text =
            L"Drive " + DriveLetter(root) + L" cannot be read: " + SystemReason(error) + L".";
        MessageBoxW(window_, text.c_str(), Wide(kNoticeTitle).c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    setFolder(driveFolders_.folderOf(root));
}

// Shows folder (or its nearest existing parent), and has it read on the reader's thread: its
// subfolders and documents show once read. The folder already shown is read again.
void Form1::setFolder(const fs::path& folder) {
    const fs::path previous = std::exchange(folder_, NearestExistingFolder(AbsoluteNormal(folder)));
    watch_->watch(folder_);
    KillTimer(window_, kSettleTimer);
    changes_.waited();
    reader_->request(folder_);
    if (folder_ == previous) return;
    driveFolders_.enter(folder_, driveRoots_);
    selectDriveOf(folder_);
    showFolder();
    listed_ = false;
    toSelect_.reset();
    listDocuments({}, {});
}

// Dir1: the folders from the root down to the folder; its subfolders follow once read.
void Form1::showFolder() {
    const HWND tree = control(Control::Dir1);
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    TreeView_DeleteAllItems(tree);
    dirItems_.clear();
    subfolders_.clear();
    HTREEITEM shown = TVI_ROOT;
    for (const fs::path& folderOnPath : PathDownTo(folder_)) {
        shown = addFolderItem(shown, folderOnPath, 0);
        TreeView_Expand(tree, TreeView_GetParent(tree, shown), TVE_EXPAND);
    }
    shownItem_ = shown;
    TreeView_SelectItem(tree, shown);
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
    // Once the list has laid out its new items.
    PostMessageW(window_, kScrollFolders, 0, 0);
}

HTREEITEM Form1::addFolderItem(HTREEITEM parent, const fs::path& path, int icon) {
    const fs::path name = path.filename();
    std::wstring text = Listed(name.empty() ? path : name);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = text.data();
    insert.item.iImage = insert.item.iSelectedImage = icon;
    insert.item.lParam = static_cast<LPARAM>(dirItems_.size());
    dirItems_.push_back(path);
    return TreeView_InsertItem(control(Control::Dir1), &insert);
}

// The subfolders read of the folder, below it; the focus stays on the subfolder it was on.
void Form1::showSubfolders(std::vector<fs::path> subfolders) {
    const HWND tree = control(Control::Dir1);
    const std::optional<fs::path> chosen = chosenFolder();
    const bool onSubfolder = chosen && chosen->parent_path() == folder_ && *chosen != folder_;
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    while (const HTREEITEM child = TreeView_GetChild(tree, shownItem_)) TreeView_DeleteItem(tree, child);
    subfolders_ = std::move(subfolders);
    HTREEITEM keptFocus = nullptr;
    for (const fs::path& name : subfolders_) {
        const HTREEITEM subfolder = addFolderItem(shownItem_, folder_ / name, 1);
        if (onSubfolder && folder_ / name == *chosen) keptFocus = subfolder;
    }
    TreeView_Expand(tree, shownItem_, TVE_EXPAND);
    if (onSubfolder) TreeView_SelectItem(tree, keptFocus ? keptFocus : shownItem_);
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
    PostMessageW(window_, kScrollFolders, 0, 0);
}

// Puts the folder at the top of Dir1, its subfolders below it, and its name in sight however
// deep it lies.
void Form1::scrollIntoView() {
    const HWND tree = control(Control::Dir1);
    TreeView_SelectSetFirstVisible(tree, shownItem_);
    TreeView_EnsureVisible(tree, TreeView_GetSelection(tree));
    RECT name{};
    if (!TreeView_GetItemRect(tree, shownItem_, &name, TRUE)) return;
    const int sideways =
        GetScrollPos(tree, SB_HORZ) + name.left - 2 * static_cast<int>(TreeView_GetIndent(tree));
    SendMessageW(tree, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, std::max(0, sideways)), 0);
}

// Opening the folder already shown reads it again.
void Form1::openFolderItem() {
    if (const std::optional<fs::path> chosen = chosenFolder()) setFolder(*chosen);
}

// Returns the folder of the item chosen in Dir1, if any.
std::optional<fs::path> Form1::chosenFolder() const {
    TVITEMW chosen{};
    chosen.mask = TVIF_PARAM;
    chosen.hItem = TreeView_GetSelection(control(Control::Dir1));
    if (!chosen.hItem || !TreeView_GetItem(control(Control::Dir1), &chosen)) return std::nullopt;
    return dirItems_.at(static_cast<std::size_t>(chosen.lParam));
}

// The folder changed on disk: it is read a moment later, once for a burst of changes, and after
// a run for the changes made while it went on.
void Form1::folderChanged() {
    watch_->changeHandled();
    if (changes_.changed()) SetTimer(window_, kSettleTimer, static_cast<UINT>(kSettle.count()), nullptr);
}

void Form1::readAgain() {
    KillTimer(window_, kSettleTimer);
    changes_.waited();
    reader_->request(folder_);
}

// Shows what the reader read of the folder shown; a reading of another is of no use. When the
// folder has gone, its nearest existing parent takes its place.
void Form1::folderRead() {
    std::unique_ptr<Reading> reading;
    {
        const std::scoped_lock lock(readingMutex_);
        reading = std::move(reading_);
    }
    if (!reading || reading->folder != folder_) return;
    DocumentListing& documents = reading->listing.documents;
    if (documents.error && NearestExistingFolder(folder_) != folder_) return setFolder(folder_);
    if (reading->listing.subfolders != subfolders_) showSubfolders(std::move(reading->listing.subfolders));
    const bool mended = static_cast<bool>(listing_.error) != static_cast<bool>(documents.error);
    if (listed_ && !mended) {
        updateDocuments(std::move(documents), std::move(reading->shown));
    } else {
        listDocuments(std::move(documents), std::move(reading->shown));
    }
    listed_ = true;
    if (toSelect_) selectNow(*std::exchange(toSelect_, std::nullopt));
}

// File1: the folder's documents, or one row saying why it cannot be read.
void Form1::listDocuments(DocumentListing listing, std::vector<std::wstring> shown) {
    const HWND list = control(Control::File1);
    listing_ = std::move(listing);
    if (listing_.error) {
        listing_.names.clear();
        shown = {WideFromCodePage(UnreadableFolderText(listing_.error))};
    }
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_INITSTORAGE, shown.size(), 0);
    for (const std::wstring& row : shown)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Moves File1 to the listing by taking out and putting in rows, so that the rows that stay keep
// their selection, and the current row, the Shift anchor and the top row stay on their names.
void Form1::updateDocuments(DocumentListing listing, std::vector<std::wstring> shown) {
    const ListDifference difference = DifferenceBetween(listing_.names, listing.names);
    listing_ = std::move(listing);
    if (difference.removed.empty() && difference.inserted.empty()) return;
    const HWND list = control(Control::File1);
    const auto rowOf = [&](UINT message) {
        return static_cast<std::size_t>(SendMessageW(list, message, 0, 0));
    };
    const std::size_t caret = rowOf(LB_GETCARETINDEX), anchor = rowOf(LB_GETANCHORINDEX),
                      top = rowOf(LB_GETTOPINDEX);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (const RowRun& run : difference.removed) {
        for (std::size_t row = run.first + run.count; row-- > run.first;)
            SendMessageW(list, LB_DELETESTRING, row, 0);
    }
    for (const RowRun& run : difference.inserted) {
        for (std::size_t row = run.first; row < run.first + run.count; ++row)
            SendMessageW(list, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(shown.at(row).c_str()));
    }
    if (const std::optional<std::size_t> row = RowAfter(difference, anchor))
        SendMessageW(list, LB_SETANCHORINDEX, *row, 0);
    if (const std::optional<std::size_t> row = RowAfter(difference, caret))
        SendMessageW(list, LB_SETCARETINDEX, *row, TRUE);
    if (const std::optional<std::size_t> row = RowAfter(difference, top))
        SendMessageW(list, LB_SETTOPINDEX, *row, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Selects exactly the listed documents among names, at once or as soon as the folder is listed.
void Form1::select(const std::vector<fs::path>& names) {
    if (listed_) {
        selectNow(names);
    } else {
        toSelect_ = names;
    }
}

// One range of rows selected at a time, the first row of them made current and in view.
void Form1::selectNow(const std::vector<fs::path>& names) {
    const HWND list = control(Control::File1);
    const std::vector<RowRun> runs = RowsNamed(listing_.names, names);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_SETSEL, FALSE, -1);
    for (const RowRun& run : runs)
        SendMessageW(list, LB_SELITEMRANGEEX, run.first, static_cast<LPARAM>(run.first + run.count - 1));
    if (!runs.empty()) {
        SendMessageW(list, LB_SETANCHORINDEX, runs.front().first, 0);
        SendMessageW(list, LB_SETCARETINDEX, runs.front().first, FALSE);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

ListedDocuments Form1::documents() const {
    const HWND list = control(Control::File1);
    std::vector<int> rows(
        static_cast<std::size_t>(std::max<LRESULT>(0, SendMessageW(list, LB_GETSELCOUNT, 0, 0))));
    SendMessageW(list, LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data()));
    std::vector<bool> selected(listing_.names.size());
    for (const int row : rows) {
        if (static_cast<std::size_t>(row) < selected.size()) selected[static_cast<std::size_t>(row)] = true;
    }
    return DocumentsOf(listing_.names, selected);
}

// A row of File1, elided in the middle to the list's width; the tooltip shows it whole.
void Form1::drawDocument(const DRAWITEMSTRUCT& item) const {
    if (item.itemID == static_cast<UINT>(-1)) {
        if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
        return;
    }
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkMode(item.hDC, TRANSPARENT);
    const HGDIOBJ previous = SelectObject(item.hDC, dialogFont_.get());
    std::wstring text(static_cast<std::size_t>(SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0)),
                      L'\0');
    SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    RECT place = item.rcItem;
    const int margin = MulDiv(2, dpi_, 96);
    InflateRect(&place, -margin, 0);
    const std::wstring shown = ElidedToWidth(item.hDC, text, place.right - place.left);
    DrawTextW(item.hDC, shown.c_str(), static_cast<int>(shown.size()), &place,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(item.hDC, previous);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
}

// The tooltip over File1 shows the whole of the row under the pointer.
void Form1::setDocumentTip(NMTTDISPINFOW& tip) {
    const HWND list = control(Control::File1);
    POINT pointer{};
    GetCursorPos(&pointer);
    ScreenToClient(list, &pointer);
    const LRESULT found = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(pointer.x, pointer.y));
    const auto row = static_cast<WPARAM>(LOWORD(found));
    tip_.clear();
    if (HIWORD(found) == 0 && static_cast<LRESULT>(row) < SendMessageW(list, LB_GETCOUNT, 0, 0)) {
        tip_.resize(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, row, 0)));
        SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(tip_.data()));
    }
    tip.lpszText = tip_.data();
}

// The label follows completed changes: an arrow, a click beside the thumb, a key, the thumb let
// go; not the thumb's movement during a drag.
void Form1::wrapWidthScrolled(WORD code, WORD thumb) {
    const HWND bar = control(Control::wordwrapat);
    const int now = GetScrollPos(bar, SB_CTL);
    int width = now;
    switch (code) {
        case SB_LINELEFT:
            --width;
            break;
        case SB_LINERIGHT:
            ++width;
            break;
        case SB_PAGELEFT:
            width -= kWidthPageStep;
            break;
        case SB_PAGERIGHT:
            width += kWidthPageStep;
            break;
        case SB_LEFT:
            width = kMinimumWidth;
            break;
        case SB_RIGHT:
            width = kMaximumWidth;
            break;
        case SB_THUMBPOSITION:
            width = thumb;
            break;
        default:
            return;
    }
    width = std::clamp(width, kMinimumWidth, kMaximumWidth);
    if (width == now) return;
    SetScrollPos(bar, SB_CTL, width, TRUE);
    SetWindowTextW(control(Control::lblwordwrap), Wide(WrapLabel(width)).c_str());
}

// The run goes on in the background while the window paints and takes no input; after a
// while its progress shows.
void Form1::convertSelected() {
    if (run_) return;
    runDocuments_ = documents();
    runNames_ = SelectedShownNames(runDocuments_);
    latestDone_ = 0;
    focus_ = GetFocus();
    EnableWindow(window_, FALSE);
    // The outputs written set off no reading while the run goes on; one reading follows it.
    changes_.hold(true);
    const HWND window = window_;
    run_ = std::make_unique<BackgroundRun>(
        convert_, folder_, runDocuments_.entries, GetScrollPos(control(Control::wordwrapat), SB_CTL),
        [window](std::size_t done) { PostMessageW(window, kRunProgress, done, 0); },
        [window] { PostMessageW(window, kRunFinished, 0, 0); });
    SetTimer(window_, kProgressTimer, static_cast<UINT>(kProgressDelay.count()), nullptr);
}

void Form1::showProgress() {
    KillTimer(window_, kProgressTimer);
    if (!run_ || progress_) return;
    progress_ = std::make_unique<ProgressDialog>(window_, [this] { run_->requestStop(); });
    if (latestDone_ < runNames_.size())
        progress_->showDocument(latestDone_, runNames_.size(), runNames_[latestDone_]);
}

void Form1::runFinished() {
    KillTimer(window_, kProgressTimer);
    const RunOutcome outcome = run_->wait();
    run_.reset();
    progress_.reset();
    if (changes_.hold(false)) SetTimer(window_, kSettleTimer, static_cast<UINT>(kSettle.count()), nullptr);
    EnableWindow(window_, TRUE);
    SetFocus(focus_);
    ShowNotice(window_, CompletionNotice(runDocuments_, outcome));
}

void Form1::openDocuments(const std::vector<fs::path>& paths) {
    const std::optional<OpenWith> opened = OpenWithChoice(paths);
    if (!opened) return;
    setFolder(opened->folder);
    select(opened->names);
}

// Files dropped from Explorer are opened as by the command line.
void Form1::filesDropped(HDROP drop) {
    std::vector<fs::path> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
        DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
        paths.emplace_back(path);
    }
    DragFinish(drop);
    openDocuments(paths);
    SetForegroundWindow(window_);
}

}  // namespace tarvel
