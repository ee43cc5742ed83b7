# The Python package (python/) under Debian's pytest, against the library and the simulator of
# this build: the package from its source folder, the library named by TP7XX_LIBRARY, the
# simulator by TP7XX_SIM, and no plugin but the package's own. The tests that wait for the
# protocol's bounds run one per ctest test, beside the others.
if(WIN32 OR NOT TARGET TP7xxCommunicationNative OR NOT TARGET tp7xx-sim)
  return()
endif()

# Debian's interpreter, whose python3-pytest the set-up installs; a python3 earlier on PATH (a
# pyenv one) has neither.
find_program(TP7XX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND ${TP7XX_SYSTEM_PYTHON} -c "import pytest"
                RESULT_VARIABLE pytest_missing OUTPUT_QUIET ERROR_QUIET)
if(pytest_missing)
  message(FATAL_ERROR "${TP7XX_SYSTEM_PYTHON} has no pytest: install python3-pytest (./run setup)")
endif()

set(python_test_environment
  "PYTHONPATH=${PROJECT_SOURCE_DIR}/python/src"
  "PYTHONDONTWRITEBYTECODE=1"
  "PYTEST_DISABLE_PLUGIN_AUTOLOAD=1"
  "TP7XX_LIBRARY=$<TARGET_FILE:TP7xxCommunicationNative>"
  "TP7XX_SIM=$<TARGET_FILE:tp7xx-sim>")
tp7xx_append_sanitizer_preload(python_test_environment)

set(python_tests ${CMAKE_CURRENT_SOURCE_DIR}/python)
add_test(NAME python
         COMMAND ${TP7XX_SYSTEM_PYTHON} -m pytest -q -m "not slow" ${python_tests})
set_tests_properties(python PROPERTIES TIMEOUT ${TP7XX_FAST_TEST_TIMEOUT} ENVIRONMENT "${python_test_environment}")
foreach(case silent_printer_times_out busy_lock not_written_while_printing)
  add_test(NAME python_slow_${case}
           COMMAND ${TP7XX_SYSTEM_PYTHON} -m pytest -q -m slow -k ${case} ${python_tests})
  set_tests_properties(python_slow_${case} PROPERTIES TIMEOUT ${TP7XX_SLOW_TEST_TIMEOUT} LABELS slow
                       ENVIRONMENT "${python_test_environment}")
endforeach()

# The example of examples/python: a project's own tests with the plugin's fixtures.
add_test(NAME python_example_pytest
         COMMAND ${TP7XX_SYSTEM_PYTHON} -m pytest -q -p tp7xx.testing -p no:cacheprovider
                 ${PROJECT_SOURCE_DIR}/examples/python/test_with_simulator.py)
set_tests_properties(python_example_pytest PROPERTIES TIMEOUT ${TP7XX_FAST_TEST_TIMEOUT}
                     ENVIRONMENT "${python_test_environment}")
