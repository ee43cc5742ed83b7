#pragma once
// What the spooler knows about one print queue: its driver and its port. An unknown queue is an
// ordinary answer, not an error: both members stay empty and nothing is raised or logged.
#include <string>

namespace quor::native {

class SpoolerInfo {
public:
    // A null or empty name leaves both members empty without asking the spooler.
    explicit SpoolerInfo(const wchar_t* printerName);

    std::wstring driverName;
    std::wstring portName;

private:
    void QuerySpooler(const wchar_t* printerName);
};

} // namespace quor::native
