# The exporter's tests run the tp7xx program in-process (the tool's test support, with the
# simulator's engine and servers) and, on Linux, talk to it over HTTP with cpp-httplib's client.
set(extra_libs tools_test_support)
