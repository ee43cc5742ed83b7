#pragma once
// Owns one operating-system handle (a HANDLE on Windows, a file descriptor elsewhere) and closes
// it when it goes out of scope. It may be empty, moves but never copies, and reports whether
// closing worked, so that an owner that must warn about a refused close can do so.
namespace quor::common {

#ifdef _WIN32
using OsHandle = void*;
#else
using OsHandle = int;
#endif

class SafeHandle {
public:
    // Empty.
    SafeHandle();
    // Takes the result of an open or create call as it is; an invalid value (null or
    // INVALID_HANDLE_VALUE on Windows, a negative descriptor elsewhere) leaves it empty.
    explicit SafeHandle(OsHandle handle);
    // Closes an open handle; the result is ignored.
    ~SafeHandle();
    SafeHandle(const SafeHandle&) = delete;
    SafeHandle& operator=(const SafeHandle&) = delete;
    SafeHandle(SafeHandle&& other) noexcept;
    SafeHandle& operator=(SafeHandle&& other) noexcept;

    bool IsOpen() const;
    OsHandle Get() const { return handle; }
    // Hands the handle on without closing it; the owner is empty afterwards.
    OsHandle Release();
    // Closes an open handle and forgets it either way, since a handle the system refused to
    // close cannot be trusted again. False when the system refused; Win32Error::LastError()
    // then holds the reason. Closing an empty owner succeeds.
    bool Close();

private:
    static OsHandle Invalid();

    OsHandle handle;
};

} // namespace quor::common
