// The reasons the system gives for failures, as the conversion tells them.
#pragma once

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#endif

namespace tarvel::testing {

// A file that does not exist.
#ifdef _WIN32
inline const std::string kNoSuchFile = std::system_category().message(ERROR_FILE_NOT_FOUND);
#else
inline const std::string kNoSuchFile = std::strerror(ENOENT);
#endif

// A folder where a file is wanted: Windows says it as it says any file it may not open.
#ifdef _WIN32
inline const std::string kIsADirectory = std::system_category().message(ERROR_ACCESS_DENIED);
#else
inline const std::string kIsADirectory = std::strerror(EISDIR);
#endif

}  // namespace tarvel::testing
