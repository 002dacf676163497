// What the C++20 library that the WebAssembly build compiles against (LLVM 14's libc++, in
// Debian's emscripten) lacks of what the library and the windows' words use. The browser build
// has no threads, so std::jthread is only ever default-constructed there; it joins on destruction
// all the same.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <version>

namespace std {

#ifndef __cpp_lib_jthread
class jthread {
public:
    jthread() noexcept = default;
    template <typename F, typename... Args>
    explicit jthread(F&& f, Args&&... args) : thread_(std::forward<F>(f), std::forward<Args>(args)...) {}
    jthread(jthread&&) noexcept = default;
    jthread& operator=(jthread&& other) noexcept {
        if (joinable()) join();
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~jthread() {
        if (joinable()) join();
    }
    bool joinable() const noexcept { return thread_.joinable(); }
    void join() { thread_.join(); }

private:
    thread thread_;
};
#endif

#ifndef __cpp_lib_smart_ptr_for_overwrite
template <typename T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t size) {
    return unique_ptr<T>(new remove_extent_t<T>[size]);
}
#endif

#if _LIBCPP_VERSION < 15000
// The range algorithms that ui/logic calls, over whole ranges, with the projections it passes.
namespace ranges {
inline constexpr auto find = [](auto&& range, const auto& value, auto projection) {
    return std::find_if(std::begin(range), std::end(range),
                        [&](const auto& element) { return std::invoke(projection, element) == value; });
};
inline constexpr auto all_of = [](auto&& range, auto predicate) {
    return std::all_of(std::begin(range), std::end(range), predicate);
};
inline constexpr auto stable_sort = [](auto&& range, auto less) {
    std::stable_sort(std::begin(range), std::end(range), less);
};
inline constexpr auto equal = [](auto&& a, auto&& b, auto same) {
    return std::equal(std::begin(a), std::end(a), std::begin(b), std::end(b), same);
};
inline constexpr auto reverse = [](auto&& range) { std::reverse(std::begin(range), std::end(range)); };
}  // namespace ranges
#endif

}  // namespace std
