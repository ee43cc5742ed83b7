# The enumeration's Linux tests see USB printers through udev, under umockdev.
if(NOT WIN32)
  tp7xx_add_udev_run(discovery UdevPrintersTest)
  # The spooler's slow tests run the tp7xx program against schedulers that misbehave.
  add_library(discovery_programs INTERFACE)
  target_compile_definitions(discovery_programs INTERFACE TP7XX_PROGRAM="$<TARGET_FILE:tp7xx>")
  add_dependencies(discovery_programs tp7xx)
  set(extra_libs discovery_programs)
endif()
