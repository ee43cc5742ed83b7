# The stand-in printer the transport's tests talk to over loopback.
file(GLOB tcp_listener_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tcp/loopback_printer*.cpp)
tp7xx_filter_platform(tcp_listener_sources)
add_library(tcp_loopback_printer STATIC ${tcp_listener_sources})
target_include_directories(tcp_loopback_printer PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tcp_loopback_printer PUBLIC tp7xx_core)
set(extra_libs tcp_loopback_printer)
