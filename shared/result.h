#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quellory {

// Why something could not be done, in one line that a user or an operator reads.
struct Failure
{
    std::string why;
};

// A value, or the failure that stands in its place. Built from either; asking for the one that is not
// there is a fault of the caller's (std::bad_variant_access).
template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}
    // A value that converts, as a derived class's pointer to its base's.
    template <typename U>
    requires(!std::same_as<U, T> && std::convertible_to<U, T>) Result(Result<U> &&other)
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

    const std::string &Why() const { return std::get<1>(m_state).why; }
    Failure &&TakeFailure() && { return std::get<1>(std::move(m_state)); }

private:
    template <typename U> static std::variant<T, Failure> ConvertedState(Result<U> &&other)
    {
        if (other.HasValue())
            return std::variant<T, Failure>(std::in_place_index<0>, std::move(other).Value());
        return std::variant<T, Failure>(std::in_place_index<1>, std::move(other).TakeFailure());
    }

    std::variant<T, Failure> m_state;
};

// Something done, or why it was not.
template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool HasValue() const { return !m_failure.has_value(); }
    explicit operator bool() const { return HasValue(); }

    const std::string &Why() const { return m_failure.value().why; }
    Failure &&TakeFailure() && { return std::move(m_failure).value(); }

private:
    std::optional<Failure> m_failure;
};

} // namespace quellory
