/*
 * Turns a printer's name into a held or empty lock, and into the texts that name that lock. The
 * constructors differ in the time-out and in what an unavailable lock means: the public one with a
 * time-out raises, those taking an Attempt leave the object empty for TryAcquire to discard.
 * Taking the lock is left to process_locks, and the lock member gives it back. The naming helpers
 * run as a chain: UTF-8, escaping, then a cut and a hash for long names.
 */
#include "lcl/lock/printer_access_synchronizer.h"

#include "common/unicode.h"
#include "lcl/lock/process_printer_locks.h"

namespace quor::lcl {
namespace {

// Mirrors the event name, so that the lock reads alike on both systems.
const char* const LockNamePrefix = "QUOR.Tp7xxSync.";
// Short enough for one path component of 255 bytes, with room for the hash suffix.
constexpr std::size_t MaxEscapedLength = 200;

bool IsPlain(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
}

// Works byte by byte, so "é" (C3 A9) becomes "%C3%A9". '%' is itself escaped, as "%25", so two
// different inputs never give the same text.
std::string Escape(const std::string& utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Unsigned, because a negative char would index before the start of hex.
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (IsPlain(byte) && !(i == 0 && byte == '.')) {
            escaped += static_cast<char>(byte);
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0x0F];
        }
    }
    return escaped;
}

// FNV-1a: stable across builds and runs, which a lock name shared by processes needs.
std::string HashText(const std::string& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    static const char hex[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the last digit backwards, lowest four bits first, so leading zeros stay and the
    // text is always 16 characters.
    for (int i = 15; i >= 0; --i, hash >>= 4) {
        text[static_cast<std::size_t>(i)] = hex[hash & 0x0F];
    }
    return text;
}

// Cuts before a "%XX" triple rather than inside it.
std::size_t CutPosition(const std::string& escaped)
{
    // Needs a text longer than MaxEscapedLength. With '%' at index 198 or 199 the triple would run
    // past the cut, so the cut moves there; one at 197 ends at 199 and stays whole.
    std::size_t cut = MaxEscapedLength;
    for (std::size_t back = 1; back <= 2; ++back) {
        if (escaped[cut - back] == '%') {
            return cut - back;
        }
    }
    return cut;
}

std::string NameFor(const char* prefix, const std::wstring& printerName)
{
    // The hash is taken over the whole name, so long names that differ only after the cut still
    // get different suffixes.
    const std::string utf8 = common::WideToUtf8(printerName);
    const std::string escaped = Escape(utf8);
    if (escaped.size() <= MaxEscapedLength) {
        return prefix + escaped;
    }
    // '~' never comes out of the escaping, so a shortened name cannot equal a plain one.
    return prefix + escaped.substr(0, CutPosition(escaped)) + "~" + HashText(utf8);
}

} // namespace

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     std::uint32_t timeout, Attempt)
    : lock(process_locks::Acquire(printer.printerName, timeout))
{
}

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     std::uint32_t timeout)
    : PrinterAccessSynchronizer(printer, timeout, Attempt())
{
    // The delegated constructor has finished, so raising here runs the destructor, on an empty
    // lock.
    if (!lock) {
        process_locks::RaiseBusy(printer.printerName, timeout);
    }
}

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer, Attempt attempt)
    : PrinterAccessSynchronizer(printer, 0, attempt)
{
}

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     PrinterLockHandle& kept, Attempt)
    : lock(process_locks::Acquire(printer.printerName, 0, kept))
{
}

// The held lock gives the printer back.
PrinterAccessSynchronizer::~PrinterAccessSynchronizer() = default;

bool PrinterAccessSynchronizer::TryAcquire(const DeviceInfo& printer,
                                           std::optional<PrinterAccessSynchronizer>& lock)
{
    // emplace first destroys any lock the caller's optional still holds, and leaves it empty if
    // the constructor raises.
    lock.emplace(printer, Attempt());
    if (!lock->Held()) {
        lock.reset();
        return false;
    }
    return true;
}

bool PrinterAccessSynchronizer::TryAcquire(const DeviceInfo& printer, PrinterLockHandle& kept,
                                           std::optional<PrinterAccessSynchronizer>& lock)
{
    lock.emplace(printer, kept, Attempt());
    if (!lock->Held()) {
        lock.reset();
        return false;
    }
    return true;
}

std::wstring PrinterAccessSynchronizer::EventName(const std::wstring& printerName)
{
    return L"Global\\QUOR.Tp7xxSync." + printerName;
}

std::string PrinterAccessSynchronizer::LockName(const std::wstring& printerName)
{
    return NameFor(LockNamePrefix, printerName);
}

std::size_t PrinterAccessSynchronizer::KeptPrinterBound()
{
    return process_locks::KeptPrinterBound();
}

} // namespace quor::lcl
