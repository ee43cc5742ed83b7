#include "fleet/fleet_loop.h"

#include "common/descriptor_limit.h"
#include "common/exception.h"
#include "common/unicode.h"
#include "fleet/usb_status.h"

#include <algorithm>
#include <cerrno>

namespace quor::fleet {
namespace {

using std::chrono::milliseconds;

// The single exchange's bounds.
constexpr milliseconds LockTimeout{5000};
constexpr milliseconds ConnectTimeout{10000};
constexpr milliseconds ReplyTimeout{10000};
// A busy printer is tried again after these pauses, doubling, within its lock time-out.
constexpr milliseconds FirstLockPause{50};
constexpr milliseconds LongestLockPause{1000};
// With nothing in flight to free a descriptor, a poll that found none looks again this often.
constexpr milliseconds DescriptorPause{50};
// A looked-up route is asked again after a failed poll and at least this often.
constexpr std::chrono::seconds RouteLifetime{60};
// Descriptors kept free for everything else the process does (its log file, a lock opened
// for the first time, the resolver), and the most exchanges in flight at once.
constexpr std::uint64_t DescriptorReserve = 64;
constexpr std::size_t MostInFlight = 4096;
// No wait is longer, so that a clock change or a lost wake-up costs at most this.
constexpr std::uint32_t LongestWaitMs = 1000;

const std::uint8_t StatusRequest[] = {0x1B, 0x41, 0x00};

// In the words every surface of the library uses for these faults.
const char* const BusyText = "the printer is busy: another program is talking to it (its access "
                             "lock stayed taken for 5 s)";

} // namespace

void FleetTarget::Complete(std::int64_t result) { loop.Advance(*this, result); }

FleetLoop::FleetLoop(const FleetOptions& options)
    : options(options),
      backend(MakeIoBackend(options.backend, options.maxInFlight != 0
                                                 ? std::min(options.maxInFlight, MostInFlight)
                                                 : MostInFlight)),
      pool(options.poolThreads)
{
}

FleetLoop::~FleetLoop() = default;

TargetId FleetLoop::Add(const TargetSpec& target)
{
    if (target.interval <= milliseconds(0)) {
        throw InvalidTarget("a printer's interval must be at least 1 ms");
    }
    FixedRoute(target); // raises InvalidTarget for a target that names no printer
    TargetId id = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        id = nextId++;
        added.emplace_back(id, target);
    }
    size.fetch_add(1);
    news.store(true);
    backend->Wake();
    return id;
}

bool FleetLoop::Remove(TargetId id)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (id == 0 || id >= nextId) {
            return false;
        }
        const auto pending = std::find_if(added.begin(), added.end(),
                                          [id](const auto& entry) { return entry.first == id; });
        if (pending != added.end()) {
            added.erase(pending);
            size.fetch_sub(1);
            return true;
        }
        if (!removedIds.insert(id).second) {
            return false;
        }
        removals.push_back(id);
    }
    news.store(true);
    backend->Wake();
    return true;
}

void FleetLoop::Stop() noexcept
{
    stopRequested.store(true);
    backend->Wake();
}

std::size_t FleetLoop::ComputeBound() const
{
    // One descriptor per exchange, out of what the limit leaves, so that no poll fails for want
    // of one; the loop lowers the bound further when the system says none is free.
    const common::DescriptorUse use = common::CurrentDescriptorUse();
    std::size_t bound = MostInFlight;
    if (use.softLimit != 0) {
        const std::uint64_t used = use.open + DescriptorReserve;
        const std::uint64_t room = use.softLimit > used ? use.softLimit - used : 1;
        bound = static_cast<std::size_t>(std::min<std::uint64_t>(room, MostInFlight));
    }
    if (options.maxInFlight != 0) {
        bound = std::min(bound, options.maxInFlight);
    }
    return std::max<std::size_t>(bound, 1);
}

void FleetLoop::PrepareLocks()
{
    if (LockAttempt::PreparedDescriptors == 0) {
        return;
    }
    // Only as many as leave room for the exchanges in flight: lock files that took every
    // descriptor would leave none for the sockets.
    const common::DescriptorUse use = common::CurrentDescriptorUse();
    const std::uint64_t wanted =
        DescriptorReserve + std::min<std::uint64_t>(targets.size(), MostInFlight);
    std::uint64_t room = UINT64_MAX;
    if (use.softLimit != 0) {
        const std::uint64_t used = use.open + wanted;
        room = use.softLimit > used ? (use.softLimit - used) / LockAttempt::PreparedDescriptors : 0;
    }
    for (auto& target : targets) {
        if (room == 0) {
            return;
        }
        if (!target->lockPrepared && !target->removed && target->route &&
            target->route->kind == PrinterRoute::Kind::Network) {
            LockAttempt::Prepare(target->route->printer);
            target->lockPrepared = true;
            --room;
        }
    }
}

void FleetLoop::TakeHandOvers()
{
    if (!news.exchange(false)) {
        return;
    }
    std::vector<std::pair<TargetId, TargetSpec>> newTargets;
    std::vector<TargetId> gone;
    std::vector<PoolResult> results;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        newTargets.swap(added);
        gone.swap(removals);
        results.swap(poolResults);
    }
    const Clock::time_point now = Clock::now();
    for (auto& [id, spec] : newTargets) {
        const std::size_t index = targets.size();
        targets.push_back(std::make_unique<FleetTarget>(*this, index, id, std::move(spec)));
        FleetTarget& target = *targets.back();
        target.route = FixedRoute(target.spec);
        target.routeFixed = target.route.has_value();
        indexOf.emplace(id, index);
        // A printer added while Run runs is polled at once; a round leaves it for the next one.
        if (mode == Mode::Continuous && !stopping && !starting) {
            StartPoll(target, now);
        }
    }
    for (const TargetId id : gone) {
        const auto found = indexOf.find(id);
        if (found == indexOf.end()) {
            continue;
        }
        FleetTarget& target = *targets[found->second];
        indexOf.erase(found);
        size.fetch_sub(1);
        target.removed = true;
        if (target.inRound) {
            target.inRound = false;
            --roundLeft;
        }
        if (target.phase == Phase::Connecting || target.phase == Phase::Sending ||
            target.phase == Phase::Receiving) {
            CancelExchange(target, {}, true);
        } else {
            // A pool job or timer of this poll is dropped by its number when it comes.
            ++target.poll;
            target.lock.Release();
            target.phase = Phase::Idle;
        }
    }
    for (PoolResult& result : results) {
        TakePoolResult(result);
    }
}

void FleetLoop::PollRound(milliseconds timeLimit, const ResultCallback& onResult)
{
    Loop(Mode::Round, timeLimit, onResult);
}

void FleetLoop::Run(const ResultCallback& onResult)
{
    Loop(Mode::Continuous, milliseconds(0), onResult);
}

void FleetLoop::Loop(Mode chosen, milliseconds timeLimit, const ResultCallback& onResult)
{
    if (running.exchange(true)) {
        throw std::logic_error("the fleet runs already (one Run or PollRound at a time)");
    }
    struct Finally {
        FleetLoop& loop;
        ~Finally()
        {
            loop.callback = nullptr;
            loop.stopping = false;
            loop.stopRequested.store(false);
            loop.running.store(false);
        }
    } finally{*this};
    callback = &onResult;
    mode = chosen;
    stopping = false;
    const Clock::time_point roundEnd = Clock::now() + timeLimit;
    // New printers first, so that a round has them all and a run spreads them all.
    starting = true;
    news.store(true);
    TakeHandOvers();
    starting = false;
    PrepareLocks();
    configuredBound = ComputeBound();
    bound = configuredBound;
    if (mode == Mode::Round) {
        StartRound();
    } else {
        // Spread the first polls over one interval: thousands of connects in the same
        // millisecond would only wait for each other.
        const Clock::time_point start = Clock::now();
        std::size_t position = 0;
        const std::size_t count = std::max<std::size_t>(indexOf.size(), 1);
        for (auto& target : targets) {
            if (!target->removed && target->phase == Phase::Idle) {
                const auto offset = target->spec.interval * position++ / count;
                target->nextDue = start + offset;
                SetTimer(*target, target->nextDue);
            }
        }
    }
    try {
        Turn(roundEnd, timeLimit);
    } catch (...) {
        // A callback that raised ends the loop; its exchanges are closed and their locks given
        // back before the error goes on.
        callback = nullptr;
        StopAll();
        while (inFlight > 0) {
            backend->Wait(LongestWaitMs);
        }
        Flush();
        throw;
    }
}

void FleetLoop::Turn(Clock::time_point roundEnd, milliseconds timeLimit)
{
    bool expired = false;
    for (;;) {
        if (stopRequested.load() && !stopping) {
            StopAll();
        }
        TakeHandOvers();
        const Clock::time_point now = Clock::now();
        RunTimers(now);
        StartWaiting(now);
        if (stopping && inFlight == 0) {
            Flush();
            return;
        }
        if (mode == Mode::Round && !stopping) {
            if (roundLeft == 0 && inFlight == 0) {
                Flush();
                return;
            }
            if (now >= roundEnd && !expired) {
                expired = true;
                ExpireRound(timeLimit);
                continue;
            }
        }
        backend->Wait(WaitTime(Clock::now(), expired ? Clock::time_point::max() : roundEnd));
    }
}

void FleetLoop::Flush()
{
    // Closes queued in a completion-based loop reach the system before the caller goes on.
    backend->Wait(0);
}

void FleetLoop::StartRound()
{
    const Clock::time_point now = Clock::now();
    roundLeft = 0;
    for (auto& target : targets) {
        if (target->removed) {
            continue;
        }
        target->inRound = true;
        ++roundLeft;
        // A poll still running from an earlier round (a USB exchange on the pool) gives this
        // round's result.
        if (target->phase == Phase::Idle) {
            StartPoll(*target, now);
        }
    }
}

void FleetLoop::ExpireRound(milliseconds limit)
{
    const std::string reason =
        "the round's time limit of " + std::to_string(limit.count()) + " ms ran out first";
    for (auto& target : targets) {
        if (!target->inRound) {
            continue;
        }
        if (target->phase == Phase::Connecting || target->phase == Phase::Sending ||
            target->phase == Phase::Receiving) {
            // Reported once its connection is closed and its lock given back.
            CancelExchange(*target, {ResultCode::Timeout, reason}, false);
        } else {
            Fail(*target, ResultCode::Timeout, reason);
        }
    }
    waiting.clear();
}

void FleetLoop::StopAll()
{
    stopping = true;
    waiting.clear();
    for (auto& target : targets) {
        target->inRound = false;
        if (target->phase == Phase::Connecting || target->phase == Phase::Sending ||
            target->phase == Phase::Receiving) {
            CancelExchange(*target, {}, true);
        } else if (target->phase == Phase::WaitingLock || target->phase == Phase::WaitingSlot) {
            target->lock.Release();
            ++target->poll;
            target->phase = Phase::Idle;
        } else if (target->phase == Phase::Idle) {
            ++target->timer;
        }
        // A pool job goes on; its result is taken by the next Run or round.
    }
    roundLeft = 0;
}

std::uint32_t FleetLoop::WaitTime(Clock::time_point now, Clock::time_point roundEnd) const
{
    if (!waiting.empty() && inFlight < bound) {
        return 0;
    }
    Clock::time_point until = now + milliseconds(LongestWaitMs);
    if (!timers.empty()) {
        until = std::min(until, timers.top().at);
    }
    if (mode == Mode::Round) {
        until = std::min(until, roundEnd);
    }
    if (until <= now) {
        return 0;
    }
    // Rounded up, so that the loop does not wake a little early and turn idly.
    return static_cast<std::uint32_t>(std::chrono::ceil<milliseconds>(until - now).count());
}

void FleetLoop::SetTimer(FleetTarget& target, Clock::time_point at)
{
    timers.push({at, target.index, ++target.timer});
}

void FleetLoop::RunTimers(Clock::time_point now)
{
    while (!timers.empty() && timers.top().at <= now) {
        const Timer timer = timers.top();
        timers.pop();
        FleetTarget& target = *targets[timer.index];
        if (timer.serial == target.timer && !target.removed) {
            OnTimer(target, now);
        }
    }
}

void FleetLoop::OnTimer(FleetTarget& target, Clock::time_point now)
{
    switch (target.phase) {
    case Phase::Idle:
        if (mode == Mode::Continuous && !stopping) {
            StartPoll(target, target.nextDue);
        }
        break;
    case Phase::WaitingLock:
        target.phase = Phase::WaitingSlot;
        TryStart(target, now);
        break;
    case Phase::WaitingSlot:
        // Nothing in flight freed a descriptor; look again.
        waiting.push_front(target.index);
        break;
    case Phase::Connecting:
        CancelExchange(target,
                       {ResultCode::Timeout, "cannot connect: no connection within " +
                                                 std::to_string(ConnectTimeout.count()) + " ms"},
                       false);
        break;
    case Phase::Sending:
    case Phase::Receiving:
        // A reply that began is a short one, never "no answer".
        CancelExchange(
            target,
            target.received > 0
                ? Failure{ResultCode::Io,
                          "the reply came short: " + std::to_string(target.received) +
                              " of 32 bytes came within " + std::to_string(ReplyTimeout.count()) +
                              " ms of the request"}
                : Failure{ResultCode::Timeout, "the printer did not answer: no reply within " +
                                                   std::to_string(ReplyTimeout.count()) +
                                                   " ms of the request"},
            false);
        break;
    case Phase::LookingUp:
    case Phase::OnPool:
        break;
    }
}

void FleetLoop::StartPoll(FleetTarget& target, Clock::time_point due)
{
    ++target.poll;
    target.due = due;
    target.lockPause = FirstLockPause;
    const bool stale = !target.routeFixed && (!target.route || target.lastFailed ||
                                              Clock::now() - target.routeAt >= RouteLifetime);
    if (stale) {
        PostLookup(target);
        return;
    }
    Proceed(target);
}

void FleetLoop::Proceed(FleetTarget& target)
{
    if (target.route->kind == PrinterRoute::Kind::Usb) {
        PostUsbExchange(target);
        return;
    }
    target.phase = Phase::WaitingSlot;
    waiting.push_back(target.index);
}

void FleetLoop::PostLookup(FleetTarget& target)
{
    target.phase = Phase::LookingUp;
    pool.Post([this, index = target.index, poll = target.poll, spec = target.spec] {
        PoolResult result;
        result.index = index;
        result.poll = poll;
        result.lookup = true;
        result.route = LookUpRoute(spec);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            poolResults.push_back(std::move(result));
        }
        news.store(true);
        backend->Wake();
    });
}

void FleetLoop::PostUsbExchange(FleetTarget& target)
{
    target.phase = Phase::OnPool;
    pool.Post([this, index = target.index, poll = target.poll, printer = target.route->printer] {
        PoolResult result;
        result.index = index;
        result.poll = poll;
        const UsbStatus status = ReadUsbStatus(printer);
        result.ok = status.ok;
        result.record = status.record;
        result.failure = status.failure;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            poolResults.push_back(std::move(result));
        }
        news.store(true);
        backend->Wake();
    });
}

void FleetLoop::TakePoolResult(PoolResult& result)
{
    FleetTarget& target = *targets[result.index];
    if (result.poll != target.poll || target.removed) {
        return;
    }
    if (result.lookup) {
        if (!result.route.route) {
            Fail(target, result.route.failure.code, result.route.failure.message);
            return;
        }
        target.route = std::move(result.route.route);
        target.routeAt = Clock::now();
        if (stopping) {
            target.phase = Phase::Idle;
            return;
        }
        Proceed(target);
        return;
    }
    if (!result.ok) {
        Fail(target, result.failure.code, result.failure.message);
        return;
    }
    target.reply = result.record;
    Finish(target, ResultCode::Ok, {});
}

void FleetLoop::StartWaiting(Clock::time_point now)
{
    while (inFlight < bound && !waiting.empty() && !stopping) {
        const std::size_t index = waiting.front();
        waiting.pop_front();
        FleetTarget& target = *targets[index];
        if (target.phase == Phase::WaitingSlot && !target.removed) {
            TryStart(target, now);
        }
    }
}

void FleetLoop::TryStart(FleetTarget& target, Clock::time_point now)
{
    try {
        switch (target.lock.Try(target.route->printer)) {
        case LockAttempt::Outcome::Held:
            break;
        case LockAttempt::Outcome::Busy:
            LockBusy(target, now);
            return;
        case LockAttempt::Outcome::NoDescriptor:
            NoDescriptor(target, now);
            return;
        }
    } catch (const common::Exception& error) {
        const Failure failure = FailureOf(error);
        Fail(target, failure.code, failure.message);
        return;
    }
    IoBackend::Connection connection = IoBackend::NoConnection;
    const int error = backend->Open(target.route->family, connection);
    if (error != 0) {
        target.lock.Release();
        if (common::IsDescriptorLimitError(error)) {
            NoDescriptor(target, now);
            return;
        }
        Fail(target, ResultCode::System, "cannot open a socket: " + SystemText(error));
        return;
    }
    ++inFlight;
    target.connection = connection;
    target.sent = 0;
    target.received = 0;
    target.cancelling = false;
    target.silent = false;
    target.phase = Phase::Connecting;
    target.deadline = now + ConnectTimeout;
    SetTimer(target, target.deadline);
    backend->Connect(connection, target.route->socketAddress, target);
}

void FleetLoop::LockBusy(FleetTarget& target, Clock::time_point now)
{
    const Clock::time_point giveUp = target.due + LockTimeout;
    if (now >= giveUp) {
        Fail(target, ResultCode::Busy, BusyText);
        return;
    }
    target.phase = Phase::WaitingLock;
    SetTimer(target, std::min(giveUp, now + target.lockPause));
    target.lockPause = std::min<Clock::duration>(target.lockPause * 2, LongestLockPause);
}

void FleetLoop::NoDescriptor(FleetTarget& target, Clock::time_point now)
{
    // Fewer at once from now on: the exchanges in flight free what the next ones need.
    bound = std::max<std::size_t>(inFlight, 1);
    if (now - target.due >= ConnectTimeout) {
        Fail(target, ResultCode::System,
             "no descriptor came free within " + std::to_string(ConnectTimeout.count()) + " ms (" +
                 common::WideToUtf8(common::DescriptorLimitText(EMFILE)) + ")");
        return;
    }
    target.phase = Phase::WaitingSlot;
    if (inFlight == 0) {
        SetTimer(target, now + DescriptorPause);
    } else {
        waiting.push_front(target.index);
    }
}

void FleetLoop::Advance(FleetTarget& target, std::int64_t result)
{
    if (target.cancelling || result == IoBackend::Cancelled) {
        if (target.silent || target.removed) {
            Finish(target, ResultCode::Ok, {});
        } else {
            Fail(target, target.cancelReason.code, target.cancelReason.message);
        }
        return;
    }
    const Clock::time_point now = Clock::now();
    switch (target.phase) {
    case Phase::Connecting:
        if (result < 0) {
            const int error = static_cast<int>(-result);
            Fail(target,
                 error == common::sockets::TimedOutError() ? ResultCode::Timeout
                                                           : ResultCode::Connection,
                 "cannot connect: " + SystemText(error));
            return;
        }
        target.phase = Phase::Sending;
        backend->Send(target.connection, StatusRequest, sizeof StatusRequest, target);
        return;
    case Phase::Sending:
        if (result <= 0) {
            Fail(target, ResultCode::Io,
                 "sending the status request failed: " +
                     (result < 0 ? SystemText(static_cast<int>(-result))
                                 : std::string("the connection took no bytes")));
            return;
        }
        target.sent += static_cast<std::size_t>(result);
        if (target.sent < sizeof StatusRequest) {
            backend->Send(target.connection, StatusRequest + target.sent,
                          sizeof StatusRequest - target.sent, target);
            return;
        }
        // The reply's bound runs from the request's last byte.
        target.phase = Phase::Receiving;
        target.deadline = now + ReplyTimeout;
        SetTimer(target, target.deadline);
        backend->Receive(target.connection, target.reply.data(), target.reply.size(), target);
        return;
    case Phase::Receiving:
        if (result < 0) {
            Fail(target, ResultCode::Io,
                 "reading the reply failed: " + SystemText(static_cast<int>(-result)));
            return;
        }
        if (result == 0) {
            Fail(target, ResultCode::Io,
                 target.received > 0
                     ? "the reply came short: connection closed by the printer after " +
                           std::to_string(target.received) + " of 32 bytes"
                     : std::string("the printer closed the connection without answering"));
            return;
        }
        target.received += static_cast<std::size_t>(result);
        if (target.received < target.reply.size()) {
            backend->Receive(target.connection, target.reply.data() + target.received,
                             target.reply.size() - target.received, target);
            return;
        }
        Finish(target, ResultCode::Ok, {});
        return;
    default:
        return;
    }
}

void FleetLoop::CancelExchange(FleetTarget& target, Failure reason, bool silent)
{
    if (target.cancelling) {
        target.silent = target.silent || silent;
        return;
    }
    target.cancelling = true;
    target.silent = silent;
    target.cancelReason = std::move(reason);
    ++target.timer;
    backend->Cancel(target.connection);
}

void FleetLoop::Fail(FleetTarget& target, ResultCode code, std::string message)
{
    Finish(target, code, std::move(message));
}

void FleetLoop::Finish(FleetTarget& target, ResultCode code, std::string message)
{
    const Clock::time_point now = Clock::now();
    // The connection closes before the lock is given back, as in every exchange.
    if (target.connection != IoBackend::NoConnection) {
        backend->Close(target.connection);
        target.connection = IoBackend::NoConnection;
        --inFlight;
        if (bound < configuredBound) {
            ++bound;
        }
    }
    target.lock.Release();
    const bool silent = target.silent || target.removed;
    target.silent = false;
    target.cancelling = false;
    target.phase = Phase::Idle;
    ++target.timer;
    // A pool job of this poll that is still running is dropped when it comes back.
    ++target.poll;
    if (silent) {
        return;
    }
    target.lastFailed = code != ResultCode::Ok;
    PollResult result;
    result.target = target.id;
    result.code = code;
    result.message = std::move(message);
    if (code == ResultCode::Ok) {
        result.record = target.reply;
    }
    result.due = target.due;
    result.finished = now;
    Deliver(target, result);
    if (mode == Mode::Continuous && !stopping) {
        ScheduleNext(target, now);
    }
}

void FleetLoop::Deliver(FleetTarget& target, const PollResult& result)
{
    if (mode == Mode::Round) {
        if (!target.inRound) {
            return;
        }
        target.inRound = false;
        --roundLeft;
    }
    if (callback != nullptr && *callback) {
        (*callback)(result);
    }
}

void FleetLoop::ScheduleNext(FleetTarget& target, Clock::time_point now)
{
    // Fixed times from the first poll: a poll that took longer than the interval is followed by
    // the next regular time still ahead, never by a burst of the ones missed.
    Clock::time_point next = target.due + target.spec.interval;
    if (next <= now) {
        const auto behind = now - target.due;
        const auto periods = behind / target.spec.interval + 1;
        next = target.due + target.spec.interval * periods;
    }
    target.nextDue = next;
    SetTimer(target, next);
}

} // namespace quor::fleet
