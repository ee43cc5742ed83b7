# The tool's tests run the tp7xx program in-process and as processes (fakes/tools).
set(extra_libs tools_test_support)
# tp7xx list meets USB printers through udev, under umockdev.
if(NOT WIN32)
  tp7xx_add_udev_run(tools CliUdevTest)
endif()
