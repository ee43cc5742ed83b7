# The exporter's tests run the tp7xx program in-process (the tool's test support, with the
# simulator's engine and servers) and talk to it over HTTP with a Beast client (fakes/http_client.h).
set(extra_libs tools_test_support)
# The service's files in packaging/exporter/, which the tests check with promtool.
add_library(exporter_test_paths INTERFACE)
target_compile_definitions(exporter_test_paths INTERFACE
  TP7XX_EXPORTER_PACKAGING_DIR="${PROJECT_SOURCE_DIR}/packaging/exporter")
list(APPEND extra_libs exporter_test_paths)
# Windows: the exporter as the service tp7xx-exporter under Wine's service manager, its /metrics
# checked by promtool (a script: the service manager starts the program itself).
if(WIN32)
  add_test(NAME exporter_wine_service
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine_service_test.sh $<TARGET_FILE:tp7xx>
                   ${PROJECT_SOURCE_DIR}/cmake/wine-run)
  set_tests_properties(exporter_wine_service PROPERTIES TIMEOUT 300 LABELS slow
                       RESOURCE_LOCK wine_services)
endif()
