# The simulator served over each channel the library talks through, for the device classes'
# tests over real transports.
file(GLOB protocol_sim_support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sim_channel*.cpp)
tp7xx_filter_platform(protocol_sim_support_sources)
add_library(protocol_sim_support STATIC ${protocol_sim_support_sources})
target_include_directories(protocol_sim_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(protocol_sim_support PUBLIC tp7xx_sim tp7xx_core)
set(extra_libs tp7xx_sim protocol_sim_support)
