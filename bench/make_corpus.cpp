// Writes generated Tarvel documents for the speed and memory measurements.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/corpus.h"

namespace {

// Printed, with exit status 2, whenever the kind is unknown or the argument count does not fit it.
constexpr const char* kUsage =
    "usage: make_corpus documents BYTES COUNT FOLDER   COUNT ordinary documents adding up to BYTES\n"
    "       make_corpus document BYTES FILE            one ordinary document of BYTES\n"
    "       make_corpus paragraph BYTES FILE           one document holding one paragraph of BYTES\n"
    "       make_corpus tag-heavy BYTES FILE           one document holding one tag-heavy paragraph of "
    "BYTES\n";

// Binary mode keeps the generated CR LF line ends as they are; a file that failed to open also
// fails the flush, so that case is reported too.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) std::cerr << "make_corpus: cannot write " << path << '\n';
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    // Text that strtoull cannot read gives 0 bytes, and a generator asked for 0 bytes returns an
    // empty string.
    const std::size_t bytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
    if (kind == "documents" && argc == 5) {
        // A count of 0 writes nothing and returns 0 without ever dividing bytes by count.
        const std::size_t count = std::strtoull(argv[3], nullptr, 10);
        for (std::size_t i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "doc%05zu.tvl", i);
            // Seeds start at 1 so that each document differs; with BYTES 1000 and COUNT 3, each is
            // at least 333 bytes.
            const auto seed = static_cast<std::uint32_t>(i + 1);
            if (!WriteFile(std::filesystem::path(argv[4]) / name,
                           tarvel::bench::OrdinaryDocument(bytes / count, seed))) {
                return 1;
            }
        }
        return 0;
    }
    if (kind == "document" && argc == 4) {
        return WriteFile(argv[3], tarvel::bench::OrdinaryDocument(bytes, 1)) ? 0 : 1;
    }
    if (kind == "paragraph" && argc == 4) {
        // The markers match those that OrdinaryDocument puts around each paragraph.
        return WriteFile(argv[3], "<P>" + tarvel::bench::OrdinaryParagraphContent(bytes, 1) + "</P>\r\n") ? 0
                                                                                                          : 1;
    }
    if (kind == "tag-heavy" && argc == 4) {
        return WriteFile(argv[3], "<P>" + tarvel::bench::TagHeavyContent(bytes) + "</P>\r\n") ? 0 : 1;
    }
    std::cerr << kUsage;
    return 2;
}
