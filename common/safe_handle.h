#pragma once
// Owns one operating-system handle (a HANDLE on Windows, a file descriptor elsewhere) and closes
// it when it goes out of scope. It checks nothing: users hand it only handles they checked.
namespace quor::common {

#ifdef _WIN32
using OsHandle = void*;
#else
using OsHandle = int;
#endif

class SafeHandle {
public:
    explicit SafeHandle(OsHandle handle) : handle(handle) {}
    ~SafeHandle();
    SafeHandle(const SafeHandle&) = delete;
    SafeHandle& operator=(const SafeHandle&) = delete;

    OsHandle Get() const { return handle; }

private:
    OsHandle handle;
};

} // namespace quor::common
