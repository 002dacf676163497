// The browser's entry point: converts the document that the page hands over, bytes to bytes,
// with the reader and writer that the command uses. The page (worker.js) supplies the three
// functions below on the module object.
#include <emscripten.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "conversion/document.h"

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

namespace {

// The RTF goes to the page a megabyte at a time, as the command writes its files.
constexpr std::size_t kOutputBlock = 1 << 20;

// The tables of CRC-32 (the .zip's checksum, reflected polynomial 0xEDB88320) that take it over
// eight bytes at a time: table k gives a byte's effect k bytes further on.
constexpr auto kCrcTables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t byte = 0; byte < 256; ++byte)
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
    return tables;
}();

}  // namespace

// Returns the CRC-32 of the bytes that gave crc followed by [bytes, bytes + size): 0 for none.
// The worker takes it over the RTF as it passes, for the .zip.
extern "C" EMSCRIPTEN_KEEPALIVE std::uint32_t Crc32(std::uint32_t crc, const unsigned char* bytes,
                                                    std::size_t size) {
    const auto& t = kCrcTables;
    crc = ~crc;
    for (; size >= 8; bytes += 8, size -= 8) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::memcpy(&low, bytes, 4);  // WebAssembly is little-endian
        std::memcpy(&high, bytes + 4, 4);
        low ^= crc;
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; size > 0; ++bytes, --size) crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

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
