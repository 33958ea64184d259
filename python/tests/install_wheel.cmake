# Installs the wheel into a fresh virtual environment with pip, offline, and
# runs the module's tests there from a folder outside the source tree,
# without DUOSTAT_LIBRARY and without the source tree on the module path: the
# installed package must find its libraries beside itself.
#
#   cmake -DPYTHON=<interpreter> -DWHEEL=<duostat-...whl> -DTESTS=<python/tests>
#         -DSOURCE_DIR=<source tree> -DWORK_DIR=<scratch> -P install_wheel.cmake
cmake_minimum_required(VERSION 3.20)
foreach(required PYTHON WHEEL TESTS SOURCE_DIR WORK_DIR)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "${required} is not set")
    endif()
endforeach()
if(NOT EXISTS ${WHEEL})
    message(FATAL_ERROR "no wheel at ${WHEEL}: build the python-wheel target")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere)
set(environment ${WORK_DIR}/venv)

# Nothing of the caller's set-up may help the installed module.
set(clean ${CMAKE_COMMAND} -E env --unset=DUOSTAT_LIBRARY --unset=PYTHONPATH --unset=PYTHONHOME
    PYTHONNOUSERSITE=1 PYTHONDONTWRITEBYTECODE=1 PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1)

# (Arguments pass through a list: no semicolons in them.)
function(run what)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}/elsewhere
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
    set(errors "${err}" PARENT_SCOPE)
endfunction()

run("creating a virtual environment" ${clean} ${PYTHON} -m venv ${environment})
if(EXISTS ${environment}/Scripts/python.exe)
    set(python ${environment}/Scripts/python.exe)
else()
    set(python ${environment}/bin/python)
endif()
run("pip install of the wheel" ${clean} ${python} -m pip install --no-index --no-deps ${WHEEL})
message(STATUS "${output}")

# The module, the library and the engine are the installed ones, side by
# side.
run("importing the installed module" ${clean} ${python} -c
    "import duostat, os\nduostat.rolling([1.0] * 6, [2.0] * 6, 3)\nfor path in (duostat.__file__, duostat.library_path(), duostat.engine_path()): print(os.path.realpath(path))\nprint(' '.join(sorted(os.listdir(os.path.dirname(duostat.__file__)))))")
string(REPLACE "\n" ";" lines "${output}")
list(GET lines 0 module)
list(GET lines 1 library)
list(GET lines 2 engine)
list(GET lines 3 files)
file(REAL_PATH ${environment} real_environment)
get_filename_component(module_dir ${module} DIRECTORY)
foreach(path IN ITEMS ${module} ${library} ${engine})
    string(FIND "${path}" "${real_environment}/" at)
    if(NOT at EQUAL 0)
        message(FATAL_ERROR "${path} is not inside the virtual environment ${real_environment}")
    endif()
    get_filename_component(folder ${path} DIRECTORY)
    if(NOT folder STREQUAL module_dir)
        message(FATAL_ERROR "${path} is not beside the module ${module}")
    endif()
endforeach()
message(STATUS "installed: ${module_dir}: ${files}")

run("the module's tests in the virtual environment"
    ${clean} DUOSTAT_TEST_SOURCE_DIR=${SOURCE_DIR} ${python} -m unittest discover -v -s ${TESTS} -t ${TESTS})
message(STATUS "${errors}")
