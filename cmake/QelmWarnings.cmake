function(qelm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wpedantic -Wimplicit-fallthrough -Werror=return-type)
  # GCC 12 reports -Wrestrict inside libstdc++'s own character copies when it
  # inlines short string assignments and concatenations ("." + s, s = " "):
  # a false positive of that release, fixed in later ones, where the warning
  # stays on.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
