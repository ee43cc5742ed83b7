# The fleet engine against simulated printers served in this process (fakes/sim_channel.h), on
# loopback addresses of its own (fakes/test_addresses.h).
# The C API's objects too, for the descriptor limit's codes.
set(extra_libs tp7xx_sim tp7xx_capi)
