#pragma once
// Owns one device information set and destroys it, through the setup interface that made it,
// when it goes out of scope. It checks nothing: the owner tests the handle after handing it over,
// so that a failed test still destroys a valid set.
namespace quor::lcl {
class ISetupApi;
}

namespace quor::common {

class DeviceInfoSet {
public:
    using Handle = void*; // HDEVINFO

    DeviceInfoSet(Handle h, lcl::ISetupApi& setupApi) : h(h), setupApi(setupApi) {}
    // A failed destruction is logged as a warning.
    ~DeviceInfoSet();
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

    operator Handle() const { return h; }

private:
    Handle h;
    lcl::ISetupApi& setupApi;
};

} // namespace quor::common
