#pragma once
// Owns one opened print queue (a spooler handle from OpenPrinterW) and closes it exactly once,
// on every path; a close the spooler refuses is logged as a warning, never raised. Only the
// handle of a queue that opened is kept, so whatever a failed open leaves behind is never
// closed. Windows only: the spooler's handles are its own kind, apart from SafeHandle's.
namespace quor::lcl {

class PrintQueueHandle {
public:
    // closeWarning: the warning line for a refused close, with one "%s" for the system's text.
    explicit PrintQueueHandle(const wchar_t* closeWarning) : closeWarning(closeWarning) {}
    ~PrintQueueHandle();
    PrintQueueHandle(const PrintQueueHandle&) = delete;
    PrintQueueHandle& operator=(const PrintQueueHandle&) = delete;

    // False, with the spooler's reason as the thread's last error, when the queue does not open.
    bool Open(const wchar_t* queueName);
    void* Get() const { return handle; }

private:
    const wchar_t* closeWarning;
    void* handle = nullptr;
};

} // namespace quor::lcl
