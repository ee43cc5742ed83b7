#pragma once
// A value or nothing. Copies share one immutable implementation object; the reference count is
// atomic, so copies may live on different threads.
#include "common/exception.h"

#include <memory>

namespace quor::common {

template <class T>
class Option {
public:
    static Option Some(const T& value) { return Option(std::make_shared<SomeImpl>(value)); }
    static Option None() { return Option(std::make_shared<NoneImpl>()); }

    bool HasValue() const { return impl->HasValue(); }
    // Throws InvalidOperationException for None; callers test HasValue() first.
    T Value() const { return impl->Value(); }

private:
    class OptionImpl {
    public:
        virtual bool HasValue() const = 0;
        virtual T Value() const = 0;
        virtual ~OptionImpl() = default;
    };

    class SomeImpl final : public OptionImpl {
    public:
        explicit SomeImpl(T value) : value(std::move(value)) {}
        bool HasValue() const override { return true; }
        T Value() const override { return value; }

    private:
        const T value;
    };

    class NoneImpl final : public OptionImpl {
    public:
        bool HasValue() const override { return false; }
        T Value() const override
        {
            // Thrown directly, without a log line: asking None for a value is a caller's slip.
            throw InvalidOperationException(L"Option::None has no value", L"Option::None");
        }
    };

    explicit Option(std::shared_ptr<const OptionImpl> impl) : impl(std::move(impl)) {}

    std::shared_ptr<const OptionImpl> impl;
};

} // namespace quor::common
