set(extra_libs tp7xx_sim)
