// The browser's entry point: converts the document that the page hands over, bytes to bytes,
// with the reader and writer that the command uses. The page (worker.js) supplies the functions
// below on the module object.
#include <emscripten.h>

#include <climits>
#include <cstddef>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "conversion/document.h"
#include "conversion/document_warning.h"

// Reads the document's next bytes into [room, room + size); returns how many, 0 at its end. When
// they are still being read, the call into WebAssembly is suspended (Asyncify unwinds it, and
// rewinds it once they are there), so that the browser reads while the library converts the bytes
// before. The body runs again when the call is rewound, and handleSleep then returns what wakeUp
// was given. A document that cannot be read throws a JavaScript error, which ends the call.
EM_JS(std::size_t, ReadDocument, (char* room, std::size_t size), {
    const got = Asyncify.handleSleep(function(wakeUp) {
        Module.readDocument(
            size, function(bytes) {
                HEAPU8.set(bytes, room);
                wakeUp(bytes.length);
            });
    });
    Module.throwReadFailure();
    return got;
});

// Takes size bytes of the RTF document at bytes.
EM_JS(void, TakeOutput, (const char* bytes, std::size_t size),
      { Module.takeOutput(HEAPU8.subarray(bytes, bytes + size)); });

// Ends the call with a JavaScript error saying that memory ran out.
EM_JS(void, ThrowOutOfMemory, (), { Module.throwOutOfMemory(); });

// Ends the call with a JavaScript error whose message is the UTF-8 text at reason.
EM_JS(void, ThrowFailure, (const char* reason), { Module.throwFailure(UTF8ToString(reason)); });

namespace {

// The RTF goes to the page a megabyte at a time, as the command writes its files.
constexpr std::size_t kOutputBlock = 1 << 20;

// Returns the warning for the document that read hands over, converted into RTF for TakeOutput at
// options; expectedSize as ConvertDocument takes it.
std::string_view Convert(const tarvel::DocumentReader& read, std::size_t expectedSize,
                         const tarvel::ConversionOptions& options) {
    std::string output;
    output.reserve(kOutputBlock);
    const auto flush = [&output] {
        TakeOutput(output.data(), output.size());
        output.clear();
    };
    const tarvel::PieceWriter write = [&](std::string_view piece) {
        if (output.size() + piece.size() > kOutputBlock) flush();
        if (piece.size() >= kOutputBlock) {
            TakeOutput(piece.data(), piece.size());
        } else {
            output.append(piece);
        }
    };
    const tarvel::DocumentSummary summary = tarvel::ConvertDocument(read, expectedSize, write, options);
    flush();
    return tarvel::DocumentWarning(summary);
}

}  // namespace

// Converts the document of size bytes that ReadDocument hands over into RTF for TakeOutput, at
// width, its text escaped when escape is not 0. Returns the warning it earned, empty for none. A
// failure ends the call with a JavaScript error that says why in words: a C++ exception is caught
// here (this function alone catches them, so that the library's code stays as fast as without),
// as a thrown one would reach JavaScript as a bare number.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ConvertBytes(double size, int width, int escape) {
    std::set_new_handler(ThrowOutOfMemory);
    const tarvel::DocumentReader read = [](std::span<char> room) {
        return ReadDocument(room.data(), room.size());
    };
    // The size only saves growing the block for a long paragraph: beyond what memory can hold,
    // it says nothing more.
    const auto expectedSize =
        size < static_cast<double>(SIZE_MAX) ? static_cast<std::size_t>(size) : SIZE_MAX;
    const tarvel::ConversionOptions options{.width = width, .escape = escape != 0};
    try {
        // The warnings are string literals, whose bytes end with a NUL.
        return Convert(read, expectedSize, options).data();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    } catch (const std::exception& failure) {
        ThrowFailure(failure.what());
    }
    return nullptr;
}
