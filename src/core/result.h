#pragma once

#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace dravik {

// One sentence for the person using Dravik. It is written once, where the failure is found, and
// reaches the interface unchanged.
class Error {
 public:
  explicit Error(std::string message) : m_message(std::move(message)) {}
  const std::string& message() const { return m_message; }
  bool operator==(const Error&) const = default;

 private:
  std::string m_message;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return check(), std::get<0>(m_state); }
  const T& value() const& { return check(), std::get<0>(m_state); }
  T&& value() && { return check(), std::get<0>(std::move(m_state)); }
  T release_value() { return std::move(value()); }

  const Error& error() const { return std::get<1>(m_state); }
  Error release_error() { return std::get<1>(std::move(m_state)); }

  T value_or(T fallback) const& { return ok() ? std::get<0>(m_state) : std::move(fallback); }

 private:
  void check() const {
    if (!ok()) std::abort();  // a bug: the caller must test ok() first
  }
  std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error)), m_failed(true) {}  // NOLINT

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  void value() const {
    if (m_failed) std::abort();
  }
  void release_value() const { value(); }
  const Error& error() const { return m_error; }
  Error release_error() { return std::move(m_error); }

 private:
  Error m_error{std::string()};
  bool m_failed = false;
};

inline Error make_error(std::string message) { return Error(std::move(message)); }

}  // namespace dravik

// Evaluates a Result expression; on failure returns its Error from the enclosing function,
// otherwise yields the value (GCC/Clang statement expression).
#define TRY(expr)                                        \
  ({                                                     \
    auto _dravik_try = (expr);                           \
    if (!_dravik_try.ok()) return _dravik_try.release_error(); \
    _dravik_try.release_value();                         \
  })
