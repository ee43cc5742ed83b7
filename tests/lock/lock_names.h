#pragma once
// Queue names of their own for each run, so that tests running at once (or a lock left by an
// earlier run) never meet.
#include "lcl/device_info.h"

#include <chrono>
#include <random>
#include <string>

namespace tp7xx::test {

inline std::wstring UniqueQueueName(const std::wstring& tag)
{
    static const std::wstring run = [] {
        std::random_device random;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return std::to_wstring(random()) + L"-" + std::to_wstring(now % 1000000007);
    }();
    return L"tp7xx lock test " + run + L" " + tag;
}

inline quor::lcl::DeviceInfo QueueNamed(const std::wstring& name)
{
    return quor::lcl::DeviceInfo(quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720, L"",
                                 name);
}

} // namespace tp7xx::test
