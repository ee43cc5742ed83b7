#pragma once
// What a process keeps of each printer's lock between calls (on Linux its place in the lock
// table and its threads' queue, on Windows the handles of the named event and mutex), so that a
// printer locked again soon costs no opening; bounded, so that a process that locks any number of
// printers keeps what a bounded number of them need.
//
// Every thread that holds or waits for a printer's lock holds a Lease on its entry, and an entry
// with a lease is never closed. Entries nobody leases are kept in the order they were last given
// back; when the table holds more than its bound, the oldest of them are closed. The bound can be
// exceeded only while more printers than it are held or waited for at once, and the table comes
// back to it as they are given back.
//
// Opening an entry (system calls that may take a while, or fail) runs outside the table's lock,
// so that a first lock of one printer never waits for another printer's opening. Two threads that
// open the same printer at once both open it; the second keeps the first one's entry and closes
// its own. Looking up an entry that is there allocates nothing.
//
// A caller that locks the same printer again and again (the fleet engine, once a poll) keeps a
// Handle to its entry, so that finding it costs no hashing and comparing of the name. A handle
// keeps nothing open: an entry the table closes is closed whatever handles point to it (they
// keep only a few bytes of bookkeeping), and the next Take through the handle looks the name up
// and opens it again as a Take by name would.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quor::lcl {

template <class Value>
class PrinterEntryCache {
    struct Entry;

public:
    // One user of an entry, given back when it goes; empty after a move.
    class Lease {
    public:
        Lease() = default;
        ~Lease() { Give(); }
        Lease(Lease&& other) noexcept
            : cache(std::exchange(other.cache, nullptr)), entry(std::exchange(other.entry, nullptr))
        {
        }
        Lease& operator=(Lease&& other) noexcept
        {
            if (this != &other) {
                Give();
                cache = std::exchange(other.cache, nullptr);
                entry = std::exchange(other.entry, nullptr);
            }
            return *this;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        explicit operator bool() const { return entry != nullptr; }
        Value& operator*() const { return *entry->value; }
        Value* operator->() const { return entry->value.get(); }
        // The entry was let go by Forget (in a forked child): its value must not be used.
        bool Forgotten() const { return entry != nullptr && entry->forgotten; }

    private:
        friend class PrinterEntryCache;
        Lease(PrinterEntryCache* cache, Entry* entry) : cache(cache), entry(entry) {}
        void Give()
        {
            if (entry != nullptr) {
                std::exchange(cache, nullptr)->GiveBack(*std::exchange(entry, nullptr));
            }
        }

        PrinterEntryCache* cache = nullptr;
        Entry* entry = nullptr;
    };

    // Where a printer's entry was found last, for the next Take of the same printer. Used by one
    // thread at a time; empty when made.
    class Handle {
    public:
        Handle() = default;

    private:
        friend class PrinterEntryCache;
        std::weak_ptr<Entry> entry;
    };

    // bound() says how many entries to keep; it is asked whenever an entry is added.
    explicit PrinterEntryCache(std::size_t (*bound)()) : bound(bound) {}
    PrinterEntryCache(const PrinterEntryCache&) = delete;
    PrinterEntryCache& operator=(const PrinterEntryCache&) = delete;
    // Closes every entry; none may be leased any more.
    ~PrinterEntryCache() = default;

    // The printer's entry, opened by open() (which returns a std::unique_ptr<Value> or raises)
    // when there is none. An error of open() leaves the table as it was.
    template <class Open>
    Lease Take(const std::wstring& printerName, Open&& open)
    {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            const auto found = entries.find(printerName);
            if (found != entries.end()) {
                return Leased(*found->second);
            }
        }
        std::unique_ptr<Value> opened = open();
        Lease lease;
        {
            const std::lock_guard<std::mutex> guard(mutex);
            limit = bound();
            auto [at, added] = entries.try_emplace(printerName);
            if (added) {
                at->second = std::make_shared<Entry>(std::move(opened));
                at->second->name = &at->first;
            }
            lease = Leased(*at->second);
        }
        Trim();
        return lease; // a value opened in vain is closed here, outside the table's lock
    }

    // Take, through the entry the handle points to while the table still keeps it for the same
    // name; otherwise by name, and the handle points to the entry taken.
    template <class Open>
    Lease Take(Handle& handle, const std::wstring& printerName, Open&& open)
    {
        // Held outside the table's lock: an entry closed meanwhile goes with it, after the lock.
        const std::shared_ptr<Entry> known = handle.entry.lock();
        if (known) {
            const std::lock_guard<std::mutex> guard(mutex);
            if (known->name != nullptr && *known->name == printerName) {
                return Leased(*known);
            }
        }
        Lease lease = Take(printerName, std::forward<Open>(open));
        const std::lock_guard<std::mutex> guard(mutex);
        const auto found = entries.find(printerName);
        if (found != entries.end()) {
            handle.entry = found->second; // leased, so it is the one just taken
        }
        return lease;
    }

    // How many entries are open now.
    std::size_t Size() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return entries.size();
    }

    // For fork: held by the forking thread across fork(), so the child gets the table whole.
    void LockTable() { mutex.lock(); }
    void UnlockTable() { mutex.unlock(); }
    // Only while the table is locked (in a forked child, which has only the forking thread):
    // takes every entry out of the table, each value handed to abandon(Value&) (which closes
    // what must not be shared with the parent) and then kept as it is until the table goes: a
    // value may be in the middle of a call of a thread the child does not have. Leases held
    // across the fork stay valid and report Forgotten().
    template <class Abandon>
    void ForgetWhileLocked(Abandon&& abandon)
    {
        for (auto& named : entries) {
            Entry& entry = *named.second;
            entry.forgotten = true;
            entry.name = nullptr; // no handle finds it any more
            abandon(*entry.value);
            forgotten.push_back(std::move(named.second));
        }
        entries.clear();
        oldest = newest = nullptr;
    }

private:
    struct Entry {
        explicit Entry(std::unique_ptr<Value> value) : value(std::move(value)) {}
        std::unique_ptr<Value> value;
        const std::wstring* name = nullptr; // its key in the table; null once out of it
        std::size_t users = 0;
        bool forgotten = false;
        // The idle entries (users == 0, given back at least once), oldest first.
        bool idle = false;
        Entry* older = nullptr;
        Entry* newer = nullptr;
    };
    // Shared only with the handles' weak pointers: the table alone keeps an entry.
    using Table = std::unordered_map<std::wstring, std::shared_ptr<Entry>>;

    // Only with the table locked.
    Lease Leased(Entry& entry)
    {
        if (entry.users++ == 0 && entry.idle) {
            Unlink(entry);
        }
        return Lease(this, &entry);
    }

    void GiveBack(Entry& entry)
    {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            if (entry.forgotten || --entry.users != 0) {
                return;
            }
            entry.older = newest;
            (newest != nullptr ? newest->newer : oldest) = &entry;
            newest = &entry;
            entry.idle = true;
            if (entries.size() <= limit) {
                return; // the usual case: nothing to close, and no second turn at the lock
            }
        }
        Trim();
    }

    void Unlink(Entry& entry)
    {
        (entry.older != nullptr ? entry.older->newer : oldest) = entry.newer;
        (entry.newer != nullptr ? entry.newer->older : newest) = entry.older;
        entry.older = entry.newer = nullptr;
        entry.idle = false;
    }

    // Closes the oldest idle entries beyond the bound, one at a time outside the table's lock.
    void Trim()
    {
        for (;;) {
            typename Table::node_type evicted;
            {
                const std::lock_guard<std::mutex> guard(mutex);
                if (entries.size() <= limit || oldest == nullptr) {
                    return;
                }
                Entry& victim = *oldest;
                Unlink(victim);
                evicted = entries.extract(entries.find(*victim.name));
                victim.name = nullptr;
            }
        }
    }

    std::size_t (*const bound)();
    mutable std::mutex mutex;
    Table entries;
    std::vector<std::shared_ptr<Entry>> forgotten;
    std::size_t limit = 0;
    Entry* oldest = nullptr;
    Entry* newest = nullptr;
};

} // namespace quor::lcl
