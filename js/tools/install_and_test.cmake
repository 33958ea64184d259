# Installs the package's tarball into an empty folder with npm, offline, and
# runs the tests that it ships with Node's own test runner there.
#   cmake -DTARBALL=... -DNODE=... -DWORK=<folder> -P install_and_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/package.json "{\"name\": \"duostat-install-check\", \"private\": true}\n")
execute_process(
    COMMAND npm install --offline --no-audit --no-fund --loglevel=error ${TARBALL}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm install ${TARBALL} failed: ${status}")
endif()
file(GLOB tests ${WORK}/node_modules/duostat/test/*.test.js)
if(NOT tests)
    message(FATAL_ERROR "the installed package has no tests in node_modules/duostat/test/")
endif()
execute_process(
    COMMAND ${NODE} --test ${tests}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed package's tests failed")
endif()
