# A raw loopback client of our own, so the simulator's tests do not depend on the library's
# transports they are meant to check.
file(GLOB sim_test_client_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/raw_tcp_client*.cpp)
tp7xx_filter_platform(sim_test_client_sources)
add_library(sim_test_client STATIC ${sim_test_client_sources})
target_include_directories(sim_test_client PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sim_test_client PUBLIC tp7xx_sim)
set(extra_libs tp7xx_sim sim_test_client)
