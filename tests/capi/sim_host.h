#pragma once
// A simulated printer served over TCP on one loopback address (one of the process's own,
// fakes/test_addresses.h), and a C API handle open on it
// for as long as this lives: the start of the folder's GoogleTest cases that talk to one
// printer through the public calls.
#include "native/export/tp7xx.h"

#include "fakes/sim_channel.h"
#include "sim/engine.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace tp7xx::test {

class SimulatedHost {
public:
    explicit SimulatedHost(const std::string& address) : tcp(ServeOverTcp(engine, address))
    {
        if (tp7xx_open_host(address.c_str(), &printer) != TP7XX_OK) {
            throw std::runtime_error(std::string("tp7xx_open_host: ") + tp7xx_last_error());
        }
    }
    ~SimulatedHost() { tp7xx_close(printer); }
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    tp7xx_printer* Handle() const { return printer; }
    sim::Engine& Engine() { return engine; }

private:
    sim::Engine engine;
    std::unique_ptr<SimChannel> tcp;
    tp7xx_printer* printer = nullptr;
};

} // namespace tp7xx::test
