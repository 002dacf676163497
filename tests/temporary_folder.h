// A test fixture with a fresh temporary folder of its own, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "conversion/file_name.h"

namespace tarvel::testing {

// Returns the file's bytes, or none where it cannot be read. Copied whole by the stream library,
// not a character at a time in the test's own (under the sanitizers, instrumented) code.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

class TemporaryFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() / ("tarvel-" + std::to_string(::getpid()) + "-" +
                                                            test->test_suite_name() + "-" + test->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Path(const std::string& name) const { return NameOfPath(folder_ / PathFromName(name)); }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ / PathFromName(name), std::ios::binary) << bytes;
    }

    std::string Read(const std::string& name) const { return ReadFile(folder_ / PathFromName(name)); }

    // Returns the names in the folder.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.insert(NameOfPath(entry.path().filename()));
        }
        return names;
    }

    std::filesystem::path folder_;
};

}  // namespace tarvel::testing
