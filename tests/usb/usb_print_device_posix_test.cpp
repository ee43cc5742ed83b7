/*
 * Checks UsbPrintDevice where each direction has a descriptor of its own, one for writing and one
 * for reading. The tests find them by listing /proc/self/fd and matching the link targets with the
 * path of the test channel. They cover the flags after opening, a path that does not exist, and a
 * destructor whose first close fails.
 */
#include "common/usb_print_device.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "fakes/recording_logger.h"
#include "usb/usb_test_channel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using quor::common::PrintDeviceConnectionException;
using quor::common::UsbPrintDevice;
using quor::common::Win32Error;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UsbTestChannel;

std::vector<int> OpenDescriptors()
{
    std::vector<int> descriptors;
    DIR* folder = opendir("/proc/self/fd");
    // Reading the folder takes a descriptor of its own, which shows up in the listing. It is left
    // out because it is gone once the function returns.
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        // The entries "." and ".." must be skipped first, as stoi throws on them.
        if (entry->d_name[0] != '.' && std::stoi(entry->d_name) != own) {
            descriptors.push_back(std::stoi(entry->d_name));
        }
    }
    closedir(folder);
    return descriptors;
}

// The descriptors of this process that are open on the given path.
std::vector<int> DescriptorsOn(const std::wstring& path)
{
    const std::string wanted = quor::common::WideToUtf8(path);
    std::vector<int> found;
    for (int descriptor : OpenDescriptors()) {
        char target[512] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
        // One byte is held back because readlink adds no terminating zero; the zeroed array
        // supplies it. A result of -1, for a descriptor closed meanwhile, is passed over.
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && wanted == target) {
            found.push_back(descriptor);
        }
    }
    return found;
}

TEST(UsbNode, OpensOneNonBlockingDescriptorForEachDirection)
{
    UsbTestChannel channel;
    UsbPrintDevice device(channel.DevicePath());

    const std::vector<int> descriptors = DescriptorsOn(channel.DevicePath());
    ASSERT_EQ(descriptors.size(), 2u);
    std::vector<int> modes;
    for (int descriptor : descriptors) {
        const int flags = fcntl(descriptor, F_GETFL);
        modes.push_back(flags & O_ACCMODE);
        EXPECT_NE(flags & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
    }
    // The modes stand in the order in which the folder was read, so the write descriptor is
    // expected before the read one.
    EXPECT_EQ(modes, (std::vector<int>{O_WRONLY, O_RDONLY}));
}

TEST(UsbNode, AMissingPathLeavesNoDescriptorOpen)
{
    // Counting before and after works for a path that never opened, where there is no link target
    // to look for.
    const std::size_t before = OpenDescriptors().size();
    EXPECT_THROW(UsbPrintDevice device(UsbTestChannel::MissingDevicePath()),
                 PrintDeviceConnectionException);
    EXPECT_EQ(OpenDescriptors().size(), before);
}

TEST(UsbNode, AWriteHandleThatWillNotCloseIsWarnedAboutAndTheReadHandleStillCloses)
{
    RecordingLogger log;
    UsbTestChannel channel;
    auto device = std::make_unique<UsbPrintDevice>(channel.DevicePath());
    for (int descriptor : DescriptorsOn(channel.DevicePath())) {
        // O_RDONLY is 0 and cannot be tested as a bit, so the masked mode is compared. Only the
        // write descriptor is closed here; the read one stays for the destructor.
        if ((fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_WRONLY) {
            close(descriptor); // pulled away from under the device
        }
    }

    device.reset();

    // An empty list shows that the destructor went on to close the read descriptor after the write
    // one had failed.
    EXPECT_TRUE(DescriptorsOn(channel.DevicePath()).empty());
    EXPECT_TRUE(log.Errors().empty());
    // Exactly one warning is expected, so closing the read descriptor must add none.
    EXPECT_EQ(log.Warnings(), (std::vector<std::wstring>{
                                  L"UsbPrintDevice::~UsbPrintDevice() failed for device "
                                  L"path '" +
                                  channel.DevicePath() + L"': unable to close write handle: " +
                                  Win32Error::GetWin32ErrorText(EBADF)}));
}

} // namespace
