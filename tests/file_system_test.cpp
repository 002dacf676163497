// Tests how inputs are read and outputs replaced on a real file system: links, modes, owners,
// read-only files and folders, files that are not regular, and signals during a write.
#include "conversion/file_system.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "conversion/conversion_run.h"
#include "rtf_expectations.h"
#include "run_tvl2rtf.h"
#include "temporary_folder.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::RtfDocument;

const std::string kInput = "<P>ab</P>";
const std::string kOutput = RtfDocument("\\par ba\t\r\n\r\n");

// Returns the account tests use as an unprivileged user, or nullptr.
const passwd* Nobody() { return ::getpwnam("nobody"); }

// Returns the permission bits of path, links followed.
fs::perms Mode(const fs::path& path) { return fs::status(path).permissions(); }

// Runs body in a child process, as nobody when asked and able; returns what body returned.
std::string InChild(const std::function<std::string()>& body, bool unprivileged) {
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (unprivileged && ::geteuid() == 0) {
            const passwd* nobody = Nobody();
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(2);
        }
        const std::string result = body();
        const bool written = ::write(channel[1], result.data(), result.size()) == ssize_t(result.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    std::string result;
    char block[4096];
    for (ssize_t got; (got = ::read(channel[0], block, sizeof block)) > 0;)
        result.append(block, std::size_t(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "child failed";
}

// Returns the reason the library gives for converting input, or "" when it converts.
std::string ThroughLibrary(const fs::path& input) { return ConvertFile(input, 110).value_or(""); }

// Returns the reason tvl2rtf tells for converting input, or "" when it converts.
std::string ThroughCommand(const fs::path& input) {
    const auto [status, out, err] = testing::RunTvl2rtf({input});
    const std::string prefix = "tvl2rtf: " + input.string() + ": ";
    if (status == kExitSuccess && err.empty()) return "";
    if (status != kExitFileFailed || !err.starts_with(prefix) || !err.ends_with('\n'))
        return "bad message: " + err;
    return err.substr(prefix.size(), err.size() - prefix.size() - 1);
}

using Convert = std::string (*)(const fs::path&);
const std::pair<const char*, Convert> kWays[] = {{"library", ThroughLibrary}, {"command", ThroughCommand}};

class FileSystem : public testing::TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        previousMask_ = ::umask(022);
        Arrange();
    }
    void TearDown() override {
        ::umask(previousMask_);
        fs::permissions(folder_, fs::perms::owner_all);  // a case may have taken it away
        TemporaryFolderTest::TearDown();
    }

    // Starts the folder again from a document a.tvl and an empty folder else/.
    void Arrange() {
        fs::permissions(folder_, fs::perms(0755));
        for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
        fs::create_directory(folder_ / "else");
        Write("a.tvl", kInput);
    }

    // Gives the folder, and what is in it, to nobody.
    void GiveToNobody() const {
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            ::lchown(entry.path().c_str(), Nobody()->pw_uid, Nobody()->pw_gid);
        ::chown(folder_.c_str(), Nobody()->pw_uid, Nobody()->pw_gid);
    }

    // Returns the names in the folder and in else/, with else/ names after "else/".
    std::set<std::string> AllNames() const {
        std::set<std::string> names = Names();
        for (const auto& entry : fs::directory_iterator(folder_ / "else"))
            names.insert("else/" + entry.path().filename().string());
        return names;
    }

    mode_t previousMask_ = 0;
};

// Each case is run through the library and through the command, from the same start.
TEST_F(FileSystem, OutputsAreReplacedTheWayCarefulProgramsDo) {
    if (::geteuid() == 0 && Nobody() == nullptr)
        GTEST_SKIP() << "needs a user nobody to run as, when run as root";
    struct Case {
        std::string name;
        bool unprivileged;  // run as nobody when the tests run as root
        std::function<void()> arrange;
        std::string reason;  // "" for a conversion
        std::function<void()> check;
    };
    const fs::path output = folder_ / "a.tvl.rtf";
    const Case cases[] = {
        {"a link stays a link and the file it names is replaced", false,
         [&] {
             Write("else/rtf", "earlier");
             fs::create_symlink("else/rtf", output);
         },
         "",
         [&] {
             EXPECT_EQ(fs::read_symlink(output), "else/rtf");
             EXPECT_EQ(Read("else/rtf"), kOutput);
             EXPECT_EQ(AllNames(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "else", "else/rtf"}));
         }},
        {"a chain of links is followed to its end, each relative to its own folder", false,
         [&] {
             Write("else/rtf", "earlier");
             fs::create_symlink("rtf", folder_ / "else/second");
             fs::create_symlink("else/second", output);
         },
         "",
         [&] {
             EXPECT_EQ(fs::read_symlink(output), "else/second");
             EXPECT_EQ(fs::read_symlink(folder_ / "else/second"), "rtf");
             EXPECT_EQ(Read("else/rtf"), kOutput);
         }},
        {"a dangling link: the file it names is created", false,
         [&] { fs::create_symlink("else/new.rtf", output); }, "",
         [&] {
             EXPECT_EQ(fs::read_symlink(output), "else/new.rtf");
             EXPECT_EQ(Read("else/new.rtf"), kOutput);
             EXPECT_EQ(Mode(folder_ / "else/new.rtf"), fs::perms(0644));
         }},
        {"a link to a device is not written", false, [&] { fs::create_symlink("/dev/null", output); },
         "cannot write /dev/null: not a regular file",
         [&] { EXPECT_EQ(fs::read_symlink(output), "/dev/null"); }},
        {"a new output gets its mode from the umask", false, [&] {}, "",
         [&] { EXPECT_EQ(Mode(output), fs::perms(0644)); }},
        {"an existing output keeps its mode", false,
         [&] {
             Write("a.tvl.rtf", "earlier");
             fs::permissions(output, fs::perms(0600));
         },
         "",
         [&] {
             EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
             EXPECT_EQ(Mode(output), fs::perms(0600));
         }},
        {"hard links all see the new output", false,
         [&] {
             Write("a.tvl.rtf", "earlier");
             fs::create_hard_link(output, folder_ / "else/linked.rtf");
         },
         "",
         [&] {
             EXPECT_EQ(Read("else/linked.rtf"), kOutput);
             EXPECT_TRUE(fs::equivalent(output, folder_ / "else/linked.rtf"));
             EXPECT_EQ(AllNames(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "else", "else/linked.rtf"}));
         }},
        {"a read-only output is left as it was", true,
         [&] {
             Write("a.tvl.rtf", "earlier");
             fs::permissions(output, fs::perms(0444));
             GiveToNobody();
         },
         std::string("cannot write a.tvl.rtf: ") + std::strerror(EACCES),
         [&] {
             EXPECT_EQ(Read("a.tvl.rtf"), "earlier");
             EXPECT_EQ(Mode(output), fs::perms(0444));
         }},
        {"a writable output in a read-only folder is written in place", true,
         [&] {
             Write("a.tvl.rtf", "earlier");
             fs::permissions(output, fs::perms(0666));
             fs::permissions(folder_, fs::perms(0555));
         },
         "", [&] { EXPECT_EQ(Read("a.tvl.rtf"), kOutput); }},
        {"no output can be made in a read-only folder", true,
         [&] { fs::permissions(folder_, fs::perms(0555)); },
         std::string("cannot create a.tvl.rtf: ") + std::strerror(EACCES),
         [&] {
             EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "else"}));
         }},
    };
    for (const Case& c : cases) {
        for (const auto& [way, convert] : kWays) {
            SCOPED_TRACE(c.name + std::string(" (") + way + ")");
            Arrange();
            c.arrange();
            const fs::path input = folder_ / "a.tvl";
            EXPECT_EQ(InChild([&] { return convert(input); }, c.unprivileged), c.reason);
            fs::permissions(folder_, fs::perms(0755));
            c.check();
        }
    }
}

// Owner and group are kept where the system lets the process set them: here as root.
TEST_F(FileSystem, AnExistingOutputKeepsItsOwner) {
    if (::geteuid() != 0 || Nobody() == nullptr) GTEST_SKIP() << "needs root and a user nobody";
    for (const auto& [way, convert] : kWays) {
        SCOPED_TRACE(way);
        Write("a.tvl.rtf", "earlier");
        fs::permissions(folder_ / "a.tvl.rtf", fs::perms(0640));
        ASSERT_EQ(::chown(Path("a.tvl.rtf").c_str(), Nobody()->pw_uid, Nobody()->pw_gid), 0);
        EXPECT_EQ(convert(folder_ / "a.tvl"), "");
        struct stat status {};
        ASSERT_EQ(::stat(Path("a.tvl.rtf").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, Nobody()->pw_uid);
        EXPECT_EQ(status.st_gid, Nobody()->pw_gid);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
    }
}

// Inputs that are not regular files fail at once, without being read.
TEST_F(FileSystem, InputsThatAreNoRegularFileAreRefused) {
    ASSERT_EQ(::mkfifo(Path("fifo.tvl").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folder_ / "zero.tvl");
    fs::create_symlink("/dev/urandom", folder_ / "random.tvl");
    for (const std::string name : {"fifo.tvl", "zero.tvl", "random.tvl"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ThroughLibrary(folder_ / name), "not a regular file");
        EXPECT_EQ(ThroughCommand(folder_ / name), "not a regular file");
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "else", "fifo.tvl", "random.tvl", "zero.tvl"}));
}

// A signal during a long write removes the temporary files, keeps the earlier outputs and ends
// the process as that signal does, also while several documents are written at once.
TEST_F(FileSystem, SignalsDuringAWriteLeaveNoTemporaryFile) {
    {
        std::string big;
        for (int i = 0; i < 1 << 20; ++i)
            big += "<P>abcdefghij klmnopqrstuvwxyz abcdefghij klmnopqrstuvwxyz</P>\r\n";
        Write("big.tvl", big);
    }
    // Four names for the document, so that four outputs can be written at once.
    const std::string names[] = {"big.tvl", "big2.tvl", "big3.tvl", "big4.tvl"};
    std::vector<std::string> inputs;
    for (const std::string& name : names) {
        if (name != "big.tvl") fs::create_hard_link(folder_ / "big.tvl", folder_ / name);
        Write(name + ".rtf", "earlier");
        inputs.push_back(Path(name));
    }
    const auto temporaryFiles = [this] {
        return std::ranges::count_if(fs::directory_iterator(folder_), [](const fs::directory_entry& entry) {
            return entry.path().extension() == ".tmp";
        });
    };
    struct Case {
        std::string way;
        int signal;
        int writtenAtOnce;  // how many temporary files to wait for
    };
    for (const Case& c : {Case{"command", SIGINT, 1}, Case{"command", SIGTERM, 1}, Case{"command", SIGHUP, 1},
                          Case{"library", SIGTERM, 1}, Case{"command -j 4", SIGINT, 2}}) {
        SCOPED_TRACE(c.way + " " + ::strsignal(c.signal));
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(c.signal, SIG_DFL);  // as from a terminal, whatever this test inherited
            if (c.way == "command") {
                ::execl(TVL2RTF_PATH, "tvl2rtf", inputs[0].c_str(), nullptr);
            } else if (c.way == "command -j 4") {
                ::execl(TVL2RTF_PATH, "tvl2rtf", "-j", "4", inputs[0].c_str(), inputs[1].c_str(),
                        inputs[2].c_str(), inputs[3].c_str(), nullptr);
            } else {
                PrepareProcessForOutputs();
                ::_exit(ConvertFile(inputs[0], 20) ? 1 : 0);
            }
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (temporaryFiles() < c.writtenAtOnce && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(child, c.signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before the signal came: make the input larger";
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(temporaryFiles(), 0);
        for (const std::string& name : names) EXPECT_EQ(Read(name + ".rtf"), "earlier") << name;
    }
}

}  // namespace
}  // namespace tarvel
