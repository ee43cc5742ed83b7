# The fleet engine against simulated printers served in this process (fakes/sim_channel.h), on
# its own loopback block (127.0.4.N).
# The C API's objects too, for the descriptor limit's codes.
set(extra_libs tp7xx_sim tp7xx_capi)
