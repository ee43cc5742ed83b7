# On Linux the enumeration's tests meet udev under umockdev: umockdev-run makes libudev see the
# device tree of tests/fakes/usb_printers.umockdev and presents its /dev/usb/lpN nodes as
# pseudo-terminals. Those tests run as a test of their own; the folder's plain run leaves them
# out.
if(NOT WIN32)
  find_program(TP7XX_UMOCKDEV_RUN umockdev-run REQUIRED)
  add_test(NAME discovery_udev
           COMMAND ${TP7XX_UMOCKDEV_RUN}
                   --device ${CMAKE_CURRENT_SOURCE_DIR}/fakes/usb_printers.umockdev
                   -- $<TARGET_FILE:discovery_tests> --gtest_filter=UdevPrinters*)
  set_tests_properties(discovery_udev PROPERTIES TIMEOUT 120)
  if(TP7XX_SANITIZE)
    # umockdev's preload library comes before the sanitizer's runtime.
    set_tests_properties(discovery_udev PROPERTIES ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
  endif()
  cmake_language(DEFER CALL set_property TEST discovery APPEND PROPERTY ENVIRONMENT
                 "GTEST_FILTER=-UdevPrinters*")
endif()
