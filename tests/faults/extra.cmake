# The fault matrix: one table of the simulator's faults against the device classes on both
# channels, run by the fast binary (cells that end at once) and by one slow binary per fault
# (cells that wait for the reply's bound), so the slow ones run beside each other.
file(GLOB fault_matrix_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fault_matrix.cpp
     ${CMAKE_CURRENT_LIST_DIR}/open_handle_count*.cpp)
tp7xx_filter_platform(fault_matrix_sources)
add_library(fault_matrix STATIC ${fault_matrix_sources})
target_include_directories(fault_matrix PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(fault_matrix PUBLIC tp7xx_test_support)
set(extra_libs fault_matrix)
