// The browser's entry point: converts the document that the page hands over, bytes to bytes,
// with the reader and writer that the command uses. The page (worker.js) supplies the three
// functions below on the module object.
#include <emscripten.h>

#include <climits>
#include <cstddef>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "conversion/document.h"

// Reads the document's next bytes into [room, room + size); returns how many, 0 at its end. A
// document that cannot be read throws a JavaScript error, which ends the call.
EM_JS(std::size_t, ReadDocument, (char* room, std::size_t size), {
    const bytes = Module.readDocument(size);
    HEAPU8.set(bytes, room);
    return bytes.length;
});

// Takes size bytes of the RTF document at bytes.
EM_JS(void, TakeOutput, (const char* bytes, std::size_t size),
      { Module.takeOutput(HEAPU8.subarray(bytes, bytes + size)); });

// Ends the call with a JavaScript error saying that memory ran out.
EM_JS(void, ThrowOutOfMemory, (), { Module.throwOutOfMemory(); });

namespace {

// The RTF goes to the page a megabyte at a time, as the command writes its files.
constexpr std::size_t kOutputBlock = 1 << 20;

}  // namespace

// Converts the document of size bytes that ReadDocument hands over into RTF for TakeOutput, at
// width, its text escaped when escape is not 0. Returns the number of paragraphs.
extern "C" EMSCRIPTEN_KEEPALIVE double ConvertBytes(double size, int width, int escape) {
    std::set_new_handler(ThrowOutOfMemory);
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
    const tarvel::DocumentReader read = [](std::span<char> room) {
        return ReadDocument(room.data(), room.size());
    };
    // The size only saves growing the block for a long paragraph: beyond what memory can hold,
    // it says nothing more.
    const auto expectedSize =
        size < static_cast<double>(SIZE_MAX) ? static_cast<std::size_t>(size) : SIZE_MAX;
    const tarvel::ConversionOptions options{.width = width, .escape = escape != 0};
    const std::size_t paragraphs = tarvel::ConvertDocument(read, expectedSize, write, options).paragraphs;
    flush();
    return static_cast<double>(paragraphs);
}
