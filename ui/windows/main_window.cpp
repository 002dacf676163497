#include "main_window.h"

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
#include "ui/logic/trace.h"
#include "ui/logic/window_text.h"
#include "wide_text.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

constexpr wchar_t kClassName[] = L"TarvelConverterForm1";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr UINT kFolderChanged = WM_APP + 1;
constexpr UINT kScrollFolders = WM_APP + 2;
constexpr UINT kPosted = WM_APP + 3;
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT_PTR kSettleTimer = 2;
constexpr UINT_PTR kDriveTimer = 3;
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

// Returns a control's text colour: the table's, or the system's.
COLORREF TextColour(Control control) {
    const std::optional<Colour> colour = TextColourOf(control);
    return colour ? RGB(colour->red, colour->green, colour->blue) : GetSysColor(COLOR_WINDOWTEXT);
}

// Returns a drive as a drive list shows it: its letter and, when it has one, its volume label.
std::wstring DriveListText(const fs::path& root) {
    wchar_t label[MAX_PATH + 1] = L"";
    const bool named =
        GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) &&
        label[0] != L'\0';
    return Wide(DriveName(root)) + (named ? L" [" + std::wstring(label) + L"]" : L"");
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

// Gives a message to a list box's own procedure, past the subclasses that watch its keys, mouse
// and paints (the window's and the tooltip's), which find their data in a window property on
// every message: under wine, whose server keeps the properties, adding 20,000 rows took 0.9 s
// by SendMessage, 0.05 s this way.
LRESULT CallListBox(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(reinterpret_cast<WNDPROC>(GetClassLongPtrW(list, GCLP_WNDPROC)), list, message,
                           wParam, lParam);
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

// Returns a named font at dpi.
LOGFONTW LogicalFont(const NamedFont& named, int dpi) {
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(named.points * dpi / 72 + 0.5);
    font.lfWeight = FW_NORMAL;
    font.lfUnderline = named.underline;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, Wide(named.face).c_str(), LF_FACESIZE);
    return font;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {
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
    pointingHand_ = LoadCursorW(instance, MAKEINTRESOURCEW(IDC_POINTING_HAND));
    CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, Wide(kWindowTitle).c_str(), kWindowStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
}

MainWindow::~MainWindow() {
    if (window_) DestroyWindow(window_);
    if (folderIcons_) ImageList_Destroy(folderIcons_);
    if (logo_) DestroyIcon(logo_);
}

HWND MainWindow::window() const { return window_; }

HWND MainWindow::control(Control name) const { return controls_[static_cast<int>(name)]; }

bool MainWindow::takeDialogMessage(MSG& message) {
    return (progress_ && IsDialogMessageW(progress_->window(), &message)) ||
           IsDialogMessageW(window_, &message);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form ? form->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            created();
            return 0;
        case WM_DPICHANGED:
            dpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_ACTIVATE:
            activated(LOWORD(wParam) != WA_INACTIVE);
            return 0;
        case WM_PAINT:
            paintBand();
            return 0;
        case WM_CTLCOLORSTATIC:
            return colourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_SETCURSOR:
            if (setCursor(reinterpret_cast<HWND>(wParam))) return TRUE;
            break;
        case WM_COMMAND:
            return command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        case WM_NOTIFY:
            return notify(*reinterpret_cast<NMHDR*>(lParam));
        case WM_DRAWITEM:
            drawDocument(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_DEVICECHANGE:
            pollDrives(false);
            return TRUE;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lParam) == control(Control::WidthBar)) {
                wrapWidthScrolled(LOWORD(wParam), HIWORD(wParam));
            }
            return 0;
        case WM_DROPFILES:
            filesDropped(reinterpret_cast<HDROP>(wParam));
            return 0;
        case kFolderChanged:
            watch_->changeHandled();
            controller_->changedOnDisk();
            return 0;
        case kPosted:
            posted_.run();
            return 0;
        case WM_TIMER:
            if (wParam == kProgressTimer) controller_->progressDue();
            if (wParam == kSettleTimer) controller_->settled();
            if (wParam == kDriveTimer) pollDrives(false);
            return 0;
        case kScrollFolders:
            scrollIntoView();
            return 0;
        case WM_DESTROY:
            controller_.reset();
            watch_.reset();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            return DefWindowProcW(std::exchange(window_, nullptr), message, wParam, lParam);
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void MainWindow::created() {
    dpi_ = static_cast<int>(GetDpiForWindow(window_));
    watch_ =
        std::make_unique<FolderWatch>([window = window_] { PostMessageW(window, kFolderChanged, 0, 0); });
    createControls();
    addTips();
    addFolderIcons();
    controller_ = std::make_unique<WindowController>(static_cast<WindowView&>(*this));
    layOut();
    pollDrives(true);
    std::error_code noFolder;
    controller_->openFolder(fs::current_path(noFolder));
    focus_ = control(Control::ConvertButton);
    SetTimer(window_, kDriveTimer, static_cast<UINT>(kDrivePoll.count()), nullptr);
}

// Laid out anew for the monitor's DPI, where the system suggests.
void MainWindow::dpiChanged(int dpi, const RECT& suggested) {
    dpi_ = dpi;
    layOut();
    RECT frame{};
    GetWindowRect(window_, &frame);
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The focus leaves with the window and comes back to the same control.
void MainWindow::activated(bool active) {
    if (!active) {
        if (HWND focused = GetFocus(); focused && IsChild(window_, focused)) focus_ = focused;
    } else if (focus_) {
        SetFocus(focus_);
    }
}

// A run shows the busy cursor; the web address, a pointing hand. Returns whether it set one.
bool MainWindow::setCursor(HWND under) {
    if (running_) {
        SetCursor(LoadCursorW(nullptr, progress_ ? IDC_APPSTARTING : IDC_WAIT));
        return true;
    }
    if (under != control(Control::WebAddress)) return false;
    SetCursor(pointingHand_);
    return true;
}

// The controls in keyboard order, which is the order they are made in, as the table says.
void MainWindow::createControls() {
    const struct {
        const wchar_t* kind;
        DWORD style;
        DWORD extendedStyle = 0;
    } kinds[] = {
        {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP},
        {WC_TREEVIEWW, TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL,
         WS_EX_CLIENTEDGE},
        // Drawn by the window, so that long names are elided in the middle.
        {WC_LISTBOXW,
         LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | LBS_OWNERDRAWFIXED |
             WS_TABSTOP | WS_VSCROLL,
         WS_EX_CLIENTEDGE},
        {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL},
        {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP},
        {WC_SCROLLBARW, SBS_HORZ | WS_TABSTOP},
        {WC_STATICW, SS_LEFT | SS_NOPREFIX},
        {WC_STATICW, SS_RIGHT | SS_NOPREFIX},
        {WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_NOTIFY},
        {WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_NOTIFY},
        {WC_STATICW, SS_LEFT | SS_NOPREFIX},
        {WC_BUTTONW, BS_GROUPBOX | WS_CLIPSIBLINGS},
    };
    static_assert(std::size(kinds) == kControlCount);
    for (int i = 0; i < kControlCount; ++i) {
        const auto name = static_cast<Control>(i);
        const std::wstring accessibleName = AccessibleNameOf(name) ? Wide(AccessibleNameOf(name)) : L"";
        // Screen readers name a list by the label just before it in z-order, shown or hidden.
        if (!accessibleName.empty()) {
            CreateWindowExW(0, WC_STATICW, accessibleName.c_str(), WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0,
                            window_, nullptr, instance_, nullptr);
        }
        // Where the name is read off the control itself; a drop-down list's text is its chosen drive.
        const std::wstring text = name == Control::DriveList ? L"" : Wide(CaptionOf(name)) + accessibleName;
        controls_[i] = CreateWindowExW(
            kinds[i].extendedStyle, kinds[i].kind, text.c_str(), WS_CHILD | WS_VISIBLE | kinds[i].style, 0, 0,
            0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(name))), instance_, nullptr);
    }
    // The slider is named by its own label, which follows its changes: moved just before it.
    SetWindowPos(control(Control::WidthLabel), GetWindow(control(Control::WidthBar), GW_HWNDPREV), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    auto width = Sized<SCROLLINFO>();
    width.fMask = SIF_RANGE | SIF_POS;
    width.nMin = kMinimumWidth;
    width.nMax = kMaximumWidth;
    width.nPos = kDefaultWidth;
    SetScrollInfo(control(Control::WidthBar), SB_CTL, &width, FALSE);
    // Enter on a button presses it; on a folder, opens it.
    for (const Control name : {Control::ConvertButton, Control::ExitButton, Control::FolderList}) {
        SetWindowSubclass(control(name), enterOpens, 0, reinterpret_cast<DWORD_PTR>(this));
    }
}

// The author's address over the author's name, and a document's whole name over its row; the file
// list's keys and pointer.
void MainWindow::addTips() {
    // A name's "&" is shown, not taken for a mnemonic.
    tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                               0, window_, nullptr, instance_, nullptr);
    std::wstring mail = Wide(kAuthorEmail);
    auto tool = Sized<TTTOOLINFOW>();
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control(Control::Author));
    tool.lpszText = mail.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The whole name of the document under the pointer, asked for as the tip shows.
    tool.uId = reinterpret_cast<UINT_PTR>(control(Control::FileList));
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN));
    // Made after the tip's own, so that it sees the pointer first: a tip leaving its row goes.
    SetWindowSubclass(control(Control::FileList), fileListInput, 0, reinterpret_cast<DWORD_PTR>(this));
}

// The shell's own open and closed folders (its icons 5 and 4), as Explorer shows them.
void MainWindow::addFolderIcons() {
    const int side = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi_));
    folderIcons_ = ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 2, 0);
    for (const int icon : {5, 4}) {
        ImageList_AddIcon(folderIcons_, static_cast<HICON>(LoadImageW(GetModuleHandleW(L"shell32.dll"),
                                                                      MAKEINTRESOURCEW(icon), IMAGE_ICON,
                                                                      side, side, LR_SHARED)));
    }
    TreeView_SetImageList(control(Control::FolderList), folderIcons_, TVSIL_NORMAL);
}

// Places the controls and sizes the window for the monitor's DPI.
void MainWindow::layOut() {
    makeFonts();
    for (int i = 0; i < kControlCount; ++i) {
        const auto name = static_cast<Control>(i);
        PixelRect place = PixelsOf(PlacementOf(name), dpi_);
        if (name == Control::DriveList) {
            // A drop-down list's height is its field's and its list's; the field is the placement's.
            SendMessageW(control(name), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                         place.height - 2 * GetSystemMetricsForDpi(SM_CYEDGE, dpi_) - 2);
            place.height *= kDriveListRows;
        }
        if (name == Control::FileList) {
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
    // The logo's image nearest its size at this DPI: 32 pixels, or 64 drawn smaller or as it is.
    if (logo_) DestroyIcon(logo_);
    const PixelRect logo = PixelsOf(kLogo, dpi_);
    logo_ = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(IDI_LOGO), IMAGE_ICON, logo.width, logo.height, 0));
    const PixelRect client = PixelsOf(kClientArea, dpi_);
    RECT frame{0, 0, client.width, client.height};
    AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, WS_EX_ACCEPTFILES, static_cast<UINT>(dpi_));
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

// The system's dialog font for the controls that name none; Arial and Verdana for the band.
// Captions that must fit their labels get the dialog font made smaller as far as need be.
void MainWindow::makeFonts() {
    auto metrics = Sized<NONCLIENTMETRICSW>();
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi_));
    dialogFont_.reset(CreateFontIndirectW(&metrics.lfMessageFont));

    const HDC dc = GetDC(window_);
    const auto fitting = [&](const std::vector<std::string>& captions, Control label) {
        const int width = PixelsOf(PlacementOf(label), dpi_).width;
        LOGFONTW font = metrics.lfMessageFont;
        const auto sized = [&](double points) {
            font.lfHeight = -static_cast<LONG>(points * dpi_ / 72 + 0.5);
            return Font(CreateFontIndirectW(&font));
        };
        std::vector<std::wstring> wide;
        for (const std::string& caption : captions) wide.push_back(Wide(caption));
        const double points = -metrics.lfMessageFont.lfHeight * 72.0 / dpi_;
        return sized(FittingPoints(
            points, [&](double tried) { return WidestText(dc, sized(tried).get(), wide) <= width; }));
    };
    versionFont_ = fitting({kVersionCaption}, Control::Version);
    wrapFont_ = fitting(WrapLabelsToFit(), Control::WidthLabel);
    ReleaseDC(window_, dc);

    for (int i = 0; i < kControlCount; ++i) {
        const std::optional<NamedFont> named = FontOf(static_cast<Control>(i));
        const LOGFONTW font = named ? LogicalFont(*named, dpi_) : LOGFONTW{};
        namedFonts_[i].reset(named ? CreateFontIndirectW(&font) : nullptr);
        const HFONT shown = named ? namedFonts_[i].get() : dialogFont_.get();
        SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(shown), FALSE);
    }
    for (const auto& [name, font] :
         {std::pair{Control::Version, versionFont_.get()}, std::pair{Control::WidthLabel, wrapFont_.get()}})
        SendMessageW(control(name), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_.get()), FALSE);
}

// The white band behind the labels at the top, and the logo on it.
void MainWindow::paintBand() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    const PixelRect band = PixelsOf(kBand, dpi_);
    const RECT white{band.x, band.y, band.x + band.width, band.y + band.height};
    FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const PixelRect logo = PixelsOf(kLogo, dpi_);
    DrawIconEx(dc, logo.x, logo.y, logo_, logo.width, logo.height, 0, nullptr, DI_NORMAL);
    EndPaint(window_, &paint);
}

// The labels on the band show it through; the wrap label shows the window's colour.
LRESULT MainWindow::colourStatic(HDC dc, HWND label) {
    const auto found = std::ranges::find(controls_, label);
    const auto name = static_cast<Control>(found - controls_.begin());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TextColour(name));
    return reinterpret_cast<LRESULT>(IsOnBand(name) ? GetStockObject(WHITE_BRUSH)
                                                    : GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT MainWindow::command(WORD id, WORD code, HWND) {
    if (id == IdOf(Control::ConvertButton) && code == BN_CLICKED) {
        convertSelected();
    } else if (id == IdOf(Control::ExitButton) && code == BN_CLICKED) {
        DestroyWindow(window_);
    } else if (id == IdOf(Control::DriveList)) {
        // Moving through the closed list chooses at once; in the open list, once it closes.
        const bool open = SendMessageW(control(Control::DriveList), CB_GETDROPPEDSTATE, 0, 0);
        if (code == CBN_DROPDOWN) relabelDrives();
        if ((code == CBN_SELCHANGE && !open) || code == CBN_CLOSEUP) driveChosen();
    }
    return 0;
}

LRESULT MainWindow::notify(NMHDR& header) {
    if (header.hwndFrom == tooltip_ && header.code == TTN_GETDISPINFOW &&
        header.idFrom == reinterpret_cast<UINT_PTR>(control(Control::FileList))) {
        setDocumentTip(reinterpret_cast<NMTTDISPINFOW&>(header));
        return 0;
    }
    if (header.hwndFrom != control(Control::FolderList)) return 0;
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

// The tooltip over the file list goes when the pointer moves to another row, and shows that
// row's name; Ctrl+A selects every document.
LRESULT CALLBACK MainWindow::fileListInput(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR form) {
    auto* self = reinterpret_cast<MainWindow*>(form);
    if (message == WM_KEYDOWN && wParam == 'A' && GetKeyState(VK_CONTROL) < 0) {
        // Selecting every row moves the anchor Shift extends from; it stays where it was.
        const LRESULT anchor = SendMessageW(list, LB_GETANCHORINDEX, 0, 0);
        SendMessageW(list, LB_SETSEL, TRUE, -1);
        SendMessageW(list, LB_SETANCHORINDEX, static_cast<WPARAM>(anchor), 0);
        return 0;
    }
    if (message == WM_MOUSEMOVE) {
        const LRESULT row = SendMessageW(list, LB_ITEMFROMPOINT, 0, lParam);
        if (std::exchange(self->tipRow_, row) != row) SendMessageW(self->tooltip_, TTM_POP, 0, 0);
    }
    if (message == WM_PAINT) {
        const LRESULT painted = DefSubclassProc(list, message, wParam, lParam);
        if (!std::exchange(self->paintedSinceListed_, true)) Trace("list shown");
        return painted;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

// Enter presses a focused button, and opens the folder chosen in the folder list.
LRESULT CALLBACK MainWindow::enterOpens(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR form) {
    const bool enter = wParam == VK_RETURN;
    if (message == WM_GETDLGCODE && lParam && reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN &&
        reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN) {
        return DefSubclassProc(control, message, wParam, lParam) | DLGC_WANTMESSAGE;
    }
    if (message == WM_KEYDOWN && enter) {
        auto* self = reinterpret_cast<MainWindow*>(form);
        if (control == self->control(Control::FolderList)) {
            self->openFolderItem();
        } else {
            SendMessageW(control, BM_CLICK, 0, 0);
        }
        return 0;
    }
    if (message == WM_CHAR && wParam == L'\r') return 0;
    return DefSubclassProc(control, message, wParam, lParam);
}

// Drives added or taken away while the window is open join or leave the list (not while it is
// open under the user's hand).
void MainWindow::pollDrives(bool evenIfUnchanged) {
    if (SendMessageW(control(Control::DriveList), CB_GETDROPPEDSTATE, 0, 0)) return;
    const DWORD mask = GetLogicalDrives();
    if (mask == driveMask_ && !evenIfUnchanged) return;
    driveMask_ = mask;
    wchar_t system[MAX_PATH] = L"";
    GetSystemWindowsDirectoryW(system, MAX_PATH);
    controller_->drivesAre(LogicalDrives(), fs::path(system).root_path());
}

void MainWindow::driveChosen() {
    const auto row = static_cast<int>(SendMessageW(control(Control::DriveList), CB_GETCURSEL, 0, 0));
    if (row >= 0) controller_->driveChosen(static_cast<std::size_t>(row));
}

// The drives' labels as they are now (a disk put in), as the list opens.
void MainWindow::relabelDrives() {
    const LRESULT row = SendMessageW(control(Control::DriveList), CB_GETCURSEL, 0, 0);
    showDrives(std::vector<fs::path>(driveRoots_));
    SendMessageW(control(Control::DriveList), CB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void MainWindow::showDrives(const std::vector<fs::path>& roots) {
    const HWND list = control(Control::DriveList);
    driveRoots_ = roots;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const fs::path& root : driveRoots_) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(DriveListText(root).c_str()));
    }
}

void MainWindow::showDriveRow(std::optional<std::size_t> row) {
    SendMessageW(control(Control::DriveList), CB_SETCURSEL,
                 row ? static_cast<WPARAM>(*row) : static_cast<WPARAM>(-1), 0);
}

// The folder list: the folders from the root down to the folder; its subfolders follow once read.
void MainWindow::showFolderPath(const std::vector<fs::path>& folders) {
    const HWND tree = control(Control::FolderList);
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    TreeView_DeleteAllItems(tree);
    folderItems_.clear();
    HTREEITEM shown = TVI_ROOT;
    for (const fs::path& folderOnPath : folders) {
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

HTREEITEM MainWindow::addFolderItem(HTREEITEM parent, const fs::path& path, int icon) {
    const fs::path name = path.filename();
    std::wstring text = Listed(name.empty() ? path : name);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = text.data();
    insert.item.iImage = insert.item.iSelectedImage = icon;
    insert.item.lParam = static_cast<LPARAM>(folderItems_.size());
    folderItems_.push_back(path);
    return TreeView_InsertItem(control(Control::FolderList), &insert);
}

// The subfolders read of the folder, below it; the focus stays on the subfolder it was on.
void MainWindow::showSubfolders(const std::vector<fs::path>& names) {
    const HWND tree = control(Control::FolderList);
    const fs::path& folder = controller_->folder();
    const std::optional<fs::path> chosen = chosenFolder();
    const bool onSubfolder = chosen && chosen->parent_path() == folder && *chosen != folder;
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    while (const HTREEITEM child = TreeView_GetChild(tree, shownItem_)) TreeView_DeleteItem(tree, child);
    HTREEITEM keptFocus = nullptr;
    for (const fs::path& name : names) {
        const HTREEITEM subfolder = addFolderItem(shownItem_, folder / name, 1);
        if (onSubfolder && folder / name == *chosen) keptFocus = subfolder;
    }
    TreeView_Expand(tree, shownItem_, TVE_EXPAND);
    if (onSubfolder) TreeView_SelectItem(tree, keptFocus ? keptFocus : shownItem_);
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
    PostMessageW(window_, kScrollFolders, 0, 0);
}

// Puts the folder at the top of the folder list, its subfolders below it, and its name in sight
// however deep it lies.
void MainWindow::scrollIntoView() {
    const HWND tree = control(Control::FolderList);
    TreeView_SelectSetFirstVisible(tree, shownItem_);
    TreeView_EnsureVisible(tree, TreeView_GetSelection(tree));
    RECT name{};
    if (!TreeView_GetItemRect(tree, shownItem_, &name, TRUE)) return;
    const int sideways =
        GetScrollPos(tree, SB_HORZ) + name.left - 2 * static_cast<int>(TreeView_GetIndent(tree));
    SendMessageW(tree, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, std::max(0, sideways)), 0);
}

// Opening the folder already shown reads it again.
void MainWindow::openFolderItem() {
    if (const std::optional<fs::path> chosen = chosenFolder()) controller_->openFolder(*chosen);
}

// Returns the folder of the item chosen in the folder list, if any.
std::optional<fs::path> MainWindow::chosenFolder() const {
    TVITEMW chosen{};
    chosen.mask = TVIF_PARAM;
    chosen.hItem = TreeView_GetSelection(control(Control::FolderList));
    if (!chosen.hItem || !TreeView_GetItem(control(Control::FolderList), &chosen)) return std::nullopt;
    return folderItems_.at(static_cast<std::size_t>(chosen.lParam));
}

// The file list's next paint shows the reading.
void MainWindow::listsShown() { paintedSinceListed_ = false; }

void MainWindow::showNotice(const NoticeText& notice) { ShowNotice(window_, notice); }

// The window paints but takes no input; the focus comes back to where it was.
void MainWindow::runStarted() {
    running_ = true;
    focus_ = GetFocus();
    EnableWindow(window_, FALSE);
}

void MainWindow::showProgress(const ProgressShown& progress) {
    if (!progress_) progress_ = std::make_unique<ProgressDialog>(window_, [this] { controller_->stopRun(); });
    progress_->showProgress(progress);
}

void MainWindow::showStopping() {
    if (progress_) progress_->showStopping();
}

void MainWindow::runEnded() {
    running_ = false;
    progress_.reset();
    EnableWindow(window_, TRUE);
    SetFocus(focus_);
}

void MainWindow::startProgressWait(std::chrono::milliseconds wait) {
    SetTimer(window_, kProgressTimer, static_cast<UINT>(wait.count()), nullptr);
}

void MainWindow::stopProgressWait() { KillTimer(window_, kProgressTimer); }

void MainWindow::watch(const fs::path& folder) { watch_->watch(folder); }

void MainWindow::startSettling() {
    SetTimer(window_, kSettleTimer, static_cast<UINT>(kSettle.count()), nullptr);
}

void MainWindow::stopSettling() { KillTimer(window_, kSettleTimer); }

// Tasks wait for the window's thread; a message to a window gone is dropped with them.
void MainWindow::post(std::function<void()> task) {
    posted_.add(std::move(task));
    PostMessageW(window_, kPosted, 0, 0);
}

// Fills the file list with rows, in place of those shown.
void MainWindow::fillFileList(const std::vector<std::wstring>& rows) {
    const HWND list = control(Control::FileList);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_INITSTORAGE, rows.size(), 0);
    for (const std::wstring& row : rows)
        CallListBox(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void MainWindow::showDocuments(const std::vector<std::string>& names) {
    std::vector<std::wstring> rows;
    rows.reserve(names.size());
    for (const std::string& name : names) rows.push_back(Wide(name));
    fillFileList(rows);
}

void MainWindow::showReading() { fillFileList({Wide(kReadingText)}); }

void MainWindow::showUnreadable(const std::string& text) { fillFileList({WideFromCodePage(text)}); }

// Takes out and puts in rows, so that the rows that stay keep their selection, and the current
// row, the Shift anchor and the top row stay on their names.
void MainWindow::updateDocuments(const ListDifference& difference, const std::vector<std::string>& names) {
    const HWND list = control(Control::FileList);
    const auto rowOf = [&](UINT message) {
        return static_cast<std::size_t>(SendMessageW(list, message, 0, 0));
    };
    const std::size_t caret = rowOf(LB_GETCARETINDEX), anchor = rowOf(LB_GETANCHORINDEX),
                      top = rowOf(LB_GETTOPINDEX);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (const RowRun& run : difference.removed) {
        for (std::size_t row = run.first + run.count; row-- > run.first;)
            CallListBox(list, LB_DELETESTRING, row, 0);
    }
    for (const RowRun& run : difference.inserted) {
        for (std::size_t row = run.first; row < run.first + run.count; ++row)
            CallListBox(list, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(Wide(names.at(row)).c_str()));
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

// One range of rows selected at a time, the first row of them made current and in view.
void MainWindow::selectDocuments(const std::vector<RowRun>& runs) {
    const HWND list = control(Control::FileList);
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

std::vector<bool> MainWindow::selectedRows() const {
    const HWND list = control(Control::FileList);
    std::vector<int> rows(
        static_cast<std::size_t>(std::max<LRESULT>(0, SendMessageW(list, LB_GETSELCOUNT, 0, 0))));
    SendMessageW(list, LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data()));
    std::vector<bool> selected(
        static_cast<std::size_t>(std::max<LRESULT>(0, SendMessageW(list, LB_GETCOUNT, 0, 0))));
    for (const int row : rows) selected.at(static_cast<std::size_t>(row)) = true;
    return selected;
}

// A row of the file list, elided in the middle to the list's width; the tooltip shows it whole.
void MainWindow::drawDocument(const DRAWITEMSTRUCT& item) const {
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

// The tooltip over the file list shows the whole of the row under the pointer.
void MainWindow::setDocumentTip(NMTTDISPINFOW& tip) {
    const HWND list = control(Control::FileList);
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
void MainWindow::wrapWidthScrolled(WORD code, WORD thumb) {
    const HWND bar = control(Control::WidthBar);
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
    SetWindowTextW(control(Control::WidthLabel), Wide(WrapLabel(width)).c_str());
}

void MainWindow::convertSelected() {
    controller_->convert(selectedRows(), GetScrollPos(control(Control::WidthBar), SB_CTL));
}

void MainWindow::openDocuments(const std::vector<fs::path>& paths) { controller_->openDocuments(paths); }

// Files dropped from Explorer are opened as by the command line.
void MainWindow::filesDropped(HDROP drop) {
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
