# Every operation rounded to IEEE double, the same on every target: SSE2 on
# 32-bit x86 (never the x87's extended precision), no contraction into fused
# multiply-adds, no value-changing optimisation. sqrt compiles to the exact
# instruction because errno is never consulted.
if(MSVC)
    add_compile_options(/fp:precise)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        add_compile_options(/arch:SSE2)
    endif()
else()
    add_compile_options(-ffp-contract=off -fno-fast-math -fno-math-errno)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86)$")
        # 32-bit Windows promises only 4-byte stack alignment to a callee:
        # realign where 16-byte stack slots are used.
        add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
    endif()
endif()
