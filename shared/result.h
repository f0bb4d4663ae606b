#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quellory {

// Why something could not be done, in one line that a user or an operator reads.
struct Failure
{
    std::string why;
};

// A value, or the error that stands in its place: a Failure unless the caller needs a typed reason (a
// failed request's kind and status, say). Built from either; asking for the one that is not there is
// a fault of the caller's (std::bad_variant_access).
template <typename T, typename E = Failure> class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}
    // A value that converts, as a derived class's pointer to its base's.
    template <typename U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U, T>) Result(Result<U, E> &&other)
        : m_state(ConvertedState(std::move(other)))
    {
    }

    bool HasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return HasValue(); }

    T &Value() & { return std::get<0>(m_state); }
    const T &Value() const & { return std::get<0>(m_state); }
    T &&Value() && { return std::get<0>(std::move(m_state)); }
    T *operator->() { return &Value(); }
    const T *operator->() const { return &Value(); }
    T &operator*() & { return Value(); }
    const T &operator*() const & { return Value(); }

    const E &Error() const & { return std::get<1>(m_state); }
    E &&TakeFailure() && { return std::get<1>(std::move(m_state)); }
    const std::string &Why() const requires std::is_same_v<E, Failure> { return Error().why; }

private:
    template <typename U> static std::variant<T, E> ConvertedState(Result<U, E> &&other)
    {
        if (other.HasValue())
            return std::variant<T, E>(std::in_place_index<0>, std::move(other).Value());
        return std::variant<T, E>(std::in_place_index<1>, std::move(other).TakeFailure());
    }

    std::variant<T, E> m_state;
};

// Something done, or why it was not.
template <typename E> class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)) {}

    bool HasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return HasValue(); }

    const E &Error() const & { return m_error.value(); }
    E &&TakeFailure() && { return std::move(m_error).value(); }
    const std::string &Why() const requires std::is_same_v<E, Failure> { return Error().why; }

private:
    std::optional<E> m_error;
};

} // namespace quellory
