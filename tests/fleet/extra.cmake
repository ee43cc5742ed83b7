# The fleet engine against simulated printers served in this process (protocol_sim's channels),
# on its own loopback block (127.0.4.N).
set(extra_libs tp7xx_sim protocol_sim_support)
