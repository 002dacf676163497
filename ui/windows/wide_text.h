// Text between the window's logic, which speaks UTF-8, and Windows, which speaks UTF-16.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvel {

// Returns UTF-8 text as UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring Wide(std::string_view utf8);

// Returns UTF-16 text as UTF-8.
std::string Utf8(std::wstring_view text);

// Returns text in the system's 8-bit code page as UTF-16.
std::wstring WideFromCodePage(std::string_view text);

// Returns a name or path as the lists show it, on one row.
std::wstring Listed(const std::filesystem::path& path);

// Returns text as it fits width pixels in the font selected into dc: whole, or elided in the
// middle.
std::wstring ElidedToWidth(HDC dc, std::wstring_view text, int width);

}  // namespace tarvel
