/*
 * Checks how UsbPrintDevice opens and closes its node on Linux, using descriptor flags, /proc
 * links and errno texts. UsbTestChannel supplies the node and plays the printer's end, while the
 * device under test is opened on the channel's path. DescriptorsOn finds the device's own
 * descriptor by path, so a test can inspect it or close it from outside. Failed opens are judged
 * three ways: by the raised error, by the exact log lines and by the handles left open.
 */
#include "common/usb_print_device.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "fakes/open_handles.h"
#include "fakes/raised_error.h"
#include "fakes/recording_logger.h"
#include "usb/usb_test_channel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using quor::common::PrintDeviceConnectionException;
using quor::common::UsbPrintDevice;
using quor::common::Win32Error;
using tp7xx::test::ExpectNoHandleLeft;
using tp7xx::test::RaisedBy;
using tp7xx::test::RecordingLogger;
using tp7xx::test::SnapshotOpenHandles;
using tp7xx::test::UsbTestChannel;

// The descriptors of this process that are open on the given path.
std::vector<int> DescriptorsOn(const std::wstring& path)
{
    // The link targets read below are narrow bytes, so the wide path is converted once and
    // compared as UTF-8. The match is on the exact text: a path that goes through a symbolic link
    // would not be found, because /proc names the resolved file.
    const std::string wanted = quor::common::WideToUtf8(path);
    std::vector<int> found;
    for (const std::intptr_t descriptor : SnapshotOpenHandles()) {
        // readlink writes no terminating zero. The zero fill and the one byte held back from its
        // size keep the target a proper C string.
        char target[512] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && wanted == target) {
            found.push_back(static_cast<int>(descriptor));
        }
    }
    return found;
}

std::wstring Wide(const std::string& text)
{
    return quor::common::Utf8ToWide(text.data(), text.size());
}

// A file that cannot be opened reads as an empty string, so compare with text that is not empty,
// as the caller does with "label data".
std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(UsbNode, OpensOneNonBlockingDescriptorForBothDirections)
{
    UsbTestChannel channel;
    UsbPrintDevice device(channel.DevicePath());

    const std::vector<int> descriptors = DescriptorsOn(channel.DevicePath());
    ASSERT_EQ(descriptors.size(), 1u);
    const int flags = fcntl(descriptors[0], F_GETFL);
    // The access mode is a small number and not a set of bits, so it is masked out and compared
    // whole. O_NONBLOCK is a real bit and is tested as one.
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    EXPECT_NE(flags & O_NONBLOCK, 0);
    // Close-on-exec belongs to the descriptor and not to the open file, so it is asked for with
    // F_GETFD and not F_GETFL.
    EXPECT_NE(fcntl(descriptors[0], F_GETFD) & FD_CLOEXEC, 0);

    // Both directions go through it.
    const std::vector<std::uint8_t> data{1, 2, 3};
    EXPECT_EQ(device.WriteBytes(data.data(), data.size()), 3u);
    EXPECT_EQ(channel.TakeWritten(), data);
    channel.SendToDevice({9});
    std::uint8_t buffer[64];
    EXPECT_EQ(device.ReadBytes(buffer, sizeof buffer), 1u);
}

// The stand-in refuses a second open as the kernel's printer node does, so a transport that
// opened the node twice would fail here as it fails on a real printer.
TEST(UsbNode, ASecondOpenIsRefusedWhileTheFirstIsOpen)
{
    UsbTestChannel channel;
    auto first = std::make_unique<UsbPrintDevice>(channel.DevicePath());
    RecordingLogger log;
    const auto raised = RaisedBy([&] { UsbPrintDevice second(channel.DevicePath()); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, L"Unable to open UsbPrint device for writing");
    EXPECT_EQ(log.Errors()[0], L"UsbPrintDevice::UsbPrintDevice(" + channel.DevicePath() +
                                   L") failed: " + Win32Error::GetWin32ErrorText(EBUSY));

    // Closing the first device is the only thing that changes before the next open, so its success
    // ties the EBUSY above to the first descriptor.
    first.reset();
    EXPECT_NO_THROW(UsbPrintDevice again(channel.DevicePath()));
}

// Only a character device is a printer node. Anything else is refused before a byte is written
// and left as it was, and no descriptor stays open.
TEST(UsbNode, APathThatIsNoCharacterDeviceIsRefusedAndLeftAlone)
{
    const std::string file = testing::TempDir() + "tp7xx-usb-test-file";
    const std::string fifo = testing::TempDir() + "tp7xx-usb-test-fifo";
    const std::string folder = testing::TempDir() + "tp7xx-usb-test-folder";
    std::ofstream(file, std::ios::binary) << "label data";
    // mkfifo and mkdir fail with EEXIST on a name already in use, so both names must be free when
    // the test starts; the clean-up at the end frees them again.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::wstring missing = UsbTestChannel::MissingDevicePath();

    const std::wstring notADevice = L"not a character device";
    using quor::common::FaultKind;
    // The cases fail at two different points. The file and the FIFO can be opened for reading and
    // writing, so it is the device's own type check that turns them down, as NotADevice. The
    // folder and the missing path already fail in the open, so they carry the system's text and
    // count as Refused.
    const struct {
        std::wstring path;
        std::wstring reason;
        std::wstring message;
        FaultKind kind;
    } cases[] = {
        {Wide(file), notADevice, L"Unable to open UsbPrint device: not a character device",
         FaultKind::NotADevice},
        {Wide(fifo), notADevice, L"Unable to open UsbPrint device: not a character device",
         FaultKind::NotADevice},
        {Wide(folder), Win32Error::GetWin32ErrorText(EISDIR),
         L"Unable to open UsbPrint device for writing", FaultKind::Refused},
        {missing, Win32Error::GetWin32ErrorText(ENOENT),
         L"Unable to open UsbPrint device for writing", FaultKind::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        // A new logger for each case lets the comparison below demand exactly two lines, with none
        // carried over from the case before.
        RecordingLogger log;
        const auto raised = RaisedBy([&] { UsbPrintDevice device(c.path); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->name, L"PrintDeviceConnectionException");
        EXPECT_EQ(raised->message, c.message);
        EXPECT_EQ(raised->source, L"UsbPrintDevice()");
        EXPECT_EQ(raised->fault.step, quor::common::FaultStep::Connect);
        EXPECT_EQ(raised->fault.kind, c.kind);
        EXPECT_EQ(log.Errors(),
                  (std::vector<std::wstring>{
                      L"UsbPrintDevice::UsbPrintDevice(" + c.path + L") failed: " + c.reason,
                      L"UsbPrintDevice(): PrintDeviceConnectionException: " + c.message}));
        // This opens the path a second time and logs again, so it has to come after the log has
        // been compared.
        ExpectNoHandleLeft([&] { RaisedBy([&] { UsbPrintDevice device(c.path); }); });
    }
    // Read before the unlink: the refused open must neither have truncated the file nor written to
    // it.
    EXPECT_EQ(Contents(file), "label data");
    unlink(file.c_str());
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

// The descriptor is closed by number behind the device's back, so the device's own close gets
// EBADF. Nothing may open a descriptor between the loop and the reset: the system hands out the
// lowest free number, and the destructor would then close the newcomer without an error.
TEST(UsbNode, ADescriptorThatWillNotCloseIsWarnedAbout)
{
    RecordingLogger log;
    UsbTestChannel channel;
    auto device = std::make_unique<UsbPrintDevice>(channel.DevicePath());
    for (int descriptor : DescriptorsOn(channel.DevicePath())) {
        close(descriptor); // pulled away from under the device
    }

    device.reset();

    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(log.Warnings(), (std::vector<std::wstring>{
                                  L"UsbPrintDevice::~UsbPrintDevice() failed for device "
                                  L"path '" +
                                  channel.DevicePath() + L"': unable to close write handle: " +
                                  Win32Error::GetWin32ErrorText(EBADF)}));
}

} // namespace
