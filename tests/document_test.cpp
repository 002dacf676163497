// Tests reading a Tarvel document into its text buffer, and whole documents converted to RTF
// through the library, a file and the tvl2rtf command.
#include "conversion/document.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "conversion/conversion_run.h"
#include "rtf_expectations.h"
#include "run_tvl2rtf.h"
#include "temporary_folder.h"
#include "tests/reference/literal_rules.h"

namespace tarvel {
namespace {

using namespace std::string_literals;
using testing::RtfDocument;

// Returns the bytes from first to last, in that order.
std::string ByteRange(int first, int last) {
    std::string bytes;
    for (int byte = first; byte <= last; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

// Returns text count times over.
std::string Repeat(std::string_view text, std::size_t count) {
    std::string repeated;
    for (std::size_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// Returns the RTF document for bytes read one byte at a time, so that markers, line ends and
// paragraphs are split between reads everywhere, with its paragraphs prepared on jobs threads.
std::string ConvertTrickling(std::string_view bytes, int width, unsigned jobs) {
    std::string rtf;
    ConvertDocument(
        [&bytes](std::span<char> room) {
            if (bytes.empty() || room.empty()) return std::size_t{0};
            room[0] = bytes[0];
            bytes.remove_prefix(1);
            return std::size_t{1};
        },
        0, [&rtf](std::string_view piece) { rtf.append(piece); }, {.width = width, .jobs = jobs});
    return rtf;
}

// The text buffer of a document, seen through an unclosed paragraph that takes all of it after
// "<P>": each line followed by CR LF. Read whole and a byte at a time.
TEST(DocumentReading, EndsEveryLineWithCarriageReturnAndLineFeed) {
    struct Case {
        std::string bytes, buffer;  // after "<P>"
    };
    const Case cases[] = {
        {"", "\r\n"},        // the line "<P>" gains its line end
        {"abc", "abc\r\n"},  // a last line without a line end is still a line
        {"abc\r\n", "abc\r\n"}, {"abc\r", "abc\r\n"}, {"a\rb\r\nc", "a\r\nb\r\nc\r\n"},
        {"a\nb", "a\nb\r\n"},  // a line feed alone is an ordinary character
        {"a\n\r\n", "a\n\r\n"}, {"\r\r", "\r\n\r\n"}, {"\n", "\n\r\n"},
        {"\r\n\r", "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const std::string expected =
            RtfDocument("\\par " + std::string(c.buffer.rbegin(), c.buffer.rend()) + "\t\r\n\r\n");
        EXPECT_EQ(ConvertDocument("<P>" + c.bytes, {.width = 150}), expected);
        EXPECT_EQ(ConvertTrickling("<P>" + c.bytes, 150, 1), expected);
    }
}

// Line ends on every side of the edges of the stretches in which lone CRs are looked for, and of
// the blocks a document is read in: each CR gets its LF, whatever stretch or read the next byte
// falls in. The expected paragraph comes from the text buffer read line by line.
TEST(DocumentReading, LineEndsAtStretchAndBlockEdges) {
    const std::string_view kinds[] = {"\r", "\r\n", "\r\r", "\n\r", "\r\r\n"};
    for (const std::size_t edge : {kCarriageReturnStretch, 2 * kCarriageReturnStretch, kReadBytes}) {
        for (std::size_t at = edge - 2; at <= edge + 1; ++at) {
            for (const std::string_view kind : kinds) {
                // The line end's first byte at offset at of the document.
                const std::string document =
                    "<P>" + std::string(at - 3, 'a') + std::string(kind) + "b</P>\r\n";
                SCOPED_TRACE("edge " + std::to_string(edge) + ", at " + std::to_string(at) + ", " +
                             ::testing::PrintToString(std::string(kind)));
                const std::string buffer = literal::ReadLineByLine(document);
                const std::string content = buffer.substr(3, buffer.find("</P>") - 3);
                const std::string expected =
                    RtfDocument("\\par " + TransformParagraph(content, 150) + "\r\n\r\n");
                EXPECT_TRUE(ConvertDocument(document, {.width = 150}) == expected);  // no diff of kilobytes
            }
        }
    }
}

// The memory tests read Linux's resident memory, which tells more than the library takes under
// the sanitizers: they keep freed memory and copy what grows.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// Returns the field of /proc/self/status (VmRSS: resident memory now, VmHWM: its peak) in bytes.
std::size_t ProcessMemory(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field) && line[field.size()] == ':')
            return std::stoul(line.substr(field.size() + 1)) << 10;
    }
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}

// Returns by how much the process's resident memory grew at its peak while run ran: the blocks
// a document is read into, when run keeps no more than a few bytes of its own. Large blocks come
// from the system as in a fresh process (the earlier tests' large frees raise glibc's threshold
// for them, and the heap keeps what is freed resident), and Linux's peak is reset (since 4.0).
std::size_t MostMemoryTaken(const std::function<void()>& run) {
    mallopt(M_MMAP_THRESHOLD, 128 << 10);  // glibc's default
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = ProcessMemory("VmRSS");
    run();
    return ProcessMemory("VmHWM") - before;
}

// Returns a reader that hands over document as it is asked, filling the room it is given.
DocumentReader ReaderOf(std::string_view& document) {
    return [&document](std::span<char> room) {
        const std::size_t given = std::min(room.size(), document.size());
        std::memcpy(room.data(), document.data(), given);
        document.remove_prefix(given);
        return given;
    };
}

// Line feeds given to lone CRs never make the blocks grow: documents far longer than a read, of
// lines ended by CRs alone, are read into blocks that hold less than half of them at any time.
TEST(DocumentReading, LoneCarriageReturnsKeepTheBlocksSmall) {
    struct Case {
        std::string name, line, record;
        std::size_t lines;
    };
    const Case cases[] = {
        {"a paragraph per line", "<P>" + std::string(140, 'x') + "</P>\r",
         "\\par " + std::string(140, 'x') + "\t\r\n\r\n", 160'000},
        {"nothing but CRs", "\r", "", 24 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = Repeat(c.line, c.lines);
        const std::string expected = RtfDocument(Repeat(c.record, c.lines));
        std::string_view rest = document;
        std::size_t written = 0;
        bool same = true;  // as expected so far
        const std::size_t most = MostMemoryTaken([&] {
            ConvertDocument(ReaderOf(rest), document.size(),
                            [&](std::string_view piece) {
                                same = same && expected.compare(written, piece.size(), piece) == 0;
                                written += piece.size();
                            },
                            {.width = 150, .jobs = 2});
        });
        EXPECT_TRUE(same && written == expected.size());
        EXPECT_LT(most, document.size() / 2);
    }
}

// Reading the next block while one is converted holds a spare block, never a second long
// paragraph: with two jobs a document of long paragraphs between ordinary ones, of unknown size,
// takes no more than a block beyond what it takes with one.
TEST(DocumentReading, ReadingAheadHoldsOneLongParagraphAtATime) {
    // Between the long paragraphs, more than a batch of ordinary ones: enough for reading ahead.
    // The second is the longer, so that it would grow a block of its own if the first's were kept.
    const std::string ordinary = Repeat("<P>abc def</P>\r\n", (600 << 10) / 16);
    const std::string document = ordinary + "<P>" + std::string(6 << 20, 'x') + "</P>\r\n" + ordinary +
                                 "<P>" + std::string(12 << 20, 'y') + "</P>\r\n" + ordinary;
    const auto mostHeld = [&document](unsigned jobs) {
        std::string_view rest = document;
        std::size_t written = 0;
        const std::size_t most = MostMemoryTaken([&] {
            ConvertDocument(ReaderOf(rest), 0,
                            [&written](std::string_view piece) { written += piece.size(); },
                            {.width = 150, .jobs = jobs});
        });
        EXPECT_GT(written, document.size());
        return most;
    };
    EXPECT_LE(mostHeld(2), mostHeld(1) + (3 << 20));
}

// One long paragraph of unknown size, as standard input hands it over, is held about once: its
// block grows to hold it without a second copy beside it.
TEST(DocumentReading, LongParagraphOfUnknownSizeIsHeldOnce) {
    const std::string document = "<P>" + std::string(64 << 20, 'x') + "</P>";
    std::string_view rest = document;
    std::size_t written = 0;
    const std::size_t most = MostMemoryTaken([&] {
        ConvertDocument(ReaderOf(rest), 0, [&written](std::string_view piece) { written += piece.size(); },
                        {.width = 150, .jobs = 2});
    });
    EXPECT_GT(written, document.size());
    EXPECT_LT(most, document.size() * 6 / 5) << most << " bytes for a document of " << document.size();
}

#endif

using DocumentConversion = testing::TemporaryFolderTest;

// Every document gives the same RTF, its header, the records written here and its footer, from
// memory, from a file and through the command's standard input.
TEST_F(DocumentConversion, WritesHeaderRecordsAndFooterFromMemoryFileAndCommand) {
    struct Case {
        std::string name, input;
        int width;
        std::string records;
    };
    const std::string high = ByteRange(0x80, 0xFF);
    const std::string filler(100000, 'x');
    const Case cases[] = {
        // Paragraphs between markers; what lies outside them is left out.
        {"two paragraphs, text outside them ignored", "x<P>abc</P>y\r\n<P>d<i>e</i>f</P>", 110,
         "\\par cba\t\r\n\r\n\\par fed\t\r\n\r\n"},
        {"no opening marker", "just text\r\n", 110, ""},
        {"empty input", "", 110, ""},
        {"empty paragraph", "<P></P>", 110, "\\par \r\n\r\n"},
        {"markers are matched exactly", "<p>abc</p>", 110, ""},
        {"the width applies to every paragraph", "<P>abcdefghijklmnopqrst</P><P>ab</P>", 20,
         "\\par \r\n\\par tsrqponmlkjihgfedcba\t\r\n\r\n\\par ba\t\r\n\r\n"},
        // Markers far beyond 16-bit positions are found and converted by the same rules.
        {"paragraphs beyond 16-bit positions", filler + "<P>ab</P>" + filler + "<P>cd</P>", 110,
         "\\par ba\t\r\n\r\n\\par dc\t\r\n\r\n"},

        // A CR or a CR LF pair ends a line; an LF alone is an ordinary character.
        {"paragraph over two lines", "<P>ab\r\ncd</P>", 110, "\\par dc\n\rba\t\r\n\r\n"},
        {"a lone carriage return ends a line", "<P>ab\rcd</P>", 110, "\\par dc\n\rba\t\r\n\r\n"},
        {"two CRs make an empty line", "<P>a\r\rb</P>", 110, "\\par b\n\r\n\ra\t\r\n\r\n"},
        {"an LF then a lone CR", "<P>a\n\rb</P>", 110, "\\par b\n\r\na\t\r\n\r\n"},
        {"LF-only line ends", "<P>ab\ncd</P>\n<P>ef</P>\n", 110, "\\par dc\nba\t\r\n\r\n\\par fe\t\r\n\r\n"},
        {"an LF inside a marker spoils it", "<P\n>ab</P>", 110, ""},
        {"a CR ending an unclosed paragraph", "<P>ab\r", 110, "\\par \n\rba\t\r\n\r\n"},
        // Reversed with its tab, 65536 characters without a space: 436 passes at width 150, the
        // first moving everything behind a break, the others adding empty breaks.
        {"a CR LF pair 64 KB into a paragraph", "<P>" + std::string(65532, 'a') + "\r\nb</P>", 150,
         "\\par \r\n\\par b\n\r" + std::string(65532, 'a') + "\t" + Repeat("\r\n\\par ", 435) + "\r\n\r\n"},

        // Bytes that other readers treat specially pass like any other; nothing is escaped.
        {"braces and backslashes unchanged", "<P>{\\}</P>", 110, "\\par }\\{\t\r\n\r\n"},
        {"NUL bytes", "\0<P>a\0b</P>\0"s, 110, "\\par b\0a\t\r\n\r\n"s},
        {"0x1A, the old end-of-file mark",
         "<P>a\x1A"
         "b</P>\x1A<P>c</P>",
         110,
         "\\par b\x1A"
         "a\t\r\n\r\n\\par c\t\r\n\r\n"},
        {"bytes 0x80 to 0xFF", "<P>" + high + "</P>", 150,
         "\\par " + std::string(high.rbegin(), high.rend()) + "\t\r\n\r\n"},

        // Odd markers. An opening marker with no closing one takes the rest, line end included.
        {"unclosed paragraph", "<P>ab</P><P>cd", 110, "\\par ba\t\r\n\r\n\\par \n\rdc\t\r\n\r\n"},
        {"an unclosed paragraph holding an opening marker", "<P>a<P>b", 110, "\\par \n\rba\t\r\n\r\n"},
        {"a closing marker cut short", "<P>a</P", 110, "\\par \n\rP/<a\t\r\n\r\n"},
        {"closing marker before any opening one", "</P>a<P>b</P>", 110, "\\par b\t\r\n\r\n"},
        {"closing markers only", "</P></P>\r\n</P>", 110, ""},
        {"nothing but markers", "<P></P><P></P></P><P>", 110,
         "\\par \r\n\r\n\\par \r\n\r\n\\par \n\r\t\r\n\r\n"},
        {"marker text inside a paragraph", "<P>a<P>b</P>", 110, "\\par ba\t\r\n\r\n"},
        {"opening markers nested", "<P><P><P>ab</P></P>", 110, "\\par ba\t\r\n\r\n"},

        // Tags: reversed, a tag runs from a ">" to the next "<".
        {"a tag nested in a tag", "<P>a<b<c>d>e</P>", 110, "\\par eb<a\t\r\n\r\n"},
        {"a > with no < after it ends the removal", "<P>a>b<i>c</P>", 110, "\\par cb>a\t\r\n\r\n"},
        {"nothing but >", "<P>>></P>", 110, "\\par >>\t\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = RtfDocument(c.records);
        EXPECT_EQ(ConvertDocument(c.input, {.width = c.width}), expected);
        EXPECT_EQ(ConvertTrickling(c.input, c.width, 2), expected);

        Write("a.tvl", c.input);
        EXPECT_EQ(ConvertFile(folder_ / "a.tvl", {.width = c.width}).failure, std::nullopt);
        EXPECT_EQ(Read("a.tvl.rtf"), expected);

        const auto [status, out, err] = testing::RunTvl2rtf({"-w", std::to_string(c.width), "-"}, c.input);
        EXPECT_EQ(status, kExitSuccess) << err;
        EXPECT_EQ(out, expected);
    }
}

// Paragraphs prepared side by side give the same document as one by one: many batches of
// paragraphs of every kind, the last one without its closing marker.
TEST_F(DocumentConversion, JobsGiveTheSameDocumentAsOne) {
    std::mt19937 random(7);
    constexpr std::string_view kPieces[] = {"ab",    "cde ", " ", "\t", "<b>",  "</b>",
                                            "<a<i>", ">",    "<", "\r", "\r\n", "x>y"};
    std::string document;
    while (document.size() < (3 << 20)) {
        document += "<P>";
        for (std::size_t pieces = random() % 2000; pieces > 0; --pieces)
            document += kPieces[random() % std::size(kPieces)];
        if (document.size() < (3 << 20)) document += "</P>\r\n";
    }
    const auto convert = [&](unsigned jobs) {
        std::string rtf;
        ConvertDocument(document, [&rtf](std::string_view piece) { rtf.append(piece); },
                        {.width = 20, .jobs = jobs});
        return rtf;
    };
    const std::string oneJob = convert(1);
    EXPECT_EQ(oneJob, ConvertDocument(document, {.width = 20}));
    EXPECT_EQ(convert(3), oneJob);

    Write("a.tvl", document);
    EXPECT_EQ(ConvertFile(folder_ / "a.tvl", {.width = 20, .jobs = 3}).failure, std::nullopt);
    EXPECT_EQ(Read("a.tvl.rtf"), oneJob);
}

// With --escape, the characters \ { } of paragraph text go out as \\ \{ \}; the breaks stand
// where the width puts them in the text as it is, and everything else is as without it.
TEST_F(DocumentConversion, EscapeWritesBackslashAndBracesAsRtfEscapes) {
    struct Case {
        std::string name, input;
        int width;
        std::string records;
    };
    const Case cases[] = {
        {"each of the three", "<P>{\\}</P>", 110, "\\par \\}\\\\\\{\t\r\n\r\n"},
        {"fields, tags and other marks", "<P>a<b>{\t}x[y]</P>", 110, "\\par \\{a\t]y[x\\}\t\r\n\r\n"},
        // 19 characters and the tab: as wide as the width, however long escaped.
        {"as wide as the width before escaping", "<P>{{{{{abcdefghijklmn</P>", 20,
         "\\par nmlkjihgfedcba\\{\\{\\{\\{\\{\t\r\n\r\n"},
        // The worked example "one two three four five six seven" at width 20, three letters
        // changed: one pass, the same break.
        {"a break where the text as it is puts it", "<P>o{e two thre\\ four five six s}ven</P>", 20,
         "\\par \r\n\\par \\\\erht owt e\\{o\tnev\\}s xis evif ruof \r\n\r\n"},
        {"a long paragraph of braces", "<P>" + std::string(45, '{') + "</P>", 20,
         "\\par \r\n\\par " + Repeat("\\{", 45) + "\t\r\n\\par \r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = RtfDocument(c.records);
        const auto [status, out, err] =
            testing::RunTvl2rtf({"--escape", "-w", std::to_string(c.width), "-"}, c.input);
        EXPECT_EQ(status, kExitSuccess) << err;
        EXPECT_EQ(out, expected);

        Write("a.tvl", c.input);
        EXPECT_EQ(testing::RunTvl2rtf({"--escape", "-w" + std::to_string(c.width), Path("a.tvl")}).status,
                  kExitSuccess);
        EXPECT_EQ(Read("a.tvl.rtf"), expected);
    }
}

// A document with no paragraph converts to the header and footer alone, and the command warns
// that it found none, naming the markers; a document with an empty paragraph has one. A
// paragraph with no closing marker takes the rest of the document, and the command warns of it.
TEST_F(DocumentConversion, CommandWarnsOfNoParagraphAndOfAnUnclosedOne) {
    const std::string none =
        ": warning: no paragraph found; paragraphs stand between the markers <P> and </P>, in capitals\n";
    const std::string unclosed =
        ": warning: the last paragraph has no closing marker </P>; it runs to the end of the document\n";
    struct Case {
        std::string input, records, warning;
    };
    const Case cases[] = {
        {"<p>abc</p>", "", none},
        {"", "", none},
        {"abc</P>", "", none},
        {"<P></P>", "\\par \r\n\r\n", ""},
        {"<P>ab", "\\par \n\rba\t\r\n\r\n", unclosed},
        {"<P>a</P>\r\n<P>b</P", "\\par a\t\r\n\r\n\\par \n\rP/<b\t\r\n\r\n", unclosed},
        {"<P>a</P><P>b</P>x", "\\par a\t\r\n\r\n\\par b\t\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto [status, out, err] = testing::RunTvl2rtf({"-"}, c.input);
        EXPECT_EQ(status, kExitSuccess);
        EXPECT_EQ(out, RtfDocument(c.records));
        EXPECT_EQ(err, c.warning.empty() ? "" : "tvl2rtf: -" + c.warning);

        Write("a b.tvl", c.input);
        const auto file = testing::RunTvl2rtf({Path("a b.tvl")});
        EXPECT_EQ(file.status, kExitSuccess);
        EXPECT_EQ(Read("a b.tvl.rtf"), RtfDocument(c.records));
        EXPECT_EQ(file.err, c.warning.empty() ? "" : "tvl2rtf: '" + Path("a b.tvl") + "'" + c.warning);
    }
}

// Standard input that fails after a first part: its complete paragraphs were converted and
// written as they came, and stay on standard output, with no footer; the failure is told.
TEST(StandardInput, ReadFailureLeavesWhatWasWritten) {
    class FailingAfter : public std::streambuf {
    public:
        explicit FailingAfter(std::string text) : text_(std::move(text)) {
            setg(text_.data(), text_.data(), text_.data() + text_.size());
        }

    protected:
        int_type underflow() override { throw std::runtime_error("the device is gone"); }

    private:
        std::string text_;
    };
    const std::string record = "\\par ba\t\r\n\r\n";
    FailingAfter failing(Repeat("<P>ab</P>", 1 << 20));
    std::istream in(&failing);
    std::ostringstream out, err;
    EXPECT_EQ(RunCommand({"-"}, in, out, err), kExitFileFailed);
    EXPECT_EQ(err.str(), "tvl2rtf: -: cannot read standard input\n");
    const std::string rtf = out.str();
    ASSERT_TRUE(rtf.starts_with(testing::kHeader));
    const std::size_t records = (rtf.size() - testing::kHeader.size()) / record.size();
    EXPECT_GT(records, 0u);
    EXPECT_TRUE(rtf == testing::kHeader + Repeat(record, records));  // no diff of megabytes
}

}  // namespace
}  // namespace tarvel
