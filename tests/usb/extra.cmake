# The far end of the USB print interface the transport's tests talk to: a named pipe pair on
# Windows, a raw pseudo-terminal on Linux.
file(GLOB usb_channel_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/usb/usb_test_channel*.cpp)
tp7xx_filter_platform(usb_channel_sources)
add_library(usb_test_channel STATIC ${usb_channel_sources})
target_include_directories(usb_test_channel PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(usb_test_channel PUBLIC tp7xx_core)
set(extra_libs usb_test_channel)
