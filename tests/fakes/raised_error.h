#pragma once
// What an action raised, as the library's catch sites see it: display name, message, source, and
// the fault it carries.
#include "common/exception.h"

#include <optional>
#include <string>

namespace tp7xx::test {

struct Raised {
    std::wstring name;
    std::wstring message;
    std::wstring source;
    quor::common::Fault fault;
};

// Nothing when the action returns normally.
template <class Action>
std::optional<Raised> RaisedBy(Action action)
{
    try {
        action();
    } catch (const quor::common::Exception& error) {
        return Raised{error.ExceptionName(), error.Message(), error.Source(), error.GetFault()};
    }
    return std::nullopt;
}

} // namespace tp7xx::test
