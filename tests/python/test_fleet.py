"""A fleet polls its printers together: the live ones answer at once, a silent one ends at the
round's limit, a refused or unknown one is a result of its own kind, never an exception."""

import sys
import threading

import pytest

import tp7xx
from tp7xx.testing import GARBAGE, SILENT, free_endpoint


def refused_address():
    host, port = free_endpoint()
    return "%s:%d" % (host, port)


def test_a_round_over_live_silent_and_refused_printers(simulated_printer_factory):
    live = [simulated_printer_factory(state=state) for state in ("idle", "printing")]
    silent = simulated_printer_factory(faults=[SILENT])
    seen = []
    with tp7xx.Fleet() as fleet:
        ids = [fleet.add_host(p.address) for p in live]
        silent_id = fleet.add_host(silent.address)
        refused = refused_address()
        refused_id = fleet.add_host(refused)
        assert len(fleet) == 4 and fleet.printers[refused_id] == ("host", refused)
        results = fleet.poll(time_limit_ms=1000, on_result=seen.append)
    assert seen == results
    by_id = {r.printer: r for r in results}
    assert sorted(by_id) == sorted(ids + [silent_id, refused_id])
    states = [by_id[i].status_info().print_state for i in ids]
    assert states == [tp7xx.PrintState.IDLE, tp7xx.PrintState.PRINTING]
    assert all(by_id[i].ok and len(by_id[i].record) == 32 for i in ids)
    # The silent printer holds nobody up: the others came before the round's limit.
    assert max(by_id[i].elapsed_ms for i in ids) < by_id[silent_id].elapsed_ms
    assert isinstance(by_id[silent_id].error, tp7xx.Timeout)
    assert isinstance(by_id[refused_id].error, tp7xx.ConnectionFailed)
    with pytest.raises(tp7xx.ConnectionFailed):
        by_id[refused_id].status_info()


def test_a_reply_that_is_no_status_record_is_that_error_with_its_bytes(simulated_printer_factory):
    garbage = simulated_printer_factory(faults=[GARBAGE])
    with tp7xx.Fleet() as fleet:
        fleet.add_host(garbage.address)
        (result,) = fleet.poll(time_limit_ms=5000)
    assert isinstance(result.error, tp7xx.NotAStatusRecord) and not result.ok
    assert "not a status record" in str(result.error)
    assert len(result.record) == 32 and result.record[0] == 0xFF
    with pytest.raises(tp7xx.NotAStatusRecord):
        result.status_info()


def test_an_unknown_queue_is_a_result_not_an_error_of_the_add(cups):
    with tp7xx.Fleet() as fleet:
        queue = fleet.add_queue("No Such Queue")
        (result,) = fleet.poll(time_limit_ms=5000)
    assert result.printer == queue and result.kind == "queue"
    assert isinstance(result.error, tp7xx.NotFound) and result.record is None


def test_a_text_that_is_no_address_is_refused_by_the_add():
    with tp7xx.Fleet() as fleet, pytest.raises(tp7xx.InvalidArgument, match="1.2.3"):
        fleet.add_host("1.2.3")


def test_printers_added_from_other_threads_take_part_in_the_next_round(simulated_printer_factory):
    sims = [simulated_printer_factory() for _ in range(4)]
    with tp7xx.Fleet() as fleet:
        adders = [threading.Thread(target=fleet.add_host, args=(s.address,)) for s in sims]
        for adder in adders:
            adder.start()
        for adder in adders:
            adder.join()
        results = fleet.poll(time_limit_ms=5000)
    assert sorted(r.name for r in results) == sorted(s.address for s in sims)
    assert all(r.ok for r in results)


def test_an_exception_of_on_result_comes_after_the_round(simulated_printer_factory):
    sim = simulated_printer_factory()
    with tp7xx.Fleet() as fleet:
        fleet.add_host(sim.address)
        with pytest.raises(KeyError):
            fleet.poll(time_limit_ms=5000, on_result=lambda result: {}["x"])
        assert fleet.poll(time_limit_ms=5000)[0].ok
    assert fleet.closed
    with pytest.raises(tp7xx.InvalidArgument, match="closed"):
        fleet.poll()


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="a pseudo-terminal")
def test_a_usb_printer_in_the_fleet(simulated_printer_factory):
    sim = simulated_printer_factory(usb=True)
    with tp7xx.Fleet() as fleet:
        device = fleet.add_device(sim.device_path)
        (result,) = fleet.poll(time_limit_ms=5000)
    assert (result.printer, result.kind, result.name) == (device, "device", sim.device_path)
    assert result.status_info().text11to21 == "TP720-0421"
