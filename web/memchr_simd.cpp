// The C library's memchr, in which the library's searches for markers and line ends end, looking
// at 16 bytes at a time with WebAssembly's vectors where the C library's looks at 4. Worth 15%:
// the conversion of a 100 MB document (in node, heap to heap) took 221-227 ms with it, 262-279
// ms without (best of 5 runs, three rounds).
#include <wasm_simd128.h>

#include <cstddef>

extern "C" void* memchr(const void* source, int wanted, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(source);
    const auto byte = static_cast<unsigned char>(wanted);
    const v128_t pattern = wasm_i8x16_splat(static_cast<char>(byte));
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        const int found = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(bytes + at), pattern));
        if (found != 0) return const_cast<unsigned char*>(bytes + at + __builtin_ctz(found));
    }
    for (; at < size; ++at)
        if (bytes[at] == byte) return const_cast<unsigned char*>(bytes + at);
    return nullptr;
}
