/*
 * Creates a print queue whose port key holds a given address and hands it to C callers as an
 * opaque object, which they own until capi_queue_remove deletes it together with its key and queue
 * members.
 */
#include "tests/capi/sim_fixture.h"

#include "common/unicode.h"
#include "fakes/print_queue_win32.h"
#include "fakes/port_key_win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

struct capi_queue {
    explicit capi_queue(const std::wstring& address)
        : port(L"IP_" + address), key(port),
          queue(tp7xx::test::UniqueQueueName(L"tp7xx capi"), port),
          name(quor::common::WideToUtf8(queue.Name()))
    {
    }

    // The members build on one another in this order: key and queue need port, and name is read
    // from queue.
    std::wstring port;
    tp7xx::test::PortKey key;
    tp7xx::test::ScopedPrintQueue queue;
    std::string name;
};

extern "C" {

capi_queue* capi_queue_add_network(const char* address)
{
    try {
        const std::wstring wide = quor::common::Utf8ToWide(address, std::strlen(address));
        auto queue = std::make_unique<capi_queue>(wide);
        // Created() is asked first, so Set runs only on a key that exists.
        if (!queue->key.Created() || !queue->key.Set(L"IPAddress", wide)) {
            std::fprintf(stderr, "capi_queue_add_network: the port key cannot be written\n");
            std::abort();
        }
        return queue.release();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "capi_queue_add_network: %s\n", error.what());
        std::abort();
    }
}

const char* capi_queue_name(const capi_queue* queue) { return queue->name.c_str(); }

void capi_queue_remove(capi_queue* queue) { delete queue; }

} // extern "C"
