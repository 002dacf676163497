#include "corpus.h"

#include <random>

#include "tests/reference/hostile_inputs.h"

namespace tarvel::bench {
namespace {

// Writes words of ordinary prose. mt19937 is fully specified by the standard, and only its
// raw output is used, so the text is the same on every platform.
class ProseWriter {
public:
    explicit ProseWriter(std::uint32_t seed) : random_(seed) {}

    // Appends count words, separated by spaces, some tabs and, after about 70 characters,
    // CR LF line ends.
    void AppendWords(std::string& out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) AppendSeparator(out);
            AppendWord(out);
        }
    }

    // Returns a number from 0 to bound - 1.
    std::size_t Below(std::size_t bound) { return random_() % bound; }

private:
    void AppendSeparator(std::string& out) {
        const std::size_t lineEnd = out.rfind('\n');
        const std::size_t column = lineEnd == std::string::npos ? out.size() : out.size() - lineEnd - 1;
        if (column > 70) {
            out += "\r\n";
        } else {
            out += Below(40) == 0 ? '\t' : ' ';
        }
    }

    // A word of 1 to 9 Hebrew letters (0xE0 to 0xFA in the 8-bit code page), one in 30 in <b> or <i>.
    void AppendWord(std::string& out) {
        const char* tag = Below(30) == 0 ? (Below(2) == 0 ? "b" : "i") : nullptr;
        if (tag) out.append("<").append(tag).append(">");
        for (std::size_t letters = 1 + Below(9); letters > 0; --letters) {
            out += static_cast<char>(0xE0 + Below(27));
        }
        if (tag) out.append("</").append(tag).append(">");
    }

    std::mt19937 random_;
};

}  // namespace

std::string OrdinaryDocument(std::size_t size, std::uint32_t seed) {
    ProseWriter writer(seed);
    std::string document;
    document.reserve(size + 8000);
    while (document.size() < size) {
        document += "<P>";
        writer.AppendWords(document, 50 + writer.Below(751));
        document += "</P>\r\n";
    }
    return document;
}

std::string OrdinaryParagraphContent(std::size_t size, std::uint32_t seed) {
    ProseWriter writer(seed);
    std::string content;
    content.reserve(size + 16);
    while (content.size() < size) {
        if (!content.empty()) content += ' ';
        writer.AppendWords(content, 100);
    }
    return content;
}

std::string TagHeavyContent(std::size_t size) {
    std::string content;
    content.reserve(size + 64);
    for (std::size_t i = 0; content.size() < size; ++i) content += hostile::TagStormUnit(i);
    return content;
}

}  // namespace tarvel::bench
