# Disassembles the built library and fails on instructions that would make
# its results differ between targets: fused multiply-adds (one rounding
# where the library's arithmetic has two), and on 32-bit x86 the x87's
# arithmetic and conversions, whose precision and rounding the host's
# control word sets. Moving a value
# through the x87 stack (the 32-bit convention returns a double in ST(0))
# changes no bits and is allowed.
#
#   cmake -DLIBRARY=<library> -DOBJDUMP=<objdump> [-DX87=ON] -P check_instructions.cmake
foreach(required LIBRARY OBJDUMP)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "${required} is not set")
    endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
    RESULT_VARIABLE status OUTPUT_VARIABLE disassembly ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${LIBRARY} failed: ${err}")
endif()

set(forbidden
    # x86 FMA3/FMA4
    "vf(n)?m(add|sub|addsub|subadd)[0-9a-z]*"
    # AArch64 scalar and vector fused forms
    "f(n)?m(add|sub)" "fml[as]")
if(X87)
    # x87 arithmetic (these mnemonics mean SSE-free arithmetic only on x86)
    list(APPEND forbidden
        "f(i)?(add|sub|subr|mul|div|divr)(p|s|l|ll)?" "fsqrt" "fprem1?" "fscale" "f2xm1" "fyl2xp?1?"
        "fsin" "fcos" "fsincos" "fptan" "fpatan" "frndint"
        # x87 conversions between integers and floating point, which round
        # by the host's rounding control
        "fild(s|l|ll)?" "fistp?(s|l|ll)?")
endif()
set(found)
string(REPLACE "\n" ";" lines "${disassembly}")
foreach(line IN LISTS lines)
    foreach(pattern IN LISTS forbidden)
        if(line MATCHES "^ *[0-9a-f]+:[ \t]+(${pattern})[ \t]")
            list(APPEND found "${line}")
        endif()
    endforeach()
endforeach()
if(found)
    list(LENGTH found count)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "${LIBRARY} holds ${count} instructions that round differently from the other targets:\n  ${found}")
endif()
string(LENGTH "${disassembly}" size)
message(STATUS "${LIBRARY}: ${size} characters of disassembly, no fused or x87 arithmetic")
