#include "native/host_log.h"

#include "common/log.h"
#include "common/unicode.h"

#include <string>

namespace quor::native {
namespace {

class HostSink : public common::ILogger {
public:
    void Set(tp7xx_native_log_callback newCallback) { callback = newCallback; }
    bool IsSet() const { return callback != nullptr; }

    void WriteError(const wchar_t* text) override { Forward(TP7XX_NATIVE_LOG_ERROR, text); }
    void WriteWarning(const wchar_t* text) override { Forward(TP7XX_NATIVE_LOG_WARNING, text); }
    void WriteInformation(const wchar_t* text) override
    {
        Forward(TP7XX_NATIVE_LOG_INFORMATION, text);
    }

private:
    // Lines are also logged from destructors: nothing may escape from here, so a line that
    // cannot be converted (memory) is dropped.
    void Forward(int32_t level, const wchar_t* text) noexcept
    {
        if (callback == nullptr) {
            return;
        }
        try {
            const std::u16string line = common::WideToUtf16(text);
            callback(level, line.c_str());
        } catch (...) {
        }
    }

    tp7xx_native_log_callback callback = nullptr;
};

// Never destroyed, so a line logged while the module goes away cannot find it gone.
HostSink& Sink()
{
    static HostSink* const sink = new HostSink;
    return *sink;
}

} // namespace

void SetHostLogCallback(tp7xx_native_log_callback callback)
{
    HostSink& sink = Sink();
    if (callback != nullptr && !sink.IsSet()) {
        common::Log::AddLogger(&sink);
    } else if (callback == nullptr && sink.IsSet()) {
        common::Log::RemoveLogger(&sink);
    }
    sink.Set(callback);
}

} // namespace quor::native
