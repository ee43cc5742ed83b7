#pragma once
// The library's error tree. Every failure is thrown as one of these, by value, and caught as
// quor::common::Exception; the class only decides the display name a log line shows. An error
// that a transport or an exchange raises carries its fault as a value (common/fault.h), so that
// whoever reports it learns what happened from the value, never from the words.
#include "common/fault.h"

#include <string>

namespace quor::common {

class Exception {
public:
    Exception(std::wstring message, std::wstring source, Fault fault = {});
    virtual ~Exception() = default;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    virtual std::wstring ExceptionName() const;
    std::wstring Message() const;
    std::wstring Source() const;
    // No fault (kind None) for an error raised without one.
    const Fault& GetFault() const { return fault; }

private:
    std::wstring message;
    std::wstring source;
    Fault fault;
};

// Name and Base are class names, which parentheses would not leave names.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QUOR_DECLARE_EXCEPTION(Name, Base)                                                         \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        Name(std::wstring message, std::wstring source, quor::common::Fault fault = {})            \
            : Base(std::move(message), std::move(source), fault)                                   \
        {                                                                                          \
        }                                                                                          \
        std::wstring ExceptionName() const override;                                               \
    }
// NOLINTEND(bugprone-macro-parentheses)

QUOR_DECLARE_EXCEPTION(WinExceptionBase, Exception);
QUOR_DECLARE_EXCEPTION(InvalidOperationException, Exception);
QUOR_DECLARE_EXCEPTION(PrintDeviceException, Exception);
QUOR_DECLARE_EXCEPTION(PrintDeviceConnectionException, PrintDeviceException);
// Write failures of every transport answer "UsbPrintDeviceWriteException"; hosts match on it.
QUOR_DECLARE_EXCEPTION(PrintDeviceWriteException, PrintDeviceException);
QUOR_DECLARE_EXCEPTION(PrintDeviceReadException, PrintDeviceException);

} // namespace quor::common
