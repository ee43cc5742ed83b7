# The enumeration's Linux tests see USB printers through udev, under umockdev.
if(NOT WIN32)
  tp7xx_add_udev_run(discovery UdevPrintersTest)
endif()
