#pragma once
// The native module as a host loads it: by its file, with its exported C entry points looked up
// by name (LoadLibraryW and GetProcAddress on Windows, dlopen and dlsym on Linux).
#include <string>

namespace tp7xx::test {

class NativeModule {
public:
    explicit NativeModule(const std::string& path);
    ~NativeModule();
    NativeModule(const NativeModule&) = delete;
    NativeModule& operator=(const NativeModule&) = delete;

    bool Loaded() const { return module != nullptr; }
    // Why the module did not load.
    const std::string& Error() const { return error; }

    template <class Function>
    Function Find(const char* name) const
    {
        return reinterpret_cast<Function>(FindSymbol(name));
    }

private:
    void* FindSymbol(const char* name) const;

    void* module = nullptr;
    std::string error;
};

} // namespace tp7xx::test
