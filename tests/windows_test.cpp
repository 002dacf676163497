// Tests what Windows does otherwise: UTF-16 names, folders beyond 260 characters, read-only
// outputs, outputs that another program holds open, hard-linked outputs, names taken meanwhile or
// too long, documents that change while read, and devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "cli/wildcards.h"
#include "conversion/conversion_run.h"
#include "conversion/file_system.h"
#include "rtf_expectations.h"
#include "run_tvl2rtf.h"
#include "temporary_folder.h"
#include "told.h"
#include "ui/logic/file_list.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::RtfDocument;
using ::testing::StartsWith;

using Windows = testing::TemporaryFolderTest;

// Names in UTF-8 reach the system in UTF-16: the output lands under the name that the system
// spells in UTF-16, for the run and for the command.
TEST_F(Windows, NamesInAnyLettersConvert) {
    struct Case {
        std::string name;
        std::wstring output;
    };
    const Case cases[] = {
        {"caf\u00e9.tvl", L"caf\u00e9.tvl.rtf"},
        {"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd.tvl",
         L"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd.tvl.rtf"},
        {"\u65e5\u672c\u8a9e.tvl", L"\u65e5\u672c\u8a9e.tvl.rtf"},
        {"beyond the BMP \U0001F600.tvl", L"beyond the BMP \U0001F600.tvl.rtf"},
    };
    const std::string expected = RtfDocument("\\par ba\t\r\n\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, "<P>ab</P>");
        EXPECT_TRUE(ConvertSelectedFiles(folder_, {{c.name, true}}, 110).empty());
        EXPECT_EQ(testing::ReadFile(folder_ / c.output), expected);

        fs::remove(folder_ / c.output);
        const auto [status, out, err] = testing::RunTvl2rtf({Path(c.name)});
        EXPECT_EQ(status, kExitSuccess) << err;
        EXPECT_EQ(testing::ReadFile(folder_ / c.output), expected);
    }
}

// A folder whose path is longer than 260 characters, the old limit of Windows' paths.
TEST_F(Windows, DeepFoldersConvert) {
    const std::wstring level(100, L'f');
    const fs::path deep = folder_ / level / level / level;
    // Made through the \\?\ form, which this test's helpers do not add themselves.
    const fs::path extended = LR"(\\?\)" + deep.native();
    fs::create_directories(extended);
    std::ofstream(extended / "a.tvl", std::ios::binary) << "<P>ab</P>";

    EXPECT_TRUE(ConvertSelectedFiles(deep, {{"a.tvl", true}}, 110).empty());
    EXPECT_EQ(testing::ReadFile(extended / "a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));

    // Emptied one by one: removing a whole tree this deep fails under wine.
    for (const fs::path& path : {extended / "a.tvl.rtf", extended / "a.tvl", extended, extended.parent_path(),
                                 extended.parent_path().parent_path()}) {
        fs::remove(path);
    }
}

// A read-only output is left as it was, still read-only, and the document fails naming it.
TEST_F(Windows, ReadOnlyOutputIsRefused) {
    Write("a.tvl", "<P>ab</P>");
    Write("a.tvl.rtf", "earlier output");
    const std::wstring output = (folder_ / "a.tvl.rtf").native();
    ASSERT_TRUE(SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_READONLY));

    const std::string reason = testing::Told(ConvertFile(folder_ / "a.tvl", {.width = 110}));
    EXPECT_EQ(reason, "cannot write a.tvl.rtf: " + std::system_category().message(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Read("a.tvl.rtf"), "earlier output");
    EXPECT_EQ(GetFileAttributesW(output.c_str()) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf"}));
    SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An output that another program holds open, sharing less than it takes to replace it, fails
// with the system's reason; the earlier output stays and no temporary file is left.
TEST_F(Windows, OutputHeldOpenByAnotherProgramIsKept) {
    Write("a.tvl", "<P>ab</P>");
    Write("a.tvl.rtf", "earlier output");
    struct Case {
        const char* name;
        DWORD sharing;
        std::string failure;
    };
    const Case cases[] = {
        {"shared for reading and writing, not deleting", FILE_SHARE_READ | FILE_SHARE_WRITE,
         "cannot replace a.tvl.rtf: "},
        {"shared for reading", FILE_SHARE_READ, "cannot write a.tvl.rtf: "},
        {"not shared", 0, "cannot write a.tvl.rtf: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HANDLE held = CreateFileW((folder_ / "a.tvl.rtf").c_str(), GENERIC_READ, c.sharing, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const std::string reason = testing::Told(ConvertFile(folder_ / "a.tvl", {.width = 110}));
        CloseHandle(held);

        EXPECT_THAT(reason, StartsWith(c.failure));
        EXPECT_GT(reason.size(), c.failure.size());  // and the system's reason
        EXPECT_EQ(Read("a.tvl.rtf"), "earlier output");
        EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf"}));
    }
    EXPECT_EQ(ConvertFile(folder_ / "a.tvl", {.width = 110}).failure, std::nullopt);
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

// A device or a pipe is no document: it fails at once rather than being read without end.
TEST_F(Windows, DevicesAndPipesAreRefused) {
    const std::wstring pipe = LR"(\\.\pipe\)" + folder_.filename().native();
    const HANDLE server =
        CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(testing::Told(ConvertFile(pipe, {.width = 110})), "not a regular file");
    CloseHandle(server);
    EXPECT_EQ(testing::Told(ConvertFile("NUL", {.width = 110})), "not a regular file");
}

// An output with other hard links has its name replaced, the other names keeping the earlier
// document; an output that is the document itself is refused, the document untouched.
TEST_F(Windows, HardLinkedOutputs) {
    Write("a.tvl", "<P>ab</P>");
    Write("a.tvl.rtf", "earlier output");
    fs::create_hard_link(folder_ / "a.tvl.rtf", folder_ / "linked.rtf");
    EXPECT_EQ(ConvertFile(folder_ / "a.tvl", {.width = 110}).failure, std::nullopt);
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
    EXPECT_EQ(Read("linked.rtf"), "earlier output");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "linked.rtf"}));

    fs::remove(folder_ / "a.tvl.rtf");
    fs::create_hard_link(folder_ / "a.tvl", folder_ / "a.tvl.rtf");
    EXPECT_EQ(testing::Told(ConvertFile(folder_ / "a.tvl", {.width = 110})),
              "cannot write a.tvl.rtf: it is the same file as an input");
    EXPECT_EQ(Read("a.tvl"), "<P>ab</P>");
}

// An output replaces only what was at its name when it was checked: a file that took the name
// meanwhile stays, and the document fails without a stray file.
TEST_F(Windows, AFileThatTookTheNameMeanwhileStays) {
    Write("a.tvl", "<P>ab</P>");
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier output replaced by another file" : "a new output's name taken");
        fs::remove(folder_ / "a.tvl.rtf");
        if (earlier) Write("a.tvl.rtf", "earlier");
        std::string reason;
        {
            OutputFile rtf(folder_ / "a.tvl.rtf", {});
            rtf.Write("new");
            Write("other", "another's");
            fs::rename(folder_ / "other", folder_ / "a.tvl.rtf");
            try {
                rtf.Commit();
            } catch (const std::runtime_error& error) {
                reason = error.what();
            }
        }
        EXPECT_EQ(reason, std::string(earlier ? "cannot replace" : "cannot write") +
                              " a.tvl.rtf: another file took its name meanwhile");
        EXPECT_EQ(Read("a.tvl.rtf"), "another's");
        EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf"}));
    }
}

// A new output whose name is longer than the volume takes fails as one that cannot be written,
// with that reason: there was nothing to replace.
TEST_F(Windows, ANewOutputWithANameTooLongFailsWithItsReason) {
    const std::string document = std::string(249, 'L') + ".tvl";  // its output's name: 257 letters
    Write(document, "<P>ab</P>");
    EXPECT_EQ(
        testing::Told(ConvertFile(folder_ / document, {.width = 110})),
        "cannot write " + document + ".rtf: " + std::system_category().message(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(Names(), (std::set<std::string>{document}));
}

// A document that grows while it is read fails.
TEST_F(Windows, ADocumentChangedWhileItIsReadFails) {
    Write("a.tvl", std::string(100000, 'x'));
    InputFile file(folder_ / "a.tvl");
    char block[4096];
    ASSERT_EQ(file.Read(block), sizeof block);
    std::ofstream(folder_ / "a.tvl", std::ios::app | std::ios::binary) << "<P>more</P>";
    try {
        while (file.Read(block) > 0) {
        }
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "changed while it was read");
    }
}

// cmd and PowerShell hand a program its wildcards as typed: those in an argument's last name
// become the names in its folder that match, in alphabetical order without regard to case.
TEST_F(Windows, ExpandsWildcardsInTheLastNameOfEachArgument) {
    for (const char* name : {"B.tvl", "a.tvl", "caf\u00e9 d.tvl", "notes.txt", "b.tvl.rtf"})
        Write(name, "<P>x</P>");
    fs::create_directory(folder_ / "sub.tvl");
    const std::wstring in = folder_.wstring() + L"\\";
    struct Case {
        std::vector<std::wstring> args;
        std::vector<std::wstring> expanded;
    };
    const Case cases[] = {
        // A folder matches too, and fails as a folder does.
        {{in + L"*.tvl"}, {in + L"a.tvl", in + L"B.tvl", in + L"caf\u00e9 d.tvl", in + L"sub.tvl"}},
        {{L"-w", L"60", in + L"?.tvl", L"--"}, {L"-w", L"60", in + L"a.tvl", in + L"B.tvl", L"--"}},
        // The folder's own "." and ".." are not among its names.
        {{in + L"*"},
         {in + L"a.tvl", in + L"B.tvl", in + L"b.tvl.rtf", in + L"caf\u00e9 d.tvl", in + L"notes.txt",
          in + L"sub.tvl"}},
        {{in + L"*.txt", in + L"plain.tvl"}, {in + L"notes.txt", in + L"plain.tvl"}},
        // Relative to the current folder, and with the folder given in any form.
        {{L"*.txt"}, {L"notes.txt"}},
        {{L"sub.tvl/../*.txt"}, {L"sub.tvl/../notes.txt"}},
        // Matching nothing, the argument stays, so that its failure names it.
        {{in + L"none*.tvl"}, {in + L"none*.tvl"}},
        // Wildcards before the last name are not expanded.
        {{in + L"s*\\*.tvl"}, {in + L"s*\\*.tvl"}},
        {{L"-"}, {L"-"}},
    };
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOfPath(c.args.back()));
        EXPECT_EQ(ExpandWildcards(c.args), c.expanded);
    }
    fs::current_path(before);
}

}  // namespace
}  // namespace tarvel
