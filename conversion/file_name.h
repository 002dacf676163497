// File names held as text: raw bytes on POSIX, as the system gives them; UTF-8 on Windows,
// whose names are UTF-16, so that no name goes through the 8-bit code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvel {

#ifdef _WIN32
// Returns the path that name spells. Bytes that are not UTF-8 become U+FFFD, so such a name
// fails to open rather than throwing.
std::filesystem::path PathFromName(std::string_view name);

// Returns path as UTF-8.
std::string NameOfPath(const std::filesystem::path& path);
#else
inline std::filesystem::path PathFromName(std::string_view name) { return name; }

inline std::string NameOfPath(const std::filesystem::path& path) { return path.string(); }
#endif

}  // namespace tarvel
