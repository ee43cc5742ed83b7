# The fleet engine against simulated printers served in this process (fakes/sim_channel.h), on
# loopback addresses of its own (fakes/test_addresses.h).
# The C API's objects too, for the descriptor limit's codes and the C API's rounds.
set(extra_libs tp7xx_sim tp7xx_capi)
# `tp7xx watch` and `tp7xx exporter` run on the engine: the slow test runs them as processes
# beside the engine and the C API, and reads the exporter's pages with the tests' HTTP client
# (Boost.Beast, header-only).
if(TARGET tp7xx)
  add_library(fleet_test_programs INTERFACE)
  target_compile_definitions(fleet_test_programs INTERFACE TP7XX_PROGRAM="$<TARGET_FILE:tp7xx>")
  add_dependencies(fleet_test_programs tp7xx)
  list(APPEND extra_libs fleet_test_programs)
endif()
list(APPEND extra_libs tp7xx_boost_headers)
