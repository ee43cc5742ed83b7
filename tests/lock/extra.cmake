# The lock is machine-wide: its tests need a second process that holds it, as this library's
# caller or (on Windows) as a program of another make that knows only the event.
file(GLOB lock_holder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lock/event_peer_*.cpp)
tp7xx_filter_platform(lock_holder_sources)
add_executable(lock_holder ${CMAKE_CURRENT_SOURCE_DIR}/lock/lock_holder.cpp ${lock_holder_sources})
target_include_directories(lock_holder PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lock_holder PRIVATE tp7xx_core)

file(GLOB lock_process_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lock/holder_process*.cpp)
tp7xx_filter_platform(lock_process_sources)
add_library(lock_holder_process STATIC ${lock_process_sources})
target_include_directories(lock_holder_process PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lock_holder_process PUBLIC tp7xx_core)
target_compile_definitions(lock_holder_process PRIVATE LOCK_HOLDER_PATH="$<TARGET_FILE:lock_holder>")
add_dependencies(lock_holder_process lock_holder)
set(extra_libs lock_holder_process)
