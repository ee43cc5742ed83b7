/*
 * Runs the simulated printer: bytes fed in for a connection are logged, split into frames,
 * executed against one shared printer state, and the answers shaped by the set faults into a
 * reply. Each connection has its own FrameParser, which calls back into Impl with every finding,
 * and Impl executes it, keeps it for tests and notes a trace event. One mutex guards all of it, so
 * the bytes of different connections are handled one Feed at a time. An exchange runs from
 * BeginExchange through any number of Feed calls to EndExchange, which flushes the parser and
 * wakes the waiting threads.
 */
#include "sim/engine.h"

#include "sim/frame_parser.h"
#include "sim/overlap_history.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace tp7xx::sim {
namespace {

// Kept per open connection, so a frame half received on one is not mixed with the bytes of
// another. replyBytes runs on across Feed calls, because closeAfterReplyBytes limits the
// connection and not a single reply.
struct Connection {
    bool logged = false; // begun while the log was kept: its bytes have a slot in `exchanges`
    std::size_t exchangeIndex = 0;
    FrameParser parser;
    std::size_t replyBytes = 0;
    // Empty until the first bytes arrive: a connection that never sends adds nothing to the
    // overlap history.
    std::optional<OverlapHistory::Interval> activity;
};

// Runs `change` on the printer's execution under the engine's lock.
template <class Impl, class Change>
void Locked(Impl& impl, Change&& change)
{
    std::lock_guard<std::mutex> lock(impl.mutex);
    change(impl.execution);
}

} // namespace

// The engine's lock guards everything here; the parser calls back into it with the lock held.
struct Engine::Impl final : FrameParser::Handler {
    // Mutable, like the condition variable, because the const members lock and wait too.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    PrinterExecution execution{PrinterState::Default()};
    // Called with the lock held, so a clock set from outside must not call back into the engine:
    // the mutex is not recursive.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    // Ordered by id, and ids only grow, so the first entry is the oldest open exchange.
    // AwaitEarlierExchanges relies on that.
    std::map<ConnectionId, Connection> connections;
    // Starts at 1, which leaves 0 free to mean "no connection" in the Feed without an id.
    ConnectionId nextId = 1;
    std::optional<ConnectionId> defaultConnection;
    // The parser's callbacks carry no id, so this must be set before each call into a parser, or
    // trace events land on the wrong connection.
    ConnectionId current = 0; // the connection whose bytes are being parsed

    bool keepLog = true;
    Bytes wire;
    std::vector<Bytes> exchanges;
    // These three counters go on while keepLog is off; the containers around them do not grow
    // then.
    std::size_t begun = 0;
    std::size_t completed = 0;
    std::size_t endExchanges = 0;
    std::vector<Bytes> printData;
    std::vector<FirmwareBlock> firmwareBlocks;
    std::vector<std::uint8_t> densities;
    OverlapHistory overlaps;
    TraceQueue trace;

    // --- FrameParser::Handler: what a connection's bytes turned out to be ---
    Bytes Command(FrameKind kind, const Bytes& frame) override
    {
        PrinterExecution::Outcome outcome = execution.Execute(kind, frame, now());
        if (kind == FrameKind::EndOfExchange)
            ++endExchanges;
        // The density is the third byte of the frame; this relies on the parser handing on
        // complete commands only.
        if (kind == FrameKind::Density && keepLog)
            densities.push_back(frame[2]);
        trace.Note(current, TraceEvent::Kind::Frame, frame, std::move(outcome.meaning),
                   outcome.reply.size());
        // The reply is a member of a local, which a plain return would copy; it is moved out only
        // after the trace has read its size.
        return std::move(outcome.reply);
    }

    void FirmwareHeader(const FirmwareBlock& block) override
    {
        trace.Note(current, TraceEvent::Kind::Frame,
                   Bytes(block.header.begin(), block.header.end()),
                   "firmware block header (value " + std::to_string(block.value) + ", length " +
                       std::to_string(block.declaredLength) + ", length byte " +
                       std::to_string(block.lengthByte) + ")");
    }

    void FirmwareData(FirmwareBlock block) override
    {
        // The parser also hands on a block that the end of the connection cut off. With 100 bytes
        // declared and 40 received, the trace says "cut short (40 of 100 bytes)".
        const bool whole = block.data.size() == block.declaredLength;
        trace.Note(current, TraceEvent::Kind::Frame, block.data,
                   whole ? "firmware block (" + std::to_string(block.data.size()) + " bytes)"
                         : "firmware block cut short (" + std::to_string(block.data.size()) +
                               " of " + std::to_string(block.declaredLength) + " bytes)");
        // Moved last, since the trace text above still reads the block.
        if (keepLog)
            firmwareBlocks.push_back(std::move(block));
    }

    void PrintData(Bytes data) override
    {
        trace.Note(current, TraceEvent::Kind::Frame, data,
                   "print data (" + std::to_string(data.size()) + " bytes)");
        if (keepLog)
            printData.push_back(std::move(data));
    }

    void EndOfPrintData() override
    {
        // An end of exchange behind print data comes this way and not through Command, so both
        // places count it. The parser has already cut the two bytes off the data, hence the
        // rebuilt frame for the trace.
        ++endExchanges;
        trace.Note(current, TraceEvent::Kind::Frame, Bytes{Esc, 'Q'}, "end of exchange");
    }

    void IncompleteFrame(const Bytes& frame) override
    {
        trace.Note(current, TraceEvent::Kind::Frame, frame, "incomplete frame");
    }

    // --- traffic ---
    void Record(Connection& connection, const std::uint8_t* data, std::size_t size)
    {
        // A connection begun with the log off has no slot; its exchangeIndex is still 0, which may
        // be the slot of another connection.
        if (!keepLog || !connection.logged)
            return;
        wire.insert(wire.end(), data, data + size);
        Bytes& exchange = exchanges[connection.exchangeIndex];
        exchange.insert(exchange.end(), data, data + size);
    }

    void Finish(ConnectionId id, Connection& connection)
    {
        // Flushing the parser can still report frames, so they need the right id as well.
        current = id;
        connection.parser.Finish(*this);
        if (connection.activity)
            overlaps.Add(*connection.activity);
    }
};

Engine::Engine(PrinterState state) : impl(std::make_unique<Impl>())
{
    // No lock: no other thread can know the engine yet.
    impl->execution.SetState(std::move(state));
}
// Defined here, where Impl is complete, as the unique_ptr needs that to delete it.
Engine::~Engine() = default;

PrinterState Engine::State() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // The result is copied out before the lock is released.
    return impl->execution.StateAt(impl->now());
}

void Engine::SetState(const PrinterState& state)
{
    Locked(*impl, [&](PrinterExecution& execution) { execution.SetState(state); });
}

void Engine::SetPrintState(PrintState state)
{
    Locked(*impl, [&](PrinterExecution& execution) {
        // Records queued earlier are dropped, so none of them outlasts the state set here.
        execution.State().statusQueue.clear();
        execution.State().SetPrintState(state);
    });
}

void Engine::SetStatus(const StatusRecord& record)
{
    Locked(*impl, [&](PrinterExecution& execution) {
        execution.State().statusQueue.clear();
        execution.State().status = record;
    });
}

void Engine::QueueStatus(const std::vector<StatusRecord>& records)
{
    Locked(*impl, [&](PrinterExecution& execution) {
        // Replaces the queue and does not append: after two calls only the second list is left.
        execution.State().statusQueue.assign(records.begin(), records.end());
    });
}

void Engine::SetNetworkConfiguration(const NetworkConfiguration& record)
{
    Locked(*impl, [&](PrinterExecution& execution) { execution.SetNetworkConfiguration(record); });
}

void Engine::SetConfigurationDelayMs(std::uint32_t delayMs)
{
    Locked(*impl,
           [&](PrinterExecution& execution) { execution.State().configurationDelayMs = delayMs; });
}

void Engine::SetFirmwareVersion(const FirmwareVersionRecord& record)
{
    Locked(*impl, [&](PrinterExecution& execution) { execution.State().firmwareVersion = record; });
}

void Engine::SetPbbBlock(const PbbBlock& block)
{
    Locked(*impl, [&](PrinterExecution& execution) { execution.State().pbbBlock = block; });
}

void Engine::SetNfcTag(const NfcTag& tag)
{
    Locked(*impl, [&](PrinterExecution& execution) { execution.State().nfcTag = tag; });
}

void Engine::SetFaults(const Faults& faults)
{
    Locked(*impl, [&](PrinterExecution& execution) { execution.State().faults = faults; });
}

NetworkConfiguration Engine::CurrentNetworkConfiguration() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->execution.StateAt(impl->now()).networkConfiguration;
}

std::uint8_t Engine::Density() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->execution.State().density;
}

void Engine::SetClock(std::function<Clock::time_point()> now)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->now = std::move(now);
}

ConnectionId Engine::BeginExchange()
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    const ConnectionId id = impl->nextId++;
    Connection connection;
    if (impl->keepLog) {
        connection.logged = true;
        // The size before the new slot is added is that slot's index: with two slots present, this
        // connection gets index 2.
        connection.exchangeIndex = impl->exchanges.size();
        impl->exchanges.emplace_back();
    }
    ++impl->begun;
    impl->connections.emplace(id, std::move(connection));
    impl->trace.Note(id, TraceEvent::Kind::Begin);
    // Deliver takes the lock itself because callbacks run outside it. All changes to the engine
    // are therefore finished before, and only the local id is used after.
    impl->trace.Deliver(lock);
    return id;
}

Reply Engine::Feed(ConnectionId id, const std::uint8_t* data, std::size_t size)
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    auto found = impl->connections.find(id);
    // An unknown or already ended id, or an empty read, gives an empty reply and leaves log,
    // activity and trace untouched.
    if (found == impl->connections.end() || size == 0)
        return {};
    Connection& connection = found->second;
    impl->Record(connection, data, size);
    // Touched before and again after the bytes are handled; merely opening or closing a connection
    // does not count as activity.
    OverlapHistory::Touch(connection.activity, impl->now());
    impl->current = id;
    Bytes bytes;
    // One Feed may complete no command or several, and their answers are joined. Two answers of 32
    // bytes reach ApplyFaults as one run of 64, so the faults shape the whole and not each answer.
    const bool endOfExchange = connection.parser.Take(data, size, *impl, bytes);
    Reply reply = ApplyFaults(impl->execution.State().faults, std::move(bytes),
                              connection.replyBytes, endOfExchange);
    OverlapHistory::Touch(connection.activity, impl->now());
    impl->trace.Deliver(lock);
    return reply;
}

void Engine::EndExchange(ConnectionId id)
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    auto found = impl->connections.find(id);
    if (found == impl->connections.end())
        return;
    // Must come before the erase, which destroys the parser and the bytes it still holds.
    impl->Finish(id, found->second);
    impl->connections.erase(found);
    // Forgotten here, so the next Feed without an id begins a new exchange.
    if (impl->defaultConnection == id)
        impl->defaultConnection.reset();
    ++impl->completed;
    impl->trace.Note(id, TraceEvent::Kind::End);
    impl->changed.notify_all();
    impl->trace.Deliver(lock);
}

bool Engine::AwaitEarlierExchanges(ConnectionId id, std::chrono::milliseconds grace) const
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    return impl->changed.wait_for(lock, grace, [&] {
        // With 3, 5 and 7 open, a call for 5 waits while 3 is first and returns true once it has
        // ended; 7 does not matter. The grace is real time, not the clock from SetClock.
        return impl->connections.empty() || impl->connections.begin()->first >= id;
    });
}

Reply Engine::Feed(const std::uint8_t* data, std::size_t size)
{
    ConnectionId id;
    {
        // Held only for this look: BeginExchange and the other Feed lock the same mutex
        // themselves.
        std::lock_guard<std::mutex> lock(impl->mutex);
        id = impl->defaultConnection.value_or(0);
    }
    if (id == 0) {
        id = BeginExchange();
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->defaultConnection = id;
    }
    return Feed(id, data, size);
}

void Engine::EndDefaultExchange()
{
    ConnectionId id;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (!impl->defaultConnection)
            return;
        id = *impl->defaultConnection;
    }
    EndExchange(id);
}

void Engine::KeepLog(bool keep)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->keepLog = keep;
    if (!keep) {
        // Fresh vectors instead of clear(), which would keep the capacity allocated.
        impl->wire = Bytes();
        impl->exchanges = std::vector<Bytes>();
        impl->printData = std::vector<Bytes>();
        impl->firmwareBlocks = std::vector<FirmwareBlock>();
        impl->densities = std::vector<std::uint8_t>();
    }
}

Bytes Engine::WireLog() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->wire;
}

Engine::FrameRemainder Engine::Remainder(ConnectionId id) const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    const auto found = impl->connections.find(id);
    if (found == impl->connections.end())
        return {};
    return {found->second.parser.MissingBytes(), found->second.parser.AwaitsFramingZero()};
}

std::vector<Bytes> Engine::Exchanges() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->exchanges;
}

std::size_t Engine::ExchangeCount() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->begun;
}

std::size_t Engine::CompletedExchangeCount() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->completed;
}

std::size_t Engine::OverlapCount() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->overlaps.Count();
}

std::size_t Engine::EndExchangeCount() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->endExchanges;
}

std::vector<Bytes> Engine::PrintData() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->printData;
}

std::vector<FirmwareBlock> Engine::FirmwareBlocks() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->firmwareBlocks;
}

std::vector<std::uint8_t> Engine::DensityCommands() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->densities;
}

void Engine::ClearLog()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->wire.clear();
    // Open connections keep their slot so later bytes still have somewhere to go.
    std::vector<Bytes> open;
    // Slots are renumbered in id order: open connections with slots 4 and 6 get 0 and 1.
    for (auto& [id, connection] : impl->connections) {
        if (connection.logged) {
            connection.exchangeIndex = open.size();
            open.emplace_back();
        }
    }
    impl->exchanges = std::move(open);
    // Exchanges still open count as begun, so their later end does not lift the completed count
    // above this one. Their activity is kept too and enters the overlap history when they end.
    impl->begun = impl->connections.size();
    impl->completed = 0;
    impl->endExchanges = 0;
    impl->printData.clear();
    impl->firmwareBlocks.clear();
    impl->densities.clear();
    impl->overlaps.Clear();
}

bool Engine::WaitForCompletedExchanges(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    // Counts from the last ClearLog. Exchanges that ended before the call count, so it may return
    // at once.
    return impl->changed.wait_for(lock, timeout, [&] { return impl->completed >= count; });
}

void Engine::SetTrace(TraceCallback callback)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->trace.SetCallback(std::move(callback));
}

} // namespace tp7xx::sim
