// Tests how inputs are read and outputs replaced on a real file system: links, modes, owners,
// read-only files and folders, files that are not regular, and signals during a write.
#include "conversion/file_system.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/command.h"
#include "conversion/conversion_run.h"
#include "conversion/document.h"
#include "conversion/file_primitives.h"
#include "conversion/ordered_jobs.h"
#include "rtf_expectations.h"
#include "run_tvl2rtf.h"
#include "temporary_folder.h"
#include "told.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::RtfDocument;

const std::string kInput = "<P>ab</P>";
const std::string kOutput = RtfDocument("\\par ba\t\r\n\r\n");
// Returns the RTF that the engine gives for input: the reference for documents too long to
// write out by hand (the bytes are checked by the document tests).
std::string ConvertedDocument(const std::string& input) { return ConvertDocument(input, {.width = 110}); }

// The documents of runs that race each other (two writers of one output, a signal against a run)
// have a quarter of their paragraphs under the sanitizers, which make tvl2rtf tens of times
// slower: a run there still lasts far longer than the program's start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRaceDivisor = 4;
#else
constexpr int kRaceDivisor = 1;
#endif

// An earlier output longer than kOutput: where it is written into, its tail must go.
const std::string kLongerEarlier(5000, 'e');

// Returns the account named name, or nullptr: a copy, as the next lookup overwrites getpwnam's
// own (only its user and group are used).
const passwd* Account(const char* name) {
    static std::map<std::string, passwd> kept;
    const passwd* found = ::getpwnam(name);
    return found == nullptr ? nullptr : &(kept[name] = *found);
}
// Returns the account tests use as an unprivileged user, or nullptr.
const passwd* Nobody() { return Account("nobody"); }
// Returns the account that plays another user, an attacker, or nullptr.
const passwd* Attacker() { return Account("daemon"); }

// Keeps the signals that dump core (SIGQUIT and the like) from leaving a core file in the
// calling process.
void NoCoreDumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// Returns the permission bits of path, links followed.
fs::perms Mode(const fs::path& path) { return fs::status(path).permissions(); }

// Runs body in a child process, as user when given and able; returns what body returned.
std::string InChild(const std::function<std::string()>& body, const passwd* user) {
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (user != nullptr && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(user->pw_gid, user->pw_gid, user->pw_gid) != 0 ||
                ::setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0)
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
std::string ThroughLibrary(const fs::path& input) {
    return testing::Told(ConvertFile(input, {.width = 110}));
}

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

// A file system of its own, made in the file image by mkfs (a command given the image's path
// last) and mounted at the folder at by mount (given the image and the folder); unmounted when
// dropped. Mounted() tells whether that could be done here: it needs root, and loop devices or
// FUSE, and the tools.
class MountedImage {
public:
    MountedImage(const fs::path& image, const fs::path& at, const std::string& size, const std::string& mkfs,
                 const std::string& mount = "mount -o loop")
        : at_(at) {
        fs::create_directories(at);
        const std::string make = "truncate -s " + size + " '" + image.string() + "' && " + mkfs + " '" +
                                 image.string() + "' >/dev/null 2>&1 && " + mount + " '" + image.string() +
                                 "' '" + at.string() + "' >/dev/null 2>&1";
        mounted_ = ::geteuid() == 0 && std::system(make.c_str()) == 0;
    }
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;
    ~MountedImage() {
        if (mounted_) static_cast<void>(std::system(("umount '" + at_.string() + "'").c_str()));
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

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

    // Starts the folder again, the test's own, from a document a.tvl and an empty folder else/.
    void Arrange() {
        fs::permissions(folder_, fs::perms(0755));
        static_cast<void>(::chown(folder_.c_str(), ::geteuid(), ::getegid()));
        for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
        fs::create_directory(folder_ / "else");
        Write("a.tvl", kInput);
    }

    // Gives folder (by default the test's), and what is in it, to user.
    void GiveTo(const passwd* user, const fs::path& folder = {}) const {
        const fs::path given = folder.empty() ? folder_ : folder;
        for (const auto& entry : fs::recursive_directory_iterator(given))
            ::lchown(entry.path().c_str(), user->pw_uid, user->pw_gid);
        ::chown(given.c_str(), user->pw_uid, user->pw_gid);
    }
    void GiveToNobody() const { GiveTo(Nobody()); }

    // Does act as the attacker, another unprivileged user.
    static void AsAttacker(const std::function<void()>& act) {
        ASSERT_EQ(InChild(
                      [&] {
                          act();
                          return std::string();
                      },
                      Attacker()),
                  "");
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
    const std::string kSameFile = "cannot write a.tvl.rtf: it is the same file as an input";
    const Case cases[] = {
        {"a link at the name is replaced, the file it names untouched", false,
         [&] {
             Write("else/rtf", "earlier");
             fs::create_symlink("else/rtf", output);
         },
         "",
         [&] {
             EXPECT_FALSE(fs::is_symlink(output));
             EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
             EXPECT_EQ(Read("else/rtf"), "earlier");
             EXPECT_EQ(Mode(output), fs::perms(0644));
             EXPECT_EQ(AllNames(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "else", "else/rtf"}));
         }},
        {"a chain of links: the first is replaced, the others untouched", false,
         [&] {
             Write("else/rtf", "earlier");
             fs::create_symlink("rtf", folder_ / "else/second");
             fs::create_symlink("else/second", output);
         },
         "",
         [&] {
             EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
             EXPECT_EQ(fs::read_symlink(folder_ / "else/second"), "rtf");
             EXPECT_EQ(Read("else/rtf"), "earlier");
         }},
        {"a dangling link is replaced: nothing is made where it pointed", false,
         [&] { fs::create_symlink("else/new.rtf", output); }, "",
         [&] {
             EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
             EXPECT_FALSE(fs::exists(folder_ / "else/new.rtf"));
         }},
        {"a link to a device is replaced, the device untouched", false,
         [&] { fs::create_symlink("/dev/null", output); }, "",
         [&] {
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
             EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
         }},
        {"a device node at the name is not replaced", false,
         [&] { ASSERT_EQ(::mkfifo(output.c_str(), 0644), 0); }, "cannot write a.tvl.rtf: not a regular file",
         [&] { EXPECT_TRUE(fs::is_fifo(output)); }},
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
        {"an output with other hard links: its name is replaced, the other names keep the earlier document",
         false,
         [&] {
             Write("a.tvl.rtf", kLongerEarlier);
             fs::create_hard_link(output, folder_ / "else/linked.rtf");
         },
         "",
         [&] {
             EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
             EXPECT_EQ(Read("else/linked.rtf"), kLongerEarlier);
             EXPECT_EQ(fs::hard_link_count(output), 1u);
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
        {"a writable output in a read-only folder is written in place, cut to its length", true,
         [&] {
             Write("a.tvl.rtf", kLongerEarlier);
             fs::permissions(output, fs::perms(0666));
             fs::permissions(folder_, fs::perms(0555));
         },
         "", [&] { EXPECT_EQ(Read("a.tvl.rtf"), kOutput); }},
        {"an output hard-linked to its input is refused, the input untouched", false,
         [&] { fs::create_hard_link(folder_ / "a.tvl", output); }, kSameFile,
         [&] { EXPECT_EQ(Read("a.tvl"), kInput); }},
        {"an output that is a link to its input is replaced, the input untouched", false,
         [&] { fs::create_symlink("a.tvl", output); }, "",
         [&] {
             EXPECT_EQ(Read("a.tvl"), kInput);
             EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
         }},
        {"in a read-only folder too, an output hard-linked to its input is refused", true,
         [&] {
             fs::permissions(folder_ / "a.tvl", fs::perms(0666));
             fs::create_hard_link(folder_ / "a.tvl", output);
             fs::permissions(folder_, fs::perms(0555));
         },
         kSameFile, [&] { EXPECT_EQ(Read("a.tvl"), kInput); }},
        {"in a read-only folder, a link at the name is refused, never written through", true,
         [&] {
             Write("else/rtf", "earlier");
             fs::permissions(folder_ / "else/rtf", fs::perms(0666));
             fs::create_symlink("else/rtf", output);
             fs::permissions(folder_, fs::perms(0555));
         },
         std::string("cannot write a.tvl.rtf: a link is never written through, and its folder takes no new "
                     "file: ") +
             std::strerror(EACCES),
         [&] {
             EXPECT_EQ(Read("else/rtf"), "earlier");
             EXPECT_TRUE(fs::is_symlink(output));
         }},
        {"in a read-only folder, an output with other hard links is refused", true,
         [&] {
             Write("a.tvl.rtf", "earlier");
             fs::permissions(output, fs::perms(0666));
             fs::create_hard_link(output, folder_ / "else/linked.rtf");
             fs::permissions(folder_, fs::perms(0555));
         },
         std::string("cannot write a.tvl.rtf: a file with other hard links is never written into, and its "
                     "folder takes no new file: ") +
             std::strerror(EACCES),
         [&] {
             EXPECT_EQ(Read("a.tvl.rtf"), "earlier");
             EXPECT_EQ(Read("else/linked.rtf"), "earlier");
         }},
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
            EXPECT_EQ(InChild([&] { return convert(input); }, c.unprivileged ? Nobody() : nullptr), c.reason);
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
    const auto isTemporary = [](const fs::directory_entry& entry) {
        return entry.path().extension() == ".tmp";
    };
    const auto temporaryFiles = [&] {
        return std::ranges::count_if(fs::directory_iterator(folder_), isTemporary);
    };
    // Outputs being written: not the empty file that tells whether the folder ignores letter
    // case, made and removed at once before any output.
    const auto outputsBeingWritten = [&] {
        return std::ranges::count_if(fs::directory_iterator(folder_), [&](const fs::directory_entry& entry) {
            std::error_code gone;
            const std::uintmax_t size = entry.file_size(gone);
            return isTemporary(entry) && !gone && size > 0;
        });
    };
    struct Case {
        std::string way;
        int signal;
        int writtenAtOnce;  // how many temporary files to wait for
    };
    std::vector<Case> cases{Case{"library", SIGTERM, 1}, Case{"command -j 4", SIGINT, 2}};
    // Every signal whose default ends the process and that can be caught, the faults among them.
    for (const int signal : {SIGINT,       SIGTERM,  SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
                             SIGPROF,      SIGXCPU,  SIGPIPE, SIGPOLL, SIGPWR,  SIGSYS,  SIGSTKFLT, SIGRTMIN,
                             SIGRTMIN + 5, SIGRTMAX, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV,   SIGTRAP})
        cases.push_back({"command", signal, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way + " " + ::strsignal(c.signal));
        const pid_t child = ::fork();
        if (child == 0) {
            NoCoreDumps();
            std::signal(c.signal, SIG_DFL);  // as from a terminal, whatever this test inherited
            if (c.way == "command") {
                ::execl(TVL2RTF_PATH, "tvl2rtf", inputs[0].c_str(), nullptr);
            } else if (c.way == "command -j 4") {
                ::execl(TVL2RTF_PATH, "tvl2rtf", "-j", "4", inputs[0].c_str(), inputs[1].c_str(),
                        inputs[2].c_str(), inputs[3].c_str(), nullptr);
            } else {
                PrepareProcessForOutputs();
                ::_exit(ConvertFile(inputs[0], {.width = 20}).failure ? 1 : 0);
            }
            ::_exit(127);
        }
        // The signal must come while the temporary files exist: sent before them, it would prove
        // nothing, however long a loaded machine takes to start the conversion.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (outputsBeingWritten() < c.writtenAtOnce && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto madeBeforeTheSignal = outputsBeingWritten();
        ::kill(child, c.signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_GE(madeBeforeTheSignal, c.writtenAtOnce) << "no temporary file appeared within five minutes";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before the signal came: make the input larger";
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(temporaryFiles(), 0);
        for (const std::string& name : names) EXPECT_EQ(Read(name + ".rtf"), "earlier") << name;
        // What a failed case left is not taken for the next case's temporary file.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            if (isTemporary(entry)) fs::remove(entry.path());
    }
}

// The link rule, for every link on the way to a document or an output's folder: a link is
// followed only when the user running the conversion made it, or root, or the owner of what it
// leads to; in a shared folder (sticky and writable by all, as /tmp, at any depth), a group's
// folder or another user's, whatever the system's own guards are set to. A link at an output's
// name is replaced whoever made it, the file it names untouched. And in a shared folder, a file
// another user put there is not replaced.
TEST_F(FileSystem, ALinkIsFollowedOnlyWhereItsMakerCouldHaveWritten) {
    if (::geteuid() != 0 || Nobody() == nullptr || Attacker() == nullptr)
        GTEST_SKIP() << "needs root, to play a user nobody and an attacker daemon";
    const std::string link =
        "not following a link that another user made to a file or folder they do not own";
    struct Case {
        std::string name;
        const passwd* user;  // who converts; nullptr for root
        std::function<void()> arrange;
        std::string input;   // the document converted, in the test's folder
        std::string reason;  // "" for a conversion
        std::function<void()> check;
    };
    const fs::path output = folder_ / "a.tvl.rtf";
    const fs::path victim = folder_ / "else/victim";
    const auto shared = [&] { fs::permissions(folder_, fs::perms(01777)); };
    const auto plantLink = [&](const fs::path& at) {
        Write("else/victim", "kept");
        AsAttacker([&] { fs::create_symlink(victim, at); });
    };
    const auto victimKept = [&] { EXPECT_EQ(Read("else/victim"), "kept"); };
    const auto replaced = [&](const fs::path& at) {
        EXPECT_FALSE(fs::is_symlink(at));
        EXPECT_EQ(testing::ReadFile(at), kOutput);
    };
    const Case cases[] = {
        {"a shared folder: a link to root's file", nullptr,
         [&] {
             shared();
             plantLink(output);
         },
         "a.tvl", "",
         [&] {
             victimKept();
             replaced(output);
         }},
        {"a shared folder: a link to a file not made yet, in a folder the attacker may not write", nullptr,
         [&] {
             shared();
             AsAttacker([&] { fs::create_symlink(folder_ / "else/new", output); });
         },
         "a.tvl", "",
         [&] {
             EXPECT_FALSE(fs::exists(folder_ / "else/new"));
             replaced(output);
         }},
        {"a folder of the attacker's inside a shared folder", nullptr,
         [&] {
             shared();
             Write("else/victim", "kept");
             AsAttacker([&] {
                 fs::create_directory(folder_ / "adir");
                 std::ofstream(folder_ / "adir/a.tvl") << kInput;
                 fs::create_symlink(victim, folder_ / "adir/a.tvl.rtf");
             });
         },
         "adir/a.tvl", "",
         [&] {
             victimKept();
             replaced(folder_ / "adir/a.tvl.rtf");
         }},
        {"a group's folder, the link made by another member", nullptr,
         [&] {
             ASSERT_EQ(::chown(folder_.c_str(), 0, Attacker()->pw_gid), 0);
             fs::permissions(folder_, fs::perms(02775));
             plantLink(output);
         },
         "a.tvl", "",
         [&] {
             victimKept();
             replaced(output);
         }},
        {"another user's folder", nullptr,
         [&] {
             GiveTo(Attacker());
             ::chown((folder_ / "else").c_str(), 0, 0);
             plantLink(output);
         },
         "a.tvl", "",
         [&] {
             victimKept();
             replaced(output);
         }},
        {"a folder on the way that is another user's link", nullptr,
         [&] {
             shared();
             Write("else/a.tvl", kInput);
             AsAttacker([&] { fs::create_symlink(folder_ / "else", folder_ / "way"); });
         },
         "way/a.tvl", link, [&] { EXPECT_FALSE(fs::exists(folder_ / "else/a.tvl.rtf")); }},
        {"a folder on the way that is a link of the folder's owner is followed", nullptr,
         [&] {
             shared();
             AsAttacker([&] {
                 fs::create_directory(folder_ / "theirs");
                 std::ofstream(folder_ / "theirs/a.tvl") << kInput;
                 fs::create_symlink(folder_ / "theirs", folder_ / "way");
             });
         },
         "way/a.tvl", "", [&] { EXPECT_EQ(Read("theirs/a.tvl.rtf"), kOutput); }},
        {"a document that is another user's link", nullptr,
         [&] {
             shared();
             Write("else/secret.tvl", kInput);
             fs::remove(folder_ / "a.tvl");
             AsAttacker([&] { fs::create_symlink(folder_ / "else/secret.tvl", folder_ / "a.tvl"); });
         },
         "a.tvl", link, [&] { EXPECT_FALSE(fs::exists(output)); }},
        {"a link between two ordinary users: the shared folder lets only its maker replace it", Nobody(),
         [&] {
             shared();
             GiveTo(Nobody(), folder_ / "else");
             plantLink(output);
             GiveTo(Nobody(), folder_ / "else");
         },
         "a.tvl", std::string("cannot replace a.tvl.rtf: ") + std::strerror(EPERM),
         [&] {
             victimKept();
             EXPECT_TRUE(fs::is_symlink(output));
         }},
        {"a link to a file of its maker's is replaced too", nullptr,
         [&] {
             shared();
             Write("else/theirs", "earlier");
             GiveTo(Attacker(), folder_ / "else");
             AsAttacker([&] { fs::create_symlink(folder_ / "else/theirs", output); });
         },
         "a.tvl", "",
         [&] {
             EXPECT_EQ(Read("else/theirs"), "earlier");
             replaced(output);
         }},
        {"a link the user made is replaced", Nobody(),
         [&] {
             shared();
             Write("else/rtf", "earlier");
             GiveTo(Nobody(), folder_ / "else");
             ASSERT_EQ(InChild(
                           [&] {
                               fs::create_symlink("else/rtf", output);
                               return std::string();
                           },
                           Nobody()),
                       "");
         },
         "a.tvl", "",
         [&] {
             EXPECT_EQ(Read("else/rtf"), "earlier");
             replaced(output);
         }},
        {"a shared folder: a file another user made", nullptr,
         [&] {
             shared();
             AsAttacker([&] { std::ofstream(output) << "attacker's"; });
         },
         "a.tvl", "cannot write a.tvl.rtf: not replacing a file that another user made in a shared folder",
         [&] { EXPECT_EQ(Read("a.tvl.rtf"), "attacker's"); }},
        {"a shared folder: a hard link to another file has its name replaced, the file untouched", nullptr,
         [&] {
             shared();
             Write("else/victim", "kept");
             fs::create_hard_link(victim, output);
         },
         "a.tvl", "",
         [&] {
             victimKept();
             EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
             EXPECT_EQ(fs::hard_link_count(victim), 1u);
         }},
    };
    for (const Case& c : cases) {
        for (const auto& [way, convert] : kWays) {
            SCOPED_TRACE(c.name + std::string(" (") + way + ")");
            Arrange();
            c.arrange();
            const fs::path input = folder_ / c.input;
            EXPECT_EQ(InChild([&] { return convert(input); }, c.user), c.reason);
            c.check();
            for (const auto& entry : fs::recursive_directory_iterator(folder_))
                EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        }
    }
}

// ".." is the folder's parent as the system takes it, also after a link, in a document's path and
// in a link to a document; a link at an output, whatever it holds, is replaced.
TEST_F(FileSystem, PathsWithDotDotLeadWhereTheSystemSays) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string from;  // the current folder, in the test's
        std::string args;  // the documents, split at spaces, "@" standing for the test's folder
        std::string written;
    };
    const Case cases[] = {
        {"a relative path up and down", [] {}, "y", "../x/a.tvl", "x/a.tvl.rtf"},
        {"an absolute path up and down", [] {}, ".", "@/y/../x/a.tvl", "x/a.tvl.rtf"},
        {"a link to a folder that ends in a separator", [&] { fs::create_symlink("../x/", folder_ / "y/l"); },
         ".", "y/l/a.tvl", "x/a.tvl.rtf"},
        {"a link to a folder, then up", [&] { fs::create_symlink("../x", folder_ / "y/l"); }, ".",
         "y/l/../x/a.tvl", "x/a.tvl.rtf"},
        {"a document's link up and down", [&] { fs::create_symlink("../x/a.tvl", folder_ / "y/b.tvl"); }, ".",
         "y/b.tvl", "y/b.tvl.rtf"},
        {"an output's link up and down is replaced",
         [&] {
             Write("x/c.tvl", kInput);
             fs::create_symlink("../y/c.rtf", folder_ / "x/c.tvl.rtf");
         },
         "x", "c.tvl", "x/c.tvl.rtf"},
        {"after a link to another folder, up to that folder's parent: not the same name as an input",
         [&] {
             fs::create_directories(folder_ / "elsewhere/sub");
             Write("elsewhere/c.tvl", kInput);
             Write("c.tvl.rtf", kInput);  // a document of that name
             fs::create_symlink(folder_ / "elsewhere/sub", folder_ / "l");
         },
         ".", "c.tvl.rtf l/../c.tvl", "elsewhere/c.tvl.rtf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange();
        fs::create_directory(folder_ / "x");
        fs::create_directory(folder_ / "y");
        Write("x/a.tvl", kInput);
        c.arrange();
        std::vector<std::string> args;
        std::istringstream words(c.args);
        for (std::string arg; words >> arg;) {
            if (arg.starts_with('@')) arg.replace(0, 1, folder_.string());
            args.push_back(arg);
        }
        EXPECT_EQ(InChild(
                      [&] {
                          if (::chdir((folder_ / c.from).c_str()) != 0) return std::string("no folder");
                          const auto [status, out, err] = testing::RunTvl2rtf(args);
                          return std::to_string(status) + err;
                      },
                      nullptr),
                  "0");
        EXPECT_EQ(Read(c.written), kOutput);
    }
}

// An output replaces only what was at its name when it was checked: a file that took the name
// meanwhile (another program's) stays, and the document fails without a stray file.
TEST_F(FileSystem, AFileThatTookTheNameMeanwhileStays) {
    struct Case {
        std::string name;
        std::string earlier;  // "" for none
        std::function<void()> intrude;
    };
    const fs::path output = folder_ / "a.tvl.rtf";
    const Case cases[] = {
        {"a new output's name taken", "", [&] { Write("a.tvl.rtf", "another's"); }},
        {"an earlier output replaced by another file", "earlier",
         [&] {
             Write("else/new", "another's");
             fs::rename(folder_ / "else/new", output);
         }},
        {"an earlier output removed, a link put there", "earlier",
         [&] {
             Write("else/another", "another's");
             fs::remove(output);
             fs::create_symlink("else/another", output);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange();
        if (!c.earlier.empty()) Write("a.tvl.rtf", c.earlier);
        const std::set<std::string> before = Names();
        std::string reason;
        {
            OutputFile rtf(output, {});
            rtf.Write(kOutput);
            c.intrude();
            try {
                rtf.Commit();
            } catch (const std::runtime_error& error) {
                reason = error.what();
            }
        }
        EXPECT_EQ(reason, (c.earlier.empty() ? "cannot write" : "cannot replace") +
                              std::string(" a.tvl.rtf: another file took its name meanwhile"));
        EXPECT_EQ(Read("a.tvl.rtf"), "another's");
        EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "else"}));
    }
}

// Outputs that are one file, by hard links, each get their own document, whether written by jobs
// of one run or by two runs at once (as GNU parallel over a `cp -al` tree does); one document
// named several ways takes turns at its output. Every job count gives whole outputs, no failure.
TEST_F(FileSystem, OutputsThatAreOneFileTakeTurns) {
    // Two documents as long as each other, so that their outputs are written at the same time.
    std::string first, second;
    for (int i = 0; i < 100000 / kRaceDivisor; ++i) {
        first += "<P>abcdefghij klmnopqrst</P>\r\n";
        second += "<P>ABCDEFGHIJ KLMNOPQRST</P>\r\n";
    }
    Write("a.tvl", first);
    Write("b.tvl", second);
    const std::string a = ConvertedDocument(first), b = ConvertedDocument(second);
    const std::string here = Path("a.tvl");
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        const auto link = [&] {
            Write("a.tvl.rtf", "old");
            fs::remove(folder_ / "b.tvl.rtf");
            fs::create_hard_link(folder_ / "a.tvl.rtf", folder_ / "b.tvl.rtf");
        };
        const auto eachTheirOwn = [&] {
            EXPECT_TRUE(Read("a.tvl.rtf") == a);
            EXPECT_TRUE(Read("b.tvl.rtf") == b);
        };
        link();
        const auto linked = testing::RunTvl2rtf({"-j", "2", Path("a.tvl"), Path("b.tvl")});
        EXPECT_EQ(linked.status, kExitSuccess) << linked.err;
        eachTheirOwn();
        link();
        const std::string both = std::string(TVL2RTF_PATH) + " '" + Path("a.tvl") + "' & " + TVL2RTF_PATH +
                                 " '" + Path("b.tvl") + "'; status=$?; wait $! && exit $status";
        EXPECT_EQ(std::system(both.c_str()), 0);
        eachTheirOwn();

        const std::string dotted = (folder_ / "." / "a.tvl").string();
        const std::string doubled = folder_.string() + "//a.tvl";
        const auto named = testing::RunTvl2rtf({"-j", "4", here, dotted, doubled, here});
        EXPECT_EQ(named.status, kExitSuccess) << named.err;
        EXPECT_EQ(Read("a.tvl.rtf"), a);
    }
}

// While an output is being written, a second writer of the same name, spelled another way, waits
// for the first to be done.
TEST_F(FileSystem, ASecondWriterOfAnOutputWaitsForTheFirst) {
    Write("a.tvl.rtf", "earlier");
    for (const std::string second : {"./a.tvl.rtf", "else/../a.tvl.rtf"}) {
        SCOPED_TRACE(second);
        auto first = std::make_unique<OutputFile>(folder_ / "a.tvl.rtf", std::span<const FileIdentity>());
        auto made = std::async(std::launch::async, [&] {
            OutputFile rtf(folder_ / second, {});
            rtf.Write("second");
            rtf.Commit();
        });
        EXPECT_EQ(made.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
        first->Write("first");
        first->Commit();
        first.reset();
        made.get();
        EXPECT_EQ(Read("a.tvl.rtf"), "second");
    }
}

// In a folder that does not tell letter case apart, two names of one output are one output: jobs
// take turns at it, and every job count gives what one job gives.
TEST_F(FileSystem, OutputsWhoseNamesDifferInLetterCaseAloneTakeTurns) {
    const fs::path folder = folder_ / "mnt";
    const MountedImage fat(folder_ / "fat.img", folder, "16M", "mkfs.vfat",
                           "fusefat -o rw+,entry_timeout=0,negative_timeout=0,attr_timeout=0");
    if (!fat.Mounted()) GTEST_SKIP() << "needs root, FUSE, mkfs.vfat and fusefat, for a folder without case";
    std::string text;
    for (int i = 0; i < 20000 / kRaceDivisor; ++i) text += "<P>abcdefghij klmnopqrstuvwxyz</P>\r\n";
    std::ofstream(folder / "a.tvl", std::ios::binary) << text;
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        fs::remove(folder / "a.tvl.rtf");
        const auto run =
            testing::RunTvl2rtf({"-j", "2", (folder / "a.tvl").string(), (folder / "A.TVL").string()});
        EXPECT_EQ(run.status, kExitSuccess) << run.err;
        EXPECT_TRUE(testing::ReadFile(folder / "a.tvl.rtf") == ConvertedDocument(text));
    }
}

// Standard output's file is not replaced as an output as well, as `tvl2rtf a.tvl - >> a.tvl.rtf`
// would have it: that document fails, and standard input's RTF goes to the file.
TEST_F(FileSystem, AnOutputThatIsStandardOutputIsRefused) {
    Write("a.tvl.rtf", "");
    Write("b.tvl", "<P>b</P>");
    const std::string command = "cd '" + folder_.string() + "' && " + TVL2RTF_PATH +
                                " a.tvl - < b.tvl >> a.tvl.rtf 2> messages; echo $? > status";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Read("status"), "1\n");
    EXPECT_EQ(Read("messages"),
              "tvl2rtf: a.tvl: cannot write a.tvl.rtf: it is the same file as standard output\n");
    EXPECT_EQ(Read("a.tvl.rtf"), ConvertedDocument("<P>b</P>"));
}

// An earlier output's access list and the user's extended attributes stay with the new one, so
// that it gives no one access the earlier one did not.
// user::rw-, user:65534:rw-, group::---, mask::rw-, other::--- in the system's own form, the
// value of an access list's extended attribute (or a folder's default one).
std::string AccessListForNobody() {
    std::string acl;
    const auto put = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto [tag, permissions, id] : {std::array<std::uint32_t, 3>{0x01, 6, ~0u},
                                              {0x02, 6, 65534},
                                              {0x04, 0, ~0u},
                                              {0x10, 6, ~0u},
                                              {0x20, 0, ~0u}}) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return acl;
}

TEST_F(FileSystem, AnEarlierOutputKeepsItsAccessListAndAttributes) {
    const std::string acl = AccessListForNobody();
    Write("a.tvl.rtf", "earlier");
    fs::permissions(folder_ / "a.tvl.rtf", fs::perms(0600));
    const std::string earlier = Path("a.tvl.rtf");
    if (::setxattr(earlier.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        ::setxattr(earlier.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no access lists or extended attributes here: " << std::strerror(errno);
    for (const auto& [way, convert] : kWays) {
        SCOPED_TRACE(way);
        EXPECT_EQ(convert(folder_ / "a.tvl"), "");
        EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
        std::string kept(acl.size() + 16, '\0');
        kept.resize(std::max<ssize_t>(
            0, ::getxattr(earlier.c_str(), "system.posix_acl_access", kept.data(), kept.size())));
        EXPECT_EQ(kept, acl);
        char note[8] = {};
        EXPECT_EQ(::getxattr(earlier.c_str(), "user.note", note, sizeof note), 4);
        EXPECT_STREQ(note, "kept");
        EXPECT_EQ(Mode(folder_ / "a.tvl.rtf"), fs::perms(0660));  // the group's bits are the mask's
    }
}

// A new output gives no one access the earlier one did not: an access list that the folder's
// default would give it goes where the earlier output had none, and where the earlier output's
// group cannot be kept, its bits are not given to the converting user's group.
TEST_F(FileSystem, AccessIsNeverWidened) {
    const std::string acl = AccessListForNobody();
    Write("a.tvl.rtf", "earlier");
    fs::permissions(folder_ / "a.tvl.rtf", fs::perms(0600));
    if (::setxattr(folder_.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    for (const auto& [way, convert] : kWays) {
        SCOPED_TRACE(way);
        EXPECT_EQ(convert(folder_ / "a.tvl"), "");
        EXPECT_EQ(Read("a.tvl.rtf"), kOutput);
        EXPECT_LT(::getxattr(Path("a.tvl.rtf").c_str(), "system.posix_acl_access", nullptr, 0), 0);
        EXPECT_EQ(Mode(folder_ / "a.tvl.rtf"), fs::perms(0600));
    }
    ASSERT_EQ(::removexattr(folder_.c_str(), "system.posix_acl_default"), 0);
    if (::geteuid() != 0 || Nobody() == nullptr) GTEST_SKIP() << "needs root and a user nobody, for groups";
    // nobody's output in nobody's folder, given to root's group: nobody may not keep that group.
    GiveToNobody();
    ASSERT_EQ(::chown(Path("a.tvl.rtf").c_str(), Nobody()->pw_uid, 0), 0);
    fs::permissions(folder_ / "a.tvl.rtf", fs::perms(0664));
    EXPECT_EQ(InChild([&] { return ThroughLibrary(folder_ / "a.tvl"); }, Nobody()), "");
    struct stat status {};
    ASSERT_EQ(::stat(Path("a.tvl.rtf").c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, Nobody()->pw_gid);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
}

// Where an earlier output's attribute cannot be kept (a user attribute of a 0200 file, which its
// owner may not read), the document fails naming what could not be kept, the earlier output
// stays, and the temporary file goes with its listing for signals: through the library and the
// command, over more documents than the process lists temporary files at once, so that a listing
// not given back would stall the run.
TEST_F(FileSystem, AnAttributeThatCannotBeKeptFailsTheDocumentAndLeavesNothing) {
    const passwd* user = ::geteuid() == 0 ? Nobody() : nullptr;
    if (::geteuid() == 0 && user == nullptr)
        GTEST_SKIP() << "needs a user nobody to run as, when run as root";
    constexpr unsigned kDocuments = kMostJobs + 44;
    std::vector<std::string> inputs, failures;
    const auto outputs = [&](fs::perms mode) {
        for (unsigned i = 0; i < kDocuments; ++i)
            fs::permissions(folder_ / (std::to_string(i) + ".tvl.rtf"), mode);
    };
    for (unsigned i = 0; i < kDocuments; ++i) {
        const std::string name = std::to_string(i) + ".tvl";
        Write(name, kInput);
        Write(name + ".rtf", "earlier");
        if (::setxattr(Path(name + ".rtf").c_str(), "user.note", "kept", 4, 0) != 0)
            GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
        inputs.push_back(Path(name));
        failures.push_back("cannot write " + name +
                           ".rtf: its extended attribute user.note cannot be kept: " + std::strerror(EACCES));
    }
    std::vector<std::string> messages;
    for (unsigned i = 0; i < kDocuments; ++i)
        messages.push_back("tvl2rtf: " + inputs[i] + ": " + failures[i]);
    std::ranges::sort(messages);
    if (user != nullptr) GiveTo(user);
    outputs(fs::perms(0200));
    // A run stalled for want of a free listing ends the child, failing the test, not hanging it.
    constexpr unsigned kStalled = 60;
    const std::string library = InChild(
        [&] {
            ::alarm(kStalled);
            for (unsigned i = 0; i < kDocuments; ++i) {
                const std::string reason = ThroughLibrary(inputs[i]);
                if (reason != failures[i]) return reason;
            }
            return std::string("each failed");
        },
        user);
    EXPECT_EQ(library, "each failed");
    const std::string command = InChild(
        [&] {
            ::alarm(kStalled);
            std::vector<std::string> args{"-j", "2"};
            args.insert(args.end(), inputs.begin(), inputs.end());
            const auto [status, out, err] = testing::RunTvl2rtf(args);
            std::vector<std::string> lines;
            std::istringstream told(err);
            for (std::string line; std::getline(told, line);) lines.push_back(line);
            std::ranges::sort(lines);
            return std::to_string(status) + (lines == messages ? " each failed" : " told: " + err);
        },
        user);
    EXPECT_EQ(command, std::to_string(kExitFileFailed) + " each failed");
    outputs(fs::perms(0644));
    for (unsigned i = 0; i < kDocuments; ++i) EXPECT_EQ(Read(std::to_string(i) + ".tvl.rtf"), "earlier") << i;
    EXPECT_EQ(std::ranges::count_if(fs::directory_iterator(folder_),
                                    [](const auto& entry) { return entry.path().extension() == ".tmp"; }),
              0);
}

// On overlayfs, an output hard-linked in the lower layer is replaced in the merged folder like
// any other: reading its attributes copies nothing up, and its other name keeps the earlier
// document.
TEST_F(FileSystem, AHardLinkedOutputInAnOverlaysLowerLayerIsReplaced) {
    for (const std::string part : {"lower", "upper", "work", "merged"}) fs::create_directory(folder_ / part);
    Write("lower/a.tvl", kInput);
    Write("lower/a.tvl.rtf", "earlier");
    fs::create_hard_link(folder_ / "lower/a.tvl.rtf", folder_ / "lower/linked.rtf");
    const std::string mount = "mount -t overlay overlay -o lowerdir='" + Path("lower") + "',upperdir='" +
                              Path("upper") + "',workdir='" + Path("work") + "' '" + Path("merged") +
                              "' 2>/dev/null";
    if (::geteuid() != 0 || std::system(mount.c_str()) != 0) GTEST_SKIP() << "needs root and overlayfs";
    const std::string reason = ThroughLibrary(folder_ / "merged/a.tvl");
    const std::string output = Read("merged/a.tvl.rtf"), linked = Read("merged/linked.rtf");
    static_cast<void>(std::system(("umount '" + Path("merged") + "'").c_str()));
    EXPECT_EQ(reason, "");
    EXPECT_EQ(output, kOutput);
    EXPECT_EQ(linked, "earlier");
}

// Where the file system refuses to set permissions that differ from a new file's (bindfs with
// --chmod-deny), an earlier output's cannot be kept: the document fails saying so, and neither the
// earlier output nor the folder changes.
TEST_F(FileSystem, PermissionsThatCannotBeKeptFailTheDocumentAndLeaveNothing) {
    fs::create_directory(folder_ / "real");
    Write("real/a.tvl", kInput);
    Write("real/a.tvl.rtf", "earlier");
    const fs::path mounted = folder_ / "mnt";
    fs::create_directory(mounted);
    const std::string mount =
        "bindfs --chmod-deny '" + Path("real") + "' '" + mounted.string() + "' 2>/dev/null";
    if (::geteuid() != 0 || std::system(mount.c_str()) != 0) GTEST_SKIP() << "needs root, FUSE and bindfs";
    const std::string reason = ThroughLibrary(mounted / "a.tvl");
    static_cast<void>(std::system(("umount '" + mounted.string() + "'").c_str()));
    EXPECT_EQ(reason,
              std::string("cannot write a.tvl.rtf: its permissions cannot be kept: ") + std::strerror(EPERM));
    EXPECT_EQ(Read("real/a.tvl.rtf"), "earlier");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_ / "real")) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"a.tvl", "a.tvl.rtf"}));
}

// An attacker swapping a name, in a folder of theirs, between a file and a link to a
// set-user-ID program while root converts: root writes only files it checked, and never leaves
// a set-user-ID file holding the document.
TEST_F(FileSystem, ANameSwappedDuringAConversionNeverGivesASetUserIdDocument) {
    if (::geteuid() != 0 || Attacker() == nullptr) GTEST_SKIP() << "needs root and an attacker daemon";
    const fs::path program = folder_ / "else/program";
    const fs::path output = folder_ / "a.tvl.rtf";
    const auto resetProgram = [&] {
        Write("else/program", "program");
        fs::permissions(program, fs::perms(04755));
    };
    resetProgram();
    GiveTo(Attacker());
    ::chown((folder_ / "else").c_str(), 0, 0);
    ::chown(program.c_str(), 0, 0);
    fs::permissions(program, fs::perms(04755));  // chown cleared the bit
    const pid_t attacker = ::fork();
    if (attacker == 0) {
        if (::setresgid(Attacker()->pw_gid, Attacker()->pw_gid, Attacker()->pw_gid) != 0 ||
            ::setresuid(Attacker()->pw_uid, Attacker()->pw_uid, Attacker()->pw_uid) != 0)
            ::_exit(2);
        const std::string file = folder_ / "file", link = folder_ / "link";
        for (;;) {
            ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
            ::rename(file.c_str(), output.c_str());
            static_cast<void>(::symlink(program.c_str(), link.c_str()));
            ::rename(link.c_str(), output.c_str());
        }
    }
    const auto setId = [](const fs::path& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
               (status.st_mode & (S_ISUID | S_ISGID)) != 0;
    };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const std::string reason = testing::Told(ConvertFile(folder_ / "a.tvl", {.width = 110}));
        if (!reason.empty()) {
            EXPECT_THAT(reason, ::testing::StartsWith("cannot ")) << reason;
        }
        EXPECT_FALSE(setId(program) && Read("else/program") == kOutput);
        EXPECT_FALSE(setId(output) && Read("a.tvl.rtf") == kOutput);
        if (Read("else/program") != "program") resetProgram();
    }
    ::kill(attacker, SIGKILL);
    ::waitpid(attacker, nullptr, 0);
}

// A copy of the built tvl2rtf that every user may run: the build's own may lie in a folder only
// its owner may enter (a clone in /root).
const fs::path kProgramForAnyUser =
    fs::temp_directory_path() / ("tarvel-" + std::to_string(::getpid()) + "-tvl2rtf");

// Returns kProgramForAnyUser, copied there on first use and removed when the tests end.
std::string ProgramForAnyUser() {
    static const fs::path copy = [] {
        fs::copy_file(TVL2RTF_PATH, kProgramForAnyUser, fs::copy_options::overwrite_existing);
        fs::permissions(kProgramForAnyUser, fs::perms(0755));
        std::atexit([] { fs::remove(kProgramForAnyUser); });
        return kProgramForAnyUser;
    }();
    return copy.string();
}

// Starts tvl2rtf with args, as user when given, its messages dropped, signal as from a terminal.
pid_t StartTvl2rtf(const std::vector<std::string>& args, const passwd* user, int signal) {
    const std::string program = user == nullptr ? TVL2RTF_PATH : ProgramForAnyUser();
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (user != nullptr && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(user->pw_gid, user->pw_gid, user->pw_gid) != 0 ||
         ::setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0))
        ::_exit(126);
    NoCoreDumps();
    std::signal(signal, SIG_DFL);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>("tvl2rtf")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// While an output that its owner alone may read is replaced, no other user can open the
// temporary file that holds the new document.
// The temporary file that is to replace an earlier output is the user's alone from the moment it
// is made, whatever the umask, before it is given the earlier output's permissions.
TEST_F(FileSystem, ATemporaryFileForAnEarlierOutputIsPrivateFromItsMaking) {
    const mode_t mask = ::umask(0);
    primitives::Place place = primitives::Locate(folder_ / "a.tvl.rtf");
    for (const bool replacing : {true, false}) {
        primitives::Temporary made = primitives::MakeTemporary(*place.folder, replacing);
        ASSERT_TRUE(made.file) << made.reason;
        EXPECT_EQ(Mode(folder_ / made.name), fs::perms(replacing ? 0600 : 0666));
        made.file.reset();
        primitives::RemoveTemporary(*place.folder, made);
    }
    ::umask(mask);
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "else"}));
}

TEST_F(FileSystem, TheTemporaryFileOfAPrivateOutputIsPrivate) {
    if (::geteuid() != 0 || Nobody() == nullptr) GTEST_SKIP() << "needs root and a user nobody";
    Write("a.tvl.rtf", "earlier");
    fs::permissions(folder_ / "a.tvl.rtf", fs::perms(0600));
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        if (::setresgid(Nobody()->pw_gid, Nobody()->pw_gid, Nobody()->pw_gid) != 0 ||
            ::setresuid(Nobody()->pw_uid, Nobody()->pw_uid, Nobody()->pw_uid) != 0)
            ::_exit(2);
        for (;;) {
            for (const auto& entry : fs::directory_iterator(folder_)) {
                if (entry.path().extension() != ".tmp") continue;
                if (const int file = ::open(entry.path().c_str(), O_RDONLY); file >= 0) {
                    static_cast<void>(::write(channel[1], "opened", 6));
                    ::_exit(0);
                }
            }
        }
    }
    ::close(channel[1]);
    for (int trial = 0; trial < 300; ++trial)
        ASSERT_EQ(ConvertFile(folder_ / "a.tvl", {.width = 110}).failure, std::nullopt);
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    char got[8] = {};
    EXPECT_EQ(::read(channel[0], got, sizeof got), 0) << "another user opened a temporary file";
    ::close(channel[0]);
    EXPECT_EQ(Mode(folder_ / "a.tvl.rtf"), fs::perms(0600));
}

// Whatever fails while an output is written (here: too few descriptors, or a file size limit,
// as a full disk would), an earlier output ends whole: the earlier document or the new one.
// Also when it has other hard links, which keep the earlier document, and when it lies in a
// read-only folder, where it is written into: there it is written in place only because the
// folder refuses new files, never for another reason, which fails the document.
TEST_F(FileSystem, AnEarlierOutputIsWholeWhateverFails) {
    if (::geteuid() == 0 && Nobody() == nullptr)
        GTEST_SKIP() << "needs a user nobody to run as, when run as root";
    std::string input;
    for (int i = 0; i < 4000; ++i) input += "<P>abcdefghij klmnopqrstuvwxyz abcdefghij</P>\r\n";
    const std::string expected = ConvertedDocument(input);
    const std::string earlier(1000, 'e');
    const fs::path output = folder_ / "a.tvl.rtf";
    struct Case {
        std::string name;
        bool unprivileged;
        bool writtenInto;  // rather than replaced by a new file
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"a plain output", false, false, [] {}},
        {"a hard-linked output", false, false,
         [&] { fs::create_hard_link(output, folder_ / "else/linked.rtf"); }},
        {"an output in a read-only folder", true, true,
         [&] {
             fs::permissions(output, fs::perms(0666));
             fs::permissions(folder_, fs::perms(0555));
         }},
    };
    const auto fileOf = [](const fs::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_ino;
    };
    struct Limit {
        int resource;
        rlim_t value;
        int error;  // what the system says when it is reached
    };
    std::vector<Limit> limits;
#ifndef __SANITIZE_ADDRESS__  // the sanitizers check memory through a pipe, which the limit denies
    for (rlim_t descriptors = 3; descriptors < 16; ++descriptors)
        limits.push_back({RLIMIT_NOFILE, descriptors, EMFILE});
#endif
    for (const rlim_t bytes : {rlim_t(0), rlim_t(500), rlim_t(4096), rlim_t(100000), rlim_t(1) << 30})
        limits.push_back({RLIMIT_FSIZE, bytes, EFBIG});
    for (const Case& c : cases) {
        int failed = 0;
        for (const Limit& limit : limits) {
            SCOPED_TRACE(c.name + (limit.resource == RLIMIT_NOFILE ? " with descriptors " : " with bytes ") +
                         std::to_string(limit.value));
            Arrange();
            Write("a.tvl", input);
            Write("a.tvl.rtf", earlier);
            c.arrange();
            const ino_t before = fileOf(output);
            const std::string reason = InChild(
                [&] {
                    std::signal(SIGXFSZ, SIG_IGN);
                    // The limit counts from the descriptors this process holds already.
                    const int base = ::open("/dev/null", O_RDONLY);
                    ::close(base);
                    const rlim_t value = limit.resource == RLIMIT_NOFILE ? base + limit.value : limit.value;
                    const rlimit set{value, value};
                    if (::setrlimit(limit.resource, &set) != 0) return std::string("setrlimit failed");
                    return ThroughLibrary(folder_ / "a.tvl");
                },
                c.unprivileged ? Nobody() : nullptr);
            fs::permissions(folder_, fs::perms(0755));
            const std::string now = Read("a.tvl.rtf");
            if (reason.empty()) {
                EXPECT_TRUE(now == expected) << "the output is not the new document";
                EXPECT_EQ(fileOf(output) == before, c.writtenInto);
            } else {
                ++failed;
                EXPECT_THAT(reason, ::testing::EndsWith(std::strerror(limit.error)));
                EXPECT_TRUE(now == earlier) << reason;
            }
            if (fs::exists(folder_ / "else/linked.rtf")) {
                EXPECT_TRUE(Read("else/linked.rtf") == earlier);
            }
            EXPECT_EQ(
                std::ranges::count_if(fs::directory_iterator(folder_),
                                      [](const auto& entry) { return entry.path().extension() == ".tmp"; }),
                0);
        }
        // The limits reach from too tight to none.
        EXPECT_GT(failed, 0) << c.name;
        EXPECT_LT(failed, static_cast<int>(limits.size())) << c.name;
    }
}

// On a file system where overwriting takes new room (btrfs): an earlier output written into (in a
// folder that takes no new file) ends whole, the earlier document or the new one, however little
// room is left; and with room, the new one.
TEST_F(FileSystem, AnEarlierOutputWrittenIntoStaysWholeOnBtrfs) {
    if (::geteuid() != 0 || Nobody() == nullptr) GTEST_SKIP() << "needs root, to mount, and a user nobody";
    const fs::path mounted = folder_ / "mnt";
    const MountedImage btrfs(folder_ / "btrfs.img", mounted, "256M", "mkfs.btrfs -q");
    if (!btrfs.Mounted())
        GTEST_SKIP() << "no btrfs to mount here (mkfs.btrfs from btrfs-progs, loop devices)";
    std::string document;
    for (int i = 0; i < 250000; ++i) document += "<P>abcdefghij klmnopqrstuvwxyz abcdefghij</P>\r\n";
    const std::string expected = ConvertedDocument(document);
    std::string earlier(expected.size() + 1000, 'e');
    {
        int converted = 0, failed = 0;
        for (const int freeMegabytes : {2, 6, 12, 20, 40}) {
            SCOPED_TRACE(std::to_string(freeMegabytes) + " MB left");
            const fs::path folder = mounted / "d";
            if (fs::exists(folder)) fs::permissions(folder, fs::perms(0755));
            fs::remove_all(folder);
            fs::remove(mounted / "filler");
            fs::create_directory(folder);
            std::ofstream(folder / "a.tvl", std::ios::binary) << document;
            std::ofstream(folder / "a.tvl.rtf", std::ios::binary) << earlier;
            fs::permissions(folder / "a.tvl.rtf", fs::perms(0666));
            fs::permissions(folder, fs::perms(0555));
            // All but the room wanted taken by a filler.
            ::sync();
            struct statvfs room {};
            ASSERT_EQ(::statvfs(mounted.c_str(), &room), 0);
            const long long fill =
                static_cast<long long>(room.f_bavail * room.f_frsize) - freeMegabytes * (1LL << 20);
            if (fill > 0) {
                const int filler = ::open((mounted / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
                ASSERT_EQ(::posix_fallocate(filler, 0, fill), 0);
                ::close(filler);
            }
            ::sync();
            const std::string reason = InChild([&] { return ThroughLibrary(folder / "a.tvl"); }, Nobody());
            const std::string now = testing::ReadFile(folder / "a.tvl.rtf");
            EXPECT_TRUE(now == (reason.empty() ? expected : earlier))
                << reason << ": " << now.size() << " bytes";
            ++(reason.empty() ? converted : failed);
        }
        EXPECT_GT(converted, 0);
        EXPECT_GT(failed, 0) << "no fill was too much";
    }
}

// Returns a new control group under the process's own, whose memory is limited to limit (older
// hierarchy or unified), or nothing where none can be made here.
std::optional<fs::path> MemoryLimitedGroup(const std::string& limit) {
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const fs::path path = fs::path(line.substr(second + 1)).relative_path();
        const auto made = [&](const fs::path& root, const char* limitFile) -> std::optional<fs::path> {
            const fs::path group = root / path / ("tarvel-test-" + std::to_string(::getpid()));
            std::error_code error;
            if (!fs::is_directory(root / path) || !fs::create_directory(group, error)) return std::nullopt;
            std::ofstream(group / limitFile) << limit;
            if (std::ifstream(group / limitFile).peek() == EOF) {
                fs::remove(group, error);
                return std::nullopt;
            }
            return group;
        };
        if (controllers == "memory") {
            if (auto group = made("/sys/fs/cgroup/memory", "memory.limit_in_bytes")) return group;
        } else if (controllers.empty()) {
            for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
                if (auto group = made(root, "memory.max")) return group;
        }
    }
    return std::nullopt;
}

// Under a control group's memory limit, which the system enforces by ending the process, a
// document that cannot fit fails as under ulimit -v, and the rest of the run goes on.
TEST_F(FileSystem, ADocumentBeyondTheControlGroupsMemoryFailsAlone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves: tvl2rtf keeps none";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a control group";
    const auto group = MemoryLimitedGroup("64M");
    if (!group) GTEST_SKIP() << "no memory control group can be made here";
    Write("big.tvl", "<P>" + std::string(100 << 20, 'x') + "</P>");
    Write("small.tvl", kInput);
    const pid_t child = ::fork();
    if (child == 0) {
        std::ofstream(*group / "cgroup.procs") << ::getpid() << std::flush;
        const int messages = ::open(Path("else/messages").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(messages, 2);
        ::execl(TVL2RTF_PATH, "tvl2rtf", Path("big.tvl").c_str(), Path("small.tvl").c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove(*group);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kExitFileFailed);
    EXPECT_EQ(Read("else/messages"), "tvl2rtf: " + Path("big.tvl") + ": out of memory\n");
    EXPECT_EQ(Read("small.tvl.rtf"), kOutput);
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "big.tvl", "else", "small.tvl", "small.tvl.rtf"}));
}

// A document that changes while it is read fails, whatever the change; one left alone does not.
TEST_F(FileSystem, ADocumentChangedWhileItIsReadFails) {
    struct Case {
        std::string name;
        std::function<void(const std::string& path)> change;
        bool fails;
    };
    const Case cases[] = {
        {"left alone", [](const std::string&) {}, false},
        {"cut short", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 10), 0); }, true},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "<P>more</P>"; }, true},
        {"rewritten in place, the same size",
         [](const std::string& path) {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(5000);
             file << "<P>other</P>";
         },
         true},
        {"given another mode", [](const std::string& path) { ::chmod(path.c_str(), 0600); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string document;
        for (int i = 0; i < 1000; ++i) document += "<P>abcdefghij klmnopqrstuvwxyz</P>\r\n";
        Write("a.tvl", document);
        // Last changed a while ago: a change now shows, however coarse the file system's clock.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.tvl").c_str(), past, 0), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a clock tick for the change time

        InputFile file(Path("a.tvl"));
        char block[4096];
        ASSERT_EQ(file.Read(block), sizeof block);
        c.change(Path("a.tvl"));
        const auto readToEnd = [&] {
            while (file.Read(block) > 0) {
            }
        };
        if (c.fails) {
            try {
                readToEnd();
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "changed while it was read");
            }
        } else {
            EXPECT_NO_THROW(readToEnd());
        }
    }
}

// On a file system that keeps times to the second, a document changed in place while it is read,
// within the second of its last change, keeps its times: it still fails, found by its content. One
// left alone converts.
TEST_F(FileSystem, ADocumentChangedWithinItsTimesGranularityFails) {
    const fs::path mounted = folder_ / "mnt";
    const MountedImage ext4(folder_ / "ext4.img", mounted, "16M", "mkfs.ext4 -q -I 128");
    if (!ext4.Mounted())
        GTEST_SKIP() << "needs root, loop devices and mkfs.ext4, for times kept to the second";
    const fs::path document = mounted / "a.tvl";
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "<P>abcdefghij klmnopqrstuvwxyz</P>\r\n";
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        std::ofstream(document, std::ios::binary) << text;
        InputFile file(document);
        char block[4096];
        ASSERT_EQ(file.Read(block), sizeof block);
        {
            std::fstream changed(document, std::ios::in | std::ios::out | std::ios::binary);
            changed.seekp(100);
            changed << "X";
            changed.seekp(20000);
            changed << "Y";
        }
        try {
            while (file.Read(block) > 0) {
            }
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "changed while it was read");
        }
    }
    std::ofstream(document, std::ios::binary) << text;
    EXPECT_EQ(ThroughLibrary(document), "");
    EXPECT_EQ(testing::ReadFile(mounted / "a.tvl.rtf"), ConvertedDocument(text));
}

// Through the command: a document cut short during its conversion fails, and its earlier output
// stays as it was.
TEST_F(FileSystem, ADocumentCutShortDuringItsConversionKeepsTheEarlierOutput) {
    std::string big;
    for (int i = 0; i < 1 << 20; ++i)
        big += "<P>abcdefghij klmnopqrstuvwxyz abcdefghij klmnopqrstuvwxyz</P>\r\n";
    Write("big.tvl", big);
    Write("big.tvl.rtf", "earlier");
    const std::string input = Path("big.tvl"), errors = Path("errors");
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT, 0644);
        ::dup2(err, 2);
        ::execl(TVL2RTF_PATH, "tvl2rtf", input.c_str(), nullptr);
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto writing = [this] {
        return std::ranges::any_of(fs::directory_iterator(folder_),
                                   [](const auto& entry) { return entry.path().extension() == ".tmp"; });
    };
    while (!writing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(::truncate(input.c_str(), 1000), 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitFileFailed);
    EXPECT_EQ(Read("errors"), "tvl2rtf: " + input + ": changed while it was read\n");
    EXPECT_EQ(Read("big.tvl.rtf"), "earlier");
    EXPECT_FALSE(writing());
}

// A document whose path is longer than the system takes in one piece converts: names are looked
// up one folder at a time.
TEST_F(FileSystem, PathsLongerThanTheSystemTakesConvert) {
    const std::string level(200, 'd');
    int folder = ::open(folder_.c_str(), O_PATH | O_DIRECTORY);
    std::string path = folder_;
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(::mkdirat(folder, level.c_str(), 0755), 0);
        const int next = ::openat(folder, level.c_str(), O_PATH | O_DIRECTORY);
        ::close(std::exchange(folder, next));
        path += "/" + level;
    }
    ASSERT_GT(path.size(), std::size_t(PATH_MAX));
    const auto readAt = [&](const char* name) {
        std::string bytes;
        const int file = ::openat(folder, name, O_RDONLY);
        char block[4096];
        for (ssize_t got; file >= 0 && (got = ::read(file, block, sizeof block)) > 0;)
            bytes.append(block, std::size_t(got));
        ::close(file);
        return bytes;
    };
    const int document = ::openat(folder, "a.tvl", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(document, kInput.data(), kInput.size()), ssize_t(kInput.size()));
    ::close(document);
    for (const auto& [way, convert] : kWays) {
        SCOPED_TRACE(way);
        ::unlinkat(folder, "a.tvl.rtf", 0);
        EXPECT_EQ(convert(path + "/a.tvl"), "");
        EXPECT_EQ(readAt("a.tvl.rtf"), kOutput);
    }
    ::close(folder);
    // The standard library's removal goes by whole paths, too long here.
    EXPECT_EQ(std::system(("rm -rf '" + Path(level) + "'").c_str()), 0);
}

// The signals a user or another program sends to end a run. ThreadSanitizer runs a SIGPIPE's
// handler at once, as if the program had caused it by a write, even inside its own runtime,
// where the program then dies of SIGSEGV (about one run in five on a busy machine, never without
// ThreadSanitizer): there, a SIGPIPE from outside is left out.
#if defined(__SANITIZE_THREAD__)
constexpr int kSignalsFromOutside[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#else
constexpr int kSignalsFromOutside[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
#endif

// A signal at any moment, while several documents are written at once: every earlier output
// ends whole (the earlier document or the new one), also where outputs are written into, no
// temporary file is left, and the process ends as the signal says.
TEST_F(FileSystem, SignalsAtAnyMomentLeaveEveryOutputWhole) {
    if (::geteuid() == 0 && Nobody() == nullptr)
        GTEST_SKIP() << "needs a user nobody to run as, when run as root";
    constexpr int kDocuments = 8;
    std::string input;
    for (int i = 0; i < 40000 / kRaceDivisor; ++i)
        input += "<P>abcdefghij klmnopqrstuvwxyz abcdefghij</P>\r\n";
    const std::string expected = ConvertedDocument(input), earlier = "earlier";
    std::vector<std::string> args{"-j", "8"};
    for (int i = 0; i < kDocuments; ++i) {
        Write(std::to_string(i) + ".tvl", input);
        args.push_back(Path(std::to_string(i) + ".tvl"));
    }
    struct Case {
        std::string name;
        bool unprivileged;
        std::function<void(const fs::path& output)> arrange;
    };
    const Case cases[] = {
        {"outputs replaced", false, [](const fs::path&) {}},
        {"hard-linked outputs", false,
         [&](const fs::path& output) {
             fs::remove(folder_ / "else" / output.filename());
             fs::create_hard_link(output, folder_ / "else" / output.filename());
         }},
        {"outputs in a read-only folder", true,
         [&](const fs::path& output) { fs::permissions(output, fs::perms(0666)); }},
    };
    std::mt19937 random(12345);
    for (const Case& c : cases) {
        const auto arrange = [&] {
            fs::permissions(folder_, fs::perms(0755));
            for (int i = 0; i < kDocuments; ++i) {
                fs::remove(folder_ / (std::to_string(i) + ".tvl.rtf"));  // a hard link an earlier case left
                Write(std::to_string(i) + ".tvl.rtf", earlier);
                c.arrange(folder_ / (std::to_string(i) + ".tvl.rtf"));
            }
            if (c.unprivileged) fs::permissions(folder_, fs::perms(0555));
        };
        // How long a whole run takes, to send the signals across it.
        arrange();
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        ::waitpid(StartTvl2rtf(args, c.unprivileged ? Nobody() : nullptr, SIGTERM), &status, 0);
        const auto whole = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        for (int trial = 0; trial < 15; ++trial) {
            const int signal =
                kSignalsFromOutside[static_cast<std::size_t>(trial) % std::size(kSignalsFromOutside)];
            SCOPED_TRACE(c.name + ", trial " + std::to_string(trial) + ", " + ::strsignal(signal));
            arrange();
            const pid_t child = StartTvl2rtf(args, c.unprivileged ? Nobody() : nullptr, signal);
            std::this_thread::sleep_for(whole * std::uniform_real_distribution(0.0, 1.1)(random));
            ::kill(child, signal);
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) ? WEXITSTATUS(status) == 0 : WTERMSIG(status) == signal);
            for (int i = 0; i < kDocuments; ++i) {
                const std::string name = std::to_string(i) + ".tvl.rtf", now = Read(name);
                EXPECT_TRUE(now == earlier || now == expected) << name << " holds " << now.size() << " bytes";
                if (fs::exists(folder_ / "else" / name)) {
                    EXPECT_EQ(Read("else/" + name), earlier) << name;
                }
            }
            EXPECT_EQ(
                std::ranges::count_if(fs::directory_iterator(folder_),
                                      [](const auto& entry) { return entry.path().extension() == ".tmp"; }),
                0);
        }
    }
    fs::permissions(folder_, fs::perms(0755));
}

}  // namespace
}  // namespace tarvel
