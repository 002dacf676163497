#include "wide_text.h"

#include <windows.h>

#include "ui/logic/shown_names.h"

namespace tarvel {
namespace {

std::wstring WideFrom(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

}  // namespace

std::wstring Wide(std::string_view utf8) { return WideFrom(CP_UTF8, utf8); }

std::wstring WideFromCodePage(std::string_view text) { return WideFrom(CP_ACP, text); }

std::wstring Shown(const std::filesystem::path& path) { return Wide(ShownName(path)); }

}  // namespace tarvel
