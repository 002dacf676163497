// A program using the installed library: converts each Tarvel document named into NAME.tvl.rtf
// beside it on every core, and says how each went. Built in CI against `cmake --install`'s tree:
//   cmake -S examples -B build-example -DCMAKE_PREFIX_PATH=PREFIX && cmake --build build-example
//   c++ -o convert examples/convert.cpp $(pkg-config --cflags --libs tarvel)
#include <tarvel/run.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

namespace {

// Ctrl-C ends the program as it would anyway, but leaves no temporary file behind.
extern "C" void EndOnSignal(int signal) {
    tarvel::CleanUpTemporaryFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, EndOnSignal);
    const std::vector<tarvel::RunDocument> documents(argv + 1, argv + argc);
    const tarvel::RunOptions options{.conversion = {.width = 110, .jobs = tarvel::UsableJobs()}};
    int status = EXIT_SUCCESS;
    tarvel::RunDocuments(documents, options, [&](std::size_t i, const tarvel::ConversionResult& result) {
        const auto& name = std::get<std::filesystem::path>(documents[i]);
        if (result.failure) {
            std::cerr << name.string() << ": " << tarvel::MessageOf(*result.failure) << '\n';
            status = EXIT_FAILURE;
        } else {
            std::cout << name.string() << ": " << result.document.paragraphs << " paragraphs\n";
        }
    });
    return status;
}
