#include "native/capi/log_callback.h"

#include "common/log.h"
#include "common/unicode.h"

#include <string>

namespace quor::capi {
namespace {

class CallbackSink : public common::ILogger {
public:
    void Set(tp7xx_log_callback newCallback, void* newContext)
    {
        callback = newCallback;
        context = newContext;
    }
    bool IsSet() const { return callback != nullptr; }

    void WriteError(const wchar_t* text) override { Forward(TP7XX_LOG_ERROR, text); }
    void WriteWarning(const wchar_t* text) override { Forward(TP7XX_LOG_WARNING, text); }
    void WriteInformation(const wchar_t* text) override { Forward(TP7XX_LOG_INFORMATION, text); }

private:
    // Lines are also logged from destructors: nothing may escape from here, so a line that
    // cannot be converted (memory) is dropped.
    void Forward(int level, const wchar_t* text) noexcept
    {
        if (callback == nullptr) {
            return;
        }
        try {
            const std::string line = common::WideToUtf8(text);
            callback(context, level, line.c_str());
        } catch (...) {
        }
    }

    tp7xx_log_callback callback = nullptr;
    void* context = nullptr;
};

// Never destroyed, so a line logged while the module goes away cannot find it gone.
CallbackSink& Sink()
{
    static CallbackSink* const sink = new CallbackSink;
    return *sink;
}

} // namespace

void SetLogCallback(tp7xx_log_callback callback, void* context)
{
    CallbackSink& sink = Sink();
    if (callback != nullptr && !sink.IsSet()) {
        common::Log::AddLogger(&sink);
    } else if (callback == nullptr && sink.IsSet()) {
        common::Log::RemoveLogger(&sink);
    }
    sink.Set(callback, context);
}

} // namespace quor::capi
