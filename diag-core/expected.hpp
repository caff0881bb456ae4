// A value or an error: every fallible operation of the system returns one of these instead of
// throwing. (g++ 12 in C++20 mode has no std::expected; this is the small subset we use.)
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace karvelo {

// Wraps an error so that Expected's constructors can tell a failure from a value, even when T and
// E are the same type.
template <class E>
struct Unexpected {
    E error;
};

// decay_t strips references and const, so passing a const DiagError& gives Unexpected<DiagError>.
// An lvalue is copied into it and an rvalue is moved.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Expected {
public:
    using value_type = T;
    using error_type = E;

    // Default construction yields a value, not an error, and exists only when T is
    // default-constructible.
    Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    Expected(const T& value) : v_(std::in_place_index<0>, value) {}
    Expected(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
    // The constraints keep this converting constructor clear of copy and move, of the T overloads
    // and of E itself, so an error can only enter through unexpected.
    template <class U>
        requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Expected> &&
                 !std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, E>)
    Expected(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    // Accepts any Unexpected<G> whose error converts to E, which lets KARVELO_TRY pass an error on
    // from a result of another value type.
    template <class G>
    Expected(Unexpected<G> failure) : v_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Reaching the wrong side is checked only by assert; with NDEBUG, std::get throws
    // std::bad_variant_access instead.
    T& value() & { assert(has_value()); return std::get<0>(v_); }
    const T& value() const& { assert(has_value()); return std::get<0>(v_); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!has_value()); return std::get<1>(v_); }
    const E& error() const& { assert(!has_value()); return std::get<1>(v_); }
    E&& error() && { assert(!has_value()); return std::get<1>(std::move(v_)); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    // Index 0 holds the value and index 1 the error; has_value reads only the index.
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    // An empty optional means success, so "return {}" in a function returning DiagResult<void>
    // reports success.
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> failure) : error_(std::move(failure.error)) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }

    E& error() & { assert(!has_value()); return *error_; }
    const E& error() const& { assert(!has_value()); return *error_; }
    E&& error() && { assert(!has_value()); return std::move(*error_); }

private:
    std::optional<E> error_;
};

}  // namespace karvelo

// Propagates the error of an Expected out of the calling function (which returns an Expected whose
// error type can be built from it), else yields nothing. KARVELO_TRY_ASSIGN binds the value.
#define KARVELO_TRY(expr)                                        \
    do {                                                         \
        auto&& karvelo_try_result_ = (expr);                     \
        if (!karvelo_try_result_)                                \
            return ::karvelo::unexpected(std::move(karvelo_try_result_).error()); \
    } while (0)

// The two-level paste lets __LINE__ expand before joining, giving each TRY_ASSIGN its own
// temporary name. Two uses on one line would clash.
#define KARVELO_CONCAT_INNER(a, b) a##b
#define KARVELO_CONCAT(a, b) KARVELO_CONCAT_INNER(a, b)
#define KARVELO_TRY_ASSIGN(lhs, expr) \
    KARVELO_TRY_ASSIGN_IMPL(KARVELO_CONCAT(karvelo_try_tmp_, __LINE__), lhs, expr)
// This expands to plain statements in the caller's scope, so lhs may be a declaration such as
// "const std::string answer". It cannot stand as the single unbraced body of an if.
#define KARVELO_TRY_ASSIGN_IMPL(tmp, lhs, expr)                  \
    auto tmp = (expr);                                           \
    if (!tmp) return ::karvelo::unexpected(std::move(tmp).error()); \
    lhs = std::move(tmp).value()
