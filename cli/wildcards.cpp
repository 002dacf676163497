/*
 * Expands wildcard arguments for Windows. For each argument, LastNameStart finds where its last
 * name begins, and only a * or ? from there on sends it to MatchingNames, which lists the folder's
 * matches and sorts them without regard to case. Each match is joined to the folder part as typed.
 */
#include "wildcards.h"

#include <windows.h>

#include <algorithm>

namespace tarvel {
namespace {

// Returns where arg's last name starts: after its last separator or drive's colon.
std::size_t LastNameStart(const std::wstring& arg) {
    // The colon counts so that "C:*.tvl" keeps "C:" as its folder; "docs\a*.tvl" gives 5.
    const std::size_t separator = arg.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? 0 : separator + 1;
}

// Returns the names in pattern's folder that match its last name, "." and ".." left out.
std::vector<std::wstring> MatchingNames(const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // No match, or a folder that cannot be searched, returns no names, so the caller keeps the
    // argument.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::ranges::sort(names, [](const std::wstring& a, const std::wstring& b) {
        // A length of -1 means null-terminated, and TRUE ignores case, so "a.tvl" sorts before
        // "B.tvl".
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    return names;
}

}  // namespace

std::vector<std::wstring> ExpandWildcards(const std::vector<std::wstring>& args) {
    std::vector<std::wstring> expanded;
    for (const std::wstring& arg : args) {
        const std::size_t nameStart = LastNameStart(arg);
        // A * or ? only in the folder part, before nameStart, is not searched.
        const std::vector<std::wstring> names = arg.find_first_of(L"*?", nameStart) == std::wstring::npos
                                                    ? std::vector<std::wstring>{}
                                                    : MatchingNames(arg);
        if (names.empty()) {
            expanded.push_back(arg);
            continue;
        }
        // cFileName holds only the name, so the folder prefix is added back as given.
        for (const std::wstring& name : names) expanded.push_back(arg.substr(0, nameStart) + name);
    }
    return expanded;
}

}  // namespace tarvel
