# The exporter's tests run the tp7xx program in-process (the tool's test support, with the
# simulator's engine and servers) and talk to it over HTTP with a Beast client (http_client.h).
set(extra_libs tools_test_support)
# The service's files in packaging/exporter/, which the tests check with promtool.
add_library(exporter_test_paths INTERFACE)
target_compile_definitions(exporter_test_paths INTERFACE
  TP7XX_EXPORTER_PACKAGING_DIR="${PROJECT_SOURCE_DIR}/packaging/exporter")
list(APPEND extra_libs exporter_test_paths)
