/*
 * Converts text between UTF-8, the system code page and UTF-16 through the Windows conversion
 * calls, and shortens text to a pixel width by measuring it in the font of the device context.
 */
#include "wide_text.h"

#include "ui/logic/shown_names.h"

namespace tarvel {
namespace {

std::wstring WideFrom(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call, given no buffer, only returns how many UTF-16 units the text needs; the
    // second call fills a string of exactly that size.
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

}  // namespace

std::wstring Wide(std::string_view utf8) { return WideFrom(CP_UTF8, utf8); }

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    std::string utf8(static_cast<std::size_t>(
                         WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                        nullptr);
    return utf8;
}

std::wstring WideFromCodePage(std::string_view text) { return WideFrom(CP_ACP, text); }

std::wstring Listed(const std::filesystem::path& path) { return Wide(ListedName(path)); }

std::wstring ElidedToWidth(HDC dc, std::wstring_view text, int width) {
    const auto fits = [&](std::wstring_view shown) {
        SIZE size{};
        GetTextExtentPoint32W(dc, shown.data(), static_cast<int>(shown.size()), &size);
        return size.cx <= width;
    };
    if (fits(text)) return std::wstring(text);
    // The UTF-8 logic picks where to cut, and each candidate is turned back into UTF-16 so it can
    // be measured in the same font.
    return Wide(ElideMiddle(Utf8(text), [&](std::string_view shown) { return fits(Wide(shown)); }));
}

}  // namespace tarvel
