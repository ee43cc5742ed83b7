# The device classes over real transports, against the simulator served over each channel the
# library talks through (fakes/sim_channel.h).
set(extra_libs tp7xx_sim)
