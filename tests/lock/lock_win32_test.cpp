#include "lcl/printer_access_synchronizer.h"

#include "common/win32_error.h"
#include "fakes/recording_logger.h"
#include "lock/lock_names.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

namespace {

using quor::lcl::PrinterAccessSynchronizer;
using tp7xx::test::QueueNamed;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UniqueQueueName;

TEST(PrinterAccessSynchronizerWin32, QueueNameWithABackslashIsRefusedByTheSystem)
{
    RecordingLogger log;
    try {
        PrinterAccessSynchronizer lock(QueueNamed(L"\\\\server\\" + UniqueQueueName(L"queue")), 0);
        FAIL() << "the lock was taken";
    } catch (const quor::common::Win32Error& error) {
        EXPECT_EQ(error.errorCode, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(error.Source(), L"PrinterAccessSynchronizer()");
        EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"PrinterAccessSynchronizer(): "
                                                          L"Win32Error: " +
                                                          error.Message()});
    }
}

// The rights an ACE of the event's DACL gives to the SID, summed over its allowing ACEs.
ACCESS_MASK AllowedTo(PACL dacl, PSID sid)
{
    ACCESS_MASK allowed = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            continue;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        auto* allowedAce = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (EqualSid(reinterpret_cast<PSID>(&allowedAce->SidStart), sid)) {
            allowed |= allowedAce->Mask;
        }
    }
    return allowed;
}

TEST(PrinterAccessSynchronizerWin32, EveryoneMayOnlyWaitForAndSetTheEvent)
{
    const std::wstring name = UniqueQueueName(L"dacl");
    PrinterAccessSynchronizer lock(QueueNamed(name), 0);

    const std::wstring eventName = PrinterAccessSynchronizer::EventName(name);
    HANDLE event = OpenEventW(READ_CONTROL, FALSE, eventName.c_str());
    ASSERT_NE(event, nullptr) << GetLastError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(event, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "a null DACL lets anybody do anything";

    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(everyone);
    ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
    const ACCESS_MASK granted = AllowedTo(dacl, everyone);
    EXPECT_EQ(granted & (WRITE_DAC | WRITE_OWNER | DELETE), 0u) << std::hex << granted;
    EXPECT_EQ(granted & (SYNCHRONIZE | EVENT_MODIFY_STATE),
              static_cast<ACCESS_MASK>(SYNCHRONIZE | EVENT_MODIFY_STATE));

    BYTE system[SECURITY_MAX_SID_SIZE];
    size = sizeof(system);
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size));
    EXPECT_EQ(AllowedTo(dacl, system) & EVENT_ALL_ACCESS,
              static_cast<ACCESS_MASK>(EVENT_ALL_ACCESS));

    LocalFree(descriptor);
    CloseHandle(event);
}

} // namespace
