// The exported C functions: each checks its arguments, runs one operation and reports through
// RunCall, so that every way out is a code.
#include "common/unicode.h"
#include "lcl/status_info.h"
#include "native/capi/api_arguments.h"
#include "native/capi/api_error.h"
#include "native/capi/c_records.h"
#include "native/capi/log_callback.h"
#include "native/capi/printer_handle.h"
#include "native/capi/printer_operations.h"
#include "native/export/tp7xx.h"
#include "tp7xx_version.h"

#include <cstring>
#include <memory>
#include <string>

namespace quor::capi {

// Throws instead of returning a code, so it must be called inside RunCall's work; the message
// carries the argument's name, as in "record is null".
void Require(const void* pointer, const char* name)
{
    if (pointer == nullptr) {
        throw ApiError(TP7XX_ERROR_INVALID_ARGUMENT, std::string(name) + " is null");
    }
}

// A name that is not valid UTF-8 would reach the system altered and could name another queue
// or path; it is refused instead.
std::wstring TextArgument(const char* text, const char* name)
{
    Require(text, name);
    const std::size_t length = std::strlen(text);
    // An empty queue name must not get further: PrinterTarget reads an empty name as a target with
    // a fixed route.
    if (length == 0) {
        throw ApiError(TP7XX_ERROR_INVALID_ARGUMENT, std::string(name) + " is empty");
    }
    std::wstring wide = common::Utf8ToWide(text, length);
    // Converting back shows whether anything was lost: a lone byte 0xFF is not valid UTF-8, so it
    // cannot come back as the same byte and the text is refused.
    if (common::WideToUtf8(wide) != std::string(text, length)) {
        throw ApiError(TP7XX_ERROR_INVALID_ARGUMENT, std::string(name) + " is not valid UTF-8");
    }
    return wide;
}

namespace {

// The reference points into the handle, so the handle must stay open until the operation using it
// has returned.
const PrinterTarget& TargetOf(const tp7xx_printer* printer)
{
    Require(printer, "printer");
    return printer->target;
}

// A larger buffer passes: for a 32-byte record a size of 31 is refused and 40 accepted. Callers
// check this before the read, so a small buffer costs no printer traffic.
void RequireRoom(const void* buffer, std::size_t size, std::size_t needed, const char* name)
{
    Require(buffer, name);
    if (size < needed) {
        throw ApiError(TP7XX_ERROR_INVALID_ARGUMENT, std::string(name) + " holds " +
                                                         std::to_string(size) + " bytes, not " +
                                                         std::to_string(needed));
    }
}

// The caller's block where it lies; it stays the caller's until the call returns.
common::ByteView BlockView(const std::uint8_t* data, std::size_t length, const char* name)
{
    if (length == 0) {
        return {};
    }
    Require(data, name);
    return {data, length};
}

Bytes BlockArgument(const std::uint8_t* data, std::size_t length, const char* name)
{
    const common::ByteView block = BlockView(data, length, name);
    return Bytes(block.begin(), block.end());
}

// Shared by the three ways to open a printer. makeTarget runs inside RunCall, so a queue without a
// printer comes back as a code.
template <class MakeTarget>
int Open(const char* function, const char* text, const char* name, tp7xx_printer** printer,
         MakeTarget&& makeTarget)
{
    return RunCall(function, [&] {
        // The out pointer is set to null before the text is examined, so a failed open leaves the
        // caller a null handle, not an old one.
        Require(printer, "printer");
        *printer = nullptr;
        const std::wstring argument = TextArgument(text, name);
        *printer = new tp7xx_printer{makeTarget(argument)};
    });
}

// The device classes read replies to their exact length; a record of another one would be a
// fault of ours and must not overrun the caller's buffer.
void CopyRecord(const Bytes& record, std::size_t length, std::uint8_t* target)
{
    // The test is for equality because a short record matters too: memcpy would read past its end.
    if (record.size() != length) {
        throw ApiError(TP7XX_ERROR_INTERNAL, "a record of " + std::to_string(record.size()) +
                                                 " bytes, not " + std::to_string(length));
    }
    std::memcpy(target, record.data(), length);
}

// Where the record is decoded for the caller, a record that no printer sends is said to be one,
// never handed over as if its fields meant something.
tp7xx_status_info Decoded(const Bytes& record)
{
    // An empty text means that no problem was found. The test comes before StatusInfo is built, so
    // no field of a refused record is interpreted.
    const std::wstring problem = native::StatusRecordProblem(record);
    if (!problem.empty()) {
        throw ApiError(TP7XX_ERROR_NOT_A_STATUS_RECORD, problem);
    }
    return ToC(quor::lcl::StatusInfo(record));
}

// The compiler picks the ToC overload from what read returns. *out is assigned after both the read
// and the conversion have succeeded, so a failed read leaves the caller's structure as it was.
template <class Record, class Out>
int ReadRecord(const char* function, tp7xx_printer* printer, Out* out, const char* name,
               Record (*read)(const PrinterTarget&))
{
    return RunCall(function, [&] {
        const PrinterTarget& target = TargetOf(printer);
        Require(out, name);
        *out = ToC(read(target));
    });
}

} // namespace

// Errors are reported under the exported name tp7xx_open_queue. The target keeps setupApi and
// passes it on for every later operation on the handle.
int OpenQueue(const char* queueName, lcl::ISetupApi* setupApi, tp7xx_printer** printer) noexcept
{
    return Open("tp7xx_open_queue", queueName, "queueName", printer,
                [&](const std::wstring& name) { return PrinterTarget::ForQueue(name, setupApi); });
}

} // namespace quor::capi

using namespace quor::capi;

extern "C" {

TP7XX_API const char* tp7xx_version(void) { return TP7XX_VERSION; }

TP7XX_API const char* tp7xx_last_error(void) { return LastError(); }

// Returns string literals, which the caller must not free. It neither reads nor changes the last
// error.
TP7XX_API const char* tp7xx_result_text(int result)
{
    switch (result) {
    case TP7XX_OK:
        return "success";
    case TP7XX_ERROR_INVALID_ARGUMENT:
        return "invalid argument";
    case TP7XX_ERROR_NOT_FOUND:
        return "printer not found";
    case TP7XX_ERROR_BUSY:
        return "printer busy";
    case TP7XX_ERROR_TIMEOUT:
        return "printer did not answer in time";
    case TP7XX_ERROR_CONNECTION:
        return "printer not reachable";
    case TP7XX_ERROR_IO:
        return "input/output error";
    case TP7XX_ERROR_NOT_READY:
        return "printer not ready";
    case TP7XX_ERROR_NOT_SUPPORTED:
        return "not supported over this route";
    case TP7XX_ERROR_OUT_OF_MEMORY:
        return "out of memory";
    case TP7XX_ERROR_SYSTEM:
        return "operating system error";
    case TP7XX_ERROR_INTERNAL:
        return "internal error";
    case TP7XX_ERROR_NOT_A_STATUS_RECORD:
        return "not a status record";
    case TP7XX_ERROR_ACCESS_DENIED:
        return "access denied";
    case TP7XX_ERROR_SPOOLER_UNAVAILABLE:
        return "spooler unavailable";
    default:
        return "unknown result";
    }
}

TP7XX_API int tp7xx_set_log_callback(tp7xx_log_callback callback, void* context)
{
    return RunCall("tp7xx_set_log_callback", [&] { SetLogCallback(callback, context); });
}

TP7XX_API int tp7xx_open_queue(const char* queueName, tp7xx_printer** printer)
{
    return OpenQueue(queueName, nullptr, printer);
}

TP7XX_API int tp7xx_open_host(const char* address, tp7xx_printer** printer)
{
    return Open("tp7xx_open_host", address, "address", printer, &PrinterTarget::ForHost);
}

TP7XX_API int tp7xx_open_device(const char* devicePath, tp7xx_printer** printer)
{
    return Open("tp7xx_open_device", devicePath, "devicePath", printer, &PrinterTarget::ForDevice);
}

// Releasing succeeds and tells nothing new: the reason of the call before stays for the caller
// that closes first and reports after, as the examples do.
TP7XX_API int tp7xx_close(tp7xx_printer* printer)
{
    delete printer;
    return TP7XX_OK;
}

// Hands over the raw bytes without judging their content; tp7xx_read_status_info refuses a record
// in which a problem is found.
TP7XX_API int tp7xx_read_status(tp7xx_printer* printer, uint8_t* record, size_t recordSize)
{
    return RunCall("tp7xx_read_status", [&] {
        const PrinterTarget& target = TargetOf(printer);
        RequireRoom(record, recordSize, TP7XX_STATUS_LENGTH, "record");
        CopyRecord(ReadStatus(target), TP7XX_STATUS_LENGTH, record);
    });
}

TP7XX_API int tp7xx_read_status_info(tp7xx_printer* printer, tp7xx_status_info* status)
{
    return RunCall("tp7xx_read_status_info", [&] {
        const PrinterTarget& target = TargetOf(printer);
        Require(status, "status");
        *status = Decoded(ReadStatus(target));
    });
}

// Needs no handle and speaks to no printer, so a record read earlier can be decoded at any time.
TP7XX_API int tp7xx_decode_status(const uint8_t* record, size_t recordLength,
                                  tp7xx_status_info* status)
{
    return RunCall("tp7xx_decode_status", [&] {
        Require(record, "record");
        Require(status, "status");
        // The record is input here, so its length must match exactly: 33 bytes are refused as well
        // as 31, unlike the output buffers, which may be larger.
        if (recordLength != TP7XX_STATUS_LENGTH) {
            throw ApiError(TP7XX_ERROR_INVALID_ARGUMENT,
                           "recordLength is " + std::to_string(recordLength) + ", not 32");
        }
        *status = Decoded(Bytes(record, record + recordLength));
    });
}

TP7XX_API int tp7xx_read_firmware_version(tp7xx_printer* printer, tp7xx_firmware_version* version)
{
    return ReadRecord("tp7xx_read_firmware_version", printer, version, "version",
                      &ReadFirmwareVersion);
}

TP7XX_API int tp7xx_read_pbb_configuration(tp7xx_printer* printer,
                                           tp7xx_pbb_configuration* configuration)
{
    return ReadRecord("tp7xx_read_pbb_configuration", printer, configuration, "configuration",
                      &ReadPbbConfiguration);
}

TP7XX_API int tp7xx_read_nfc_tag_data(tp7xx_printer* printer, tp7xx_nfc_tag_data* tag)
{
    return ReadRecord("tp7xx_read_nfc_tag_data", printer, tag, "tag", &ReadNfcTagData);
}

// The density arrives as unsigned int so that a wrong number can still be seen: cast to a byte
// first, 256 would turn into 0 and 300 into 44.
TP7XX_API int tp7xx_set_print_density(tp7xx_printer* printer, unsigned int density)
{
    return RunCall("tp7xx_set_print_density", [&] {
        const PrinterTarget& target = TargetOf(printer);
        // The printer takes one byte; a larger number would silently become another density.
        if (density > 255) {
            throw ApiError(TP7XX_ERROR_INVALID_ARGUMENT,
                           "density " + std::to_string(density) + " is out of range (0 to 255)");
        }
        SetPrintDensity(target, static_cast<std::uint8_t>(density));
    });
}

TP7XX_API int tp7xx_send_print_data(tp7xx_printer* printer, const uint8_t* data, size_t length,
                                    tp7xx_progress_callback progress, void* context)
{
    return RunCall("tp7xx_send_print_data", [&] {
        const PrinterTarget& target = TargetOf(printer);
        SendPrintData(target, BlockView(data, length, "data"), {progress, context});
    });
}

TP7XX_API int tp7xx_write_firmware_data(tp7xx_printer* printer, uint32_t delayMs,
                                        const uint8_t* data, size_t length, uint32_t value,
                                        tp7xx_progress_callback progress, void* context)
{
    return RunCall("tp7xx_write_firmware_data", [&] {
        const PrinterTarget& target = TargetOf(printer);
        const Bytes block = BlockArgument(data, length, "data");
        WriteFirmwareData(target, delayMs, block, value, {progress, context});
    });
}

TP7XX_API int tp7xx_send_pbb_firmware(tp7xx_printer* printer, const uint8_t* data, size_t length,
                                      uint32_t value, tp7xx_progress_callback progress,
                                      void* context)
{
    return RunCall("tp7xx_send_pbb_firmware", [&] {
        const PrinterTarget& target = TargetOf(printer);
        const Bytes block = BlockArgument(data, length, "data");
        SendPbbFirmware(target, block, value, {progress, context});
    });
}

TP7XX_API int tp7xx_read_network_configuration(tp7xx_printer* printer, uint8_t* record,
                                               size_t recordSize)
{
    return RunCall("tp7xx_read_network_configuration", [&] {
        const PrinterTarget& target = TargetOf(printer);
        RequireRoom(record, recordSize, TP7XX_NETWORK_CONFIGURATION_LENGTH, "record");
        CopyRecord(ReadNetworkConfiguration(target), TP7XX_NETWORK_CONFIGURATION_LENGTH, record);
    });
}

// Two answers come back: the return code says whether the call ran without an error, *result what
// became of the write. A caller must look at both, since 1 and 2 in *result raise no error here.
TP7XX_API int tp7xx_write_network_configuration(tp7xx_printer* printer, const uint8_t* record,
                                                size_t recordLength, int32_t* result,
                                                tp7xx_read_back_callback readBack, void* context)
{
    return RunCall("tp7xx_write_network_configuration", [&] {
        // *result becomes -1 before the other arguments are checked, so a later failure leaves a
        // value that none of the three outcomes uses.
        Require(result, "result");
        *result = -1;
        const PrinterTarget& target = TargetOf(printer);
        Require(record, "record");
        if (recordLength != TP7XX_NETWORK_CONFIGURATION_LENGTH) {
            throw ApiError(TP7XX_ERROR_INVALID_ARGUMENT,
                           "recordLength is " + std::to_string(recordLength) + ", not 61");
        }
        const Bytes configuration(record, record + recordLength);
        quor::lcl::ReadBackObserver observer;
        if (readBack != nullptr) {
            // Turns the C++ arguments into C ones: context moves to the front, agrees becomes 1 or
            // 0, and an empty record is given as null with size 0. The bytes belong to
            // readBackRecord, so the callback must copy what it wants to keep.
            observer = [readBack, context](int attempt, const Bytes& readBackRecord, bool agrees) {
                readBack(context, attempt, readBackRecord.empty() ? nullptr : readBackRecord.data(),
                         readBackRecord.size(), agrees ? 1 : 0);
            };
        }
        *result = WriteNetworkConfiguration(target, configuration, observer);
    });
}

} // extern "C"
