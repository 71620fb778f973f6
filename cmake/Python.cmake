# The Python module (bindings/python) is built for Debian's interpreter, /usr/bin/python3,
# unless Python3_EXECUTABLE names another: the first python3 on a PATH may be one without
# numpy. On when that interpreter's headers and pybind11 are found; not in a sanitized
# build, whose module an unsanitized interpreter cannot load.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the Python module is built for")
endif()
find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
if(Python3_FOUND)
  find_package(pybind11 2.10 CONFIG QUIET)
endif()
if(Python3_FOUND AND pybind11_FOUND AND NOT PALVICK_SANITIZE)
  set(palvick_python_default ON)
else()
  set(palvick_python_default OFF)
endif()
option(PALVICK_PYTHON "Build the Python module palvick (needs pybind11 and Python 3)" ${palvick_python_default})
