#include "lcl/printer_access_synchronizer.h"

#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/wide_format.h"
#include "common/win32_error.h"
#include "lcl/tp_exception.h"

#include <windows.h>
#include <sddl.h>

namespace quor::lcl {
namespace {

using common::LogAndThrow;
using common::Win32Error;

const wchar_t* const Source = L"PrinterAccessSynchronizer()";

// Every user and session must share the one event, but only to wait for it and to set it.
// SYSTEM and Administrators keep full access (EVENT_ALL_ACCESS); Everyone gets SYNCHRONIZE and
// EVENT_MODIFY_STATE only, so nobody else can change its access or owner, or delete it.
const wchar_t* const EventSecurity =
    L"D:P(A;;0x001F0003;;;SY)(A;;0x001F0003;;;BA)(A;;0x00100002;;;WD)";
constexpr DWORD EventAccess = SYNCHRONIZE | EVENT_MODIFY_STATE;

// The descriptor the system builds from the text, freed with LocalFree on every path.
class SecurityDescriptorFromText {
public:
    explicit SecurityDescriptorFromText(const wchar_t* text)
    {
        Win32Error::Check(ConvertStringSecurityDescriptorToSecurityDescriptorW(
                              text, SDDL_REVISION_1, &descriptor, nullptr),
                          L"ConvertStringSecurityDescriptorToSecurityDescriptorW");
    }
    ~SecurityDescriptorFromText() { LocalFree(descriptor); }
    SecurityDescriptorFromText(const SecurityDescriptorFromText&) = delete;
    SecurityDescriptorFromText& operator=(const SecurityDescriptorFromText&) = delete;

    PSECURITY_DESCRIPTOR Get() const { return descriptor; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
};

// Auto-reset and created signalled: signalled means free. An event that another process made
// already is opened as it is.
HANDLE OpenLockEvent(const std::wstring& eventName)
{
    const SecurityDescriptorFromText descriptor(EventSecurity);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.Get(), FALSE};
    HANDLE event =
        CreateEventExW(&attributes, eventName.c_str(), CREATE_EVENT_INITIAL_SET, EventAccess);
    Win32Error::Check(event, Source);
    return event;
}

} // namespace

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     std::uint32_t timeout)
    : handle(nullptr)
{
    const std::wstring eventName = EventName(printer.printerName);
    HANDLE event = OpenLockEvent(eventName);
    const DWORD result = WaitForSingleObject(event, timeout);
    if (result == WAIT_OBJECT_0) {
        handle = event;
        return;
    }
    if (result == WAIT_TIMEOUT) {
        CloseHandle(event);
        LogAndThrow(PrinterBuzyException(
            common::FormatToString(L"Unable to acquire '%s' event", eventName.c_str()), Source));
    }
    const DWORD error = GetLastError();
    CloseHandle(event);
    // A failed wait must never look like a held lock, also when the system left no code.
    Win32Error::ThrowIfError(error != 0 ? error : ERROR_GEN_FAILURE, Source);
}

PrinterAccessSynchronizer::~PrinterAccessSynchronizer()
{
    if (!SetEvent(handle)) {
        common::Log::LogWarning(L"~PrinterAccessSynchronizer(): SetEvent() failed: %s",
                                Win32Error::GetWin32ErrorText(GetLastError()).c_str());
    }
    if (!CloseHandle(handle)) {
        common::Log::LogWarning(L"~PrinterAccessSynchronizer(): CloseHandle() failed: %s",
                                Win32Error::GetWin32ErrorText(GetLastError()).c_str());
    }
}

} // namespace quor::lcl
