function(qelm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wpedantic -Wimplicit-fallthrough -Werror=return-type)
endfunction()
